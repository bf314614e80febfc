/*
 * Places Butterworth poles on the unit circle and turns an all-pole prototype into a shelf by
 * moving poles inwards and zeros outwards, or the reverse for a cut.
 */
#include "dsp/filters/Prototypes.h"

#include <cmath>

namespace Dsp::Prototypes
{
void butterworth (AnalogPrototype& prototype, int order) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    prototype = AnalogPrototype();

    for (int k = 1; k <= order / 2; ++k)
    {
        const auto theta = (2 * k - 1) * pi / (2.0 * order);
        // Order 4 gives angles of 22.5 and 67.5 degrees, so the stored poles are -0.383 + 0.924i
        // and -0.924 + 0.383i.
        prototype.addPair ({ -std::sin (theta), std::cos (theta) });
    }

    if (order % 2 == 1)
        prototype.addReal (-1.0);
}

void shelfFromAllPole (AnalogPrototype& prototype, int order, double gainDb) noexcept
{
    // With poles at radius g^(-1/2N) and zeros at g^(1/2N) the gain runs from g at s = 0 to 1 at infinity.
    const auto g = std::pow (10.0, gainDb / 20.0);
    // The order must equal the number of poles: each contributes r^2, so g = 4 with two poles
    // gives r = 1.414 and 2 * 2 = 4.
    const auto r = std::pow (g, 1.0 / (2.0 * order));

    for (int i = 0; i < prototype.numSections; ++i)
    {
        auto& s = prototype.sections[i];
        s.zero = s.pole * r;
        s.pole /= r;
        s.zeroAtInfinity = false;
    }

    prototype.referenceAtInfinity = true;
    prototype.referenceGain = 1.0;
}

void butterworthShelf (AnalogPrototype& prototype, int order, double gainDb) noexcept
{
    butterworth (prototype, order);
    shelfFromAllPole (prototype, order, gainDb);
}
} // namespace Dsp::Prototypes
