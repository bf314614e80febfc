/*
 * Keeps a private filter that mirrors the processor's design, so its response can be evaluated at
 * leisure. Each update reads names and values inside withDesign, then rebuilds or adjusts the copy
 * afterwards.
 */
#include "ui/effect_editors/filters/FilterDesignCopy.h"

#include "dsp/filters/FilterFactory.h"
#include "effects/tone/dynfilter/DynFilterProcessor.h"

#include <cstring>

namespace
{
bool sameName (const char* a, const char* b) noexcept
{
    // Null matches nothing, not even null.
    return a != nullptr && b != nullptr && std::strcmp (a, b) == 0;
}
} // namespace

void FilterDesignCopy::update (const DynFilterProcessor& processor)
{
    const char* family = nullptr;
    const char* kind = nullptr;
    Dsp::Params params;

    // the names are the kit's own constant strings, so they outlive the design
    processor.withDesign ([&] (const Dsp::Filter& design) {
        family = design.getFamilyName();
        kind = design.getKindName();
        params = design.getParams();
    });

    if (family == nullptr || kind == nullptr)
    {
        copy.reset();
        familyName = kindName = nullptr;
        return;
    }

    // A failed build leaves the copy null, so the next update tries again.
    if (copy == nullptr || ! sameName (family, familyName) || ! sameName (kind, kindName))
    {
        Dsp::DesignSpec spec;
        // One channel is enough, as the copy is made for its response.
        copy = Dsp::findFilterDesign (family, kind, spec) ? Dsp::createFilter (spec, 1, Dsp::StateForm::directFormII, 0) : nullptr;
        familyName = family;
        kindName = kind;
    }

    if (copy != nullptr)
        copy->setParams (params);
}
