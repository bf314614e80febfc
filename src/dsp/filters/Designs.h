/*
 * Gives each supported pair of family and kind a type name, so that a design can be chosen as a
 * template argument. Every alias resolves to DesignOf, which carries nothing but a constant
 * DesignSpec; there is no state and nothing to construct. The aliases cover exactly the pairs that
 * isDesign accepts, and the two lists have to be kept in step.
 */
#pragma once

#include "dsp/filters/DesignSpec.h"
#include "dsp/filters/FilterDesign.h"

// The kit's designs by name, for FilterDesign and SmoothedFilterDesign. The designs of order families take
// their highest order as the template argument (Butterworth::Design::LowPass<2>, Bessel::Design::BandPass<25>).
namespace Dsp
{
// RBJ and custom designs leave MaxOrder at 1, since they have no order parameter and getMaxStages
// ignores it for them. The pair itself isn't checked here: an unsupported one compiles, and
// designStages then answers with a single pass-through section.
template <Family F, Kind K, int MaxOrder = 1>
struct DesignOf
{
    // A band design uses one section per order, so the order can't exceed maxStages. The message
    // spells the limit out and must change along with the constant.
    static_assert (MaxOrder >= 1 && MaxOrder <= maxStages, "orders 1 to 50");
    static_assert ((F != Family::bessel && F != Family::legendre) || MaxOrder <= 25, "Bessel and Legendre go to order 25");

