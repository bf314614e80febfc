/*
 * Turns a filter design into a property tree and back. save writes the two names the factory looks
 * a design up by, the facts needed to build it and its native parameter values. restore follows
 * the same path in reverse: names to a spec, spec to a design, then the stored values over that
 * design's defaults. Only a wrong tree type, unknown names or a factory failure give null; odd
 * numbers are replaced or limited.
 */
#include "effects/tone/dynfilter/FilterDesignState.h"

#include "dsp/filters/FilterFactory.h"

namespace FilterDesignState
{
namespace
{
const juce::Identifier familyId ("family"), kindId ("kind"), maxOrderId ("maxOrder"), channelsId ("channels"),
    transitionId ("transition");

// Longer glides than this are no glides anyone asked for.
constexpr int longestTransition = 1 << 20;

// Keyed by the parameter's id and not its index, so a stored value doesn't depend on the order of
// the parameters.
juce::Identifier paramKey (int id)
{
    return juce::Identifier ("p" + juce::String (id));
}

bool isNumber (const juce::var& v)
{
    // A var converts text silently, "abc" to 0 for example, so the type is tested before any
    // conversion.
    return v.isInt() || v.isInt64() || v.isDouble();
}

int intProperty (const juce::ValueTree& tree, const juce::Identifier& key, int fallback)
{
    const auto v = tree.getProperty (key);
    if (! isNumber (v))
        return fallback;

    // Limited while still a double, because casting an out-of-range double to int is undefined:
    // 3e9 becomes 2147483647. NaN and infinity give the fallback.
    const auto d = (double) v;
    return std::isfinite (d) ? (int) juce::jlimit (-2147483648.0, 2147483647.0, d) : fallback;
}

int maxOrderOf (const Dsp::Filter& design)
{
    // A design without an order parameter is stored as 1, the lowest value restore accepts.
    const auto order = design.findParamIndex (Dsp::idOrder);
    return order >= 0 ? (int) design.getParamInfo (order).getMax() : 1;
}
} // namespace

const juce::Identifier treeType ("filterDesign");

juce::ValueTree save (const Dsp::Filter& design)
{
    juce::ValueTree tree (treeType);
    tree.setProperty (familyId, juce::String (design.getFamilyName()), nullptr);
    tree.setProperty (kindId, juce::String (design.getKindName()), nullptr);
    tree.setProperty (maxOrderId, maxOrderOf (design), nullptr);
    tree.setProperty (channelsId, design.getNumChannels(), nullptr);

    const auto* smoothed = dynamic_cast<const Dsp::SmoothedDesign*> (&design);
    tree.setProperty (transitionId, smoothed != nullptr ? smoothed->getTransitionSamples() : 0, nullptr);

    for (int i = 0; i < design.getNumParams(); ++i)
        tree.setProperty (paramKey (design.getParamInfo (i).getId()), design.getParam (i), nullptr);

    return tree;
}

std::unique_ptr<Dsp::Filter> restore (const juce::ValueTree& tree)
{
    if (! tree.hasType (treeType))
        return {};

    Dsp::DesignSpec spec;
    const auto family = tree.getProperty (familyId).toString(), kind = tree.getProperty (kindId).toString();

    if (! Dsp::findFilterDesign (family.toRawUTF8(), kind.toRawUTF8(), spec))
        return {};

    // the factory answers the family's highest order; a saved design may have been made for fewer
    spec.maxOrder = juce::jlimit (1, spec.maxOrder, intProperty (tree, maxOrderId, spec.maxOrder));

    // Only a stored 1 gives one channel; a missing value, 0 or 6 gives two.
    const auto channels = intProperty (tree, channelsId, 2) == 1 ? 1 : 2;
    const auto transition = juce::jlimit (0, longestTransition, intProperty (tree, transitionId, 0));

    // a gliding design runs in direct form I, which takes coefficient changes without a jump
    auto design = Dsp::createFilter (spec, channels, transition > 0 ? Dsp::StateForm::directFormI : Dsp::StateForm::directFormII,
                                     transition);

    if (design == nullptr)
        return {};

    auto params = design->getParams();

    for (int i = 0; i < design->getNumParams(); ++i)
    {
        const auto info = design->getParamInfo (i);
        const auto v = tree.getProperty (paramKey (info.getId()));

        if (isNumber (v))
            params[i] = info.clamp ((double) v);
    }

    // Set in one call after the loop, so the design is not given a half-restored set.
    design->setParams (params);
    return design;
}
} // namespace FilterDesignState