    // Implicitly inline as a constexpr static member, so it needs no definition in a source file.
    static constexpr DesignSpec spec { F, K, MaxOrder };
};

namespace RBJ::Design
{
using LowPass = DesignOf<Family::rbj, Kind::lowPass>;
using HighPass = DesignOf<Family::rbj, Kind::highPass>;
using BandPass1 = DesignOf<Family::rbj, Kind::bandPass1>;
using BandPass2 = DesignOf<Family::rbj, Kind::bandPass2>;
using BandStop = DesignOf<Family::rbj, Kind::bandStop>;
using LowShelf = DesignOf<Family::rbj, Kind::lowShelf>;
using HighShelf = DesignOf<Family::rbj, Kind::highShelf>;
using BandShelf = DesignOf<Family::rbj, Kind::bandShelf>;
using AllPass = DesignOf<Family::rbj, Kind::allPass>;
} // namespace RBJ::Design

namespace Custom::Design
{
using OnePole = DesignOf<Family::custom, Kind::onePole>;
using TwoPole = DesignOf<Family::custom, Kind::twoPole>;
} // namespace Custom::Design

namespace Butterworth::Design
{
// MaxOrder is only the upper limit; the order parameter picks the actual one at run time.
// LowPass<4> runs orders 1 to 4 in at most 2 sections.
template <int MaxOrder>
using LowPass = DesignOf<Family::butterworth, Kind::lowPass, MaxOrder>;
template <int MaxOrder>
using HighPass = DesignOf<Family::butterworth, Kind::highPass, MaxOrder>;
// Band kinds need twice the sections: BandPass<4> takes up to 4.
template <int MaxOrder>
using BandPass = DesignOf<Family::butterworth, Kind::bandPass, MaxOrder>;
template <int MaxOrder>
using BandStop = DesignOf<Family::butterworth, Kind::bandStop, MaxOrder>;
template <int MaxOrder>
using LowShelf = DesignOf<Family::butterworth, Kind::lowShelf, MaxOrder>;
template <int MaxOrder>
using HighShelf = DesignOf<Family::butterworth, Kind::highShelf, MaxOrder>;
template <int MaxOrder>
using BandShelf = DesignOf<Family::butterworth, Kind::bandShelf, MaxOrder>;
} // namespace Butterworth::Design

namespace ChebyshevI::Design
{
template <int MaxOrder>
using LowPass = DesignOf<Family::chebyshevI, Kind::lowPass, MaxOrder>;
template <int MaxOrder>
using HighPass = DesignOf<Family::chebyshevI, Kind::highPass, MaxOrder>;
template <int MaxOrder>
using BandPass = DesignOf<Family::chebyshevI, Kind::bandPass, MaxOrder>;
template <int MaxOrder>
using BandStop = DesignOf<Family::chebyshevI, Kind::bandStop, MaxOrder>;
template <int MaxOrder>
using LowShelf = DesignOf<Family::chebyshevI, Kind::lowShelf, MaxOrder>;
template <int MaxOrder>
using HighShelf = DesignOf<Family::chebyshevI, Kind::highShelf, MaxOrder>;
template <int MaxOrder>
using BandShelf = DesignOf<Family::chebyshevI, Kind::bandShelf, MaxOrder>;
} // namespace ChebyshevI::Design

namespace ChebyshevII::Design
{
// Chebyshev II designs take the stop-band level in dB in place of the ripple.
template <int MaxOrder>
using LowPass = DesignOf<Family::chebyshevII, Kind::lowPass, MaxOrder>;
template <int MaxOrder>
using HighPass = DesignOf<Family::chebyshevII, Kind::highPass, MaxOrder>;
template <int MaxOrder>
using BandPass = DesignOf<Family::chebyshevII, Kind::bandPass, MaxOrder>;
template <int MaxOrder>
using BandStop = DesignOf<Family::chebyshevII, Kind::bandStop, MaxOrder>;
template <int MaxOrder>
using LowShelf = DesignOf<Family::chebyshevII, Kind::lowShelf, MaxOrder>;
template <int MaxOrder>
using HighShelf = DesignOf<Family::chebyshevII, Kind::highShelf, MaxOrder>;
template <int MaxOrder>
using BandShelf = DesignOf<Family::chebyshevII, Kind::bandShelf, MaxOrder>;
} // namespace ChebyshevII::Design

namespace Elliptic::Design
{
// Elliptic designs take both ripple and stop-band level, and have no shelves.
template <int MaxOrder>
using LowPass = DesignOf<Family::elliptic, Kind::lowPass, MaxOrder>;
template <int MaxOrder>
using HighPass = DesignOf<Family::elliptic, Kind::highPass, MaxOrder>;
template <int MaxOrder>
using BandPass = DesignOf<Family::elliptic, Kind::bandPass, MaxOrder>;
template <int MaxOrder>
using BandStop = DesignOf<Family::elliptic, Kind::bandStop, MaxOrder>;
} // namespace Elliptic::Design

namespace Bessel::Design
{
// MaxOrder above 25 fails to compile for this family.
template <int MaxOrder>
using LowPass = DesignOf<Family::bessel, Kind::lowPass, MaxOrder>;
template <int MaxOrder>
using HighPass = DesignOf<Family::bessel, Kind::highPass, MaxOrder>;
template <int MaxOrder>
using BandPass = DesignOf<Family::bessel, Kind::bandPass, MaxOrder>;
template <int MaxOrder>
using BandStop = DesignOf<Family::bessel, Kind::bandStop, MaxOrder>;
// The only Bessel shelf; isDesign knows no high or band shelf for this family.
template <int MaxOrder>
using LowShelf = DesignOf<Family::bessel, Kind::lowShelf, MaxOrder>;
} // namespace Bessel::Design

namespace Legendre::Design
{
// Also limited to order 25. Beyond the order there is no shape parameter, and there are no
// shelves.
template <int MaxOrder>
using LowPass = DesignOf<Family::legendre, Kind::lowPass, MaxOrder>;
template <int MaxOrder>
using HighPass = DesignOf<Family::legendre, Kind::highPass, MaxOrder>;
template <int MaxOrder>
using BandPass = DesignOf<Family::legendre, Kind::bandPass, MaxOrder>;
template <int MaxOrder>
using BandStop = DesignOf<Family::legendre, Kind::bandStop, MaxOrder>;
} // namespace Legendre::Design

} // namespace Dsp
