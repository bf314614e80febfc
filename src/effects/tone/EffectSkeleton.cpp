/*
 * Builds the parts effects have in common: the bus layouts for their constructors and the entries
 * of their parameter lists. A row is filled in by chained setters and then applied in one pass,
 * where each field that is set turns into a call on the new parameter or on its value object. The
 * two wrapping functions build an entry from a parameter that already exists instead.
 */
#include "EffectSkeleton.h"

namespace EffectSkeleton
{
BusesProperties stereoBuses()
{
    return BusesProperties()
        .withInput ("In", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Out", juce::AudioChannelSet::stereo(), true);
}

BusesProperties stereoBusesWithSideChain (const juce::String& sideChainName)
{
    // Added behind "In", so the main input stays input bus 0 and the side-chain is input bus 1.
    return stereoBuses().withInput (sideChainName, juce::AudioChannelSet::stereo(), true);
}

MidiParam* declareParam (ObjectWithParamArray& list, const ParamRow& row)
{
    auto* param = list.addParam (new MidiParam (row.name, juce::NormalisableRange<float> (0.0f, 1.0f)));
    auto* value = param->getValueObject();

    if (row.shown.isNotEmpty())
        param->setDisplayName (row.shown);

    if (row.outer.has_value())
        value->setRange (row.outer->getStart(), row.outer->getEnd());

    if (row.unitsText.isNotEmpty())
        param->setUnits (row.unitsText);

    if (row.current.has_value())
        param->setRange (row.current->getStart(), row.current->getEnd());

    // A range that leaves out 0 starts the value at its nearer end.
    const auto range = value->getCurrentRange();
    // A new value is 0, so a row of 2..24 starts at 2 and one of -100..-10 at -10.
    if (value->getValue() < range.start || value->getValue() > range.end)
        value->setValue (juce::jlimit (range.start, range.end, value->getValue()));

    // The centre wins when a row holds both. The skew is set before the initial value because a
    // normalised position is read through it.
    if (row.centreValue.has_value())
        param->setSkewForCentre (*row.centreValue);
    else if (row.factorValue.has_value())
        param->setSkew (*row.factorValue);

    if (row.initialValue.has_value())
    {
        if (row.initialIsNormalised)
            param->setNormalisedValue (*row.initialValue, true, 0.0);
        else
            param->setValueInUnits (*row.initialValue);
    }

    if (row.defaultValue.has_value())
        param->setDefaultValue (*row.defaultValue, true);

    if (row.colourValue.has_value())
        value->setDisplayStyle ((int) *row.colourValue);

    if (row.iconPaths.has_value())
        value->setIcons (row.iconPaths->first, row.iconPaths->second);

    if (row.wholeValues)
        value->setIntegerValues (true);

    if (row.buttonMode.has_value())
        param->setLearnButtonMode (*row.buttonMode);

    if (row.heldValue)
        param->setHeld (true);

    return param;
}

MidiParam* wrapParam (ObjectWithParamArray& list, MidiParam& source, const juce::String& shownName)
{
    // The identifier stays the source's, so two sources with equal identifiers would give two
    // entries that share one; wrapParamAs avoids that.
    auto* param = list.addParam (new MidiParam (source));

    if (shownName.isNotEmpty())
        param->setDisplayName (shownName);

    return param;
}

MidiParam* wrapParamAs (ObjectWithParamArray& list, const juce::String& name, MidiParam& source)
{
    return list.addParam (new MidiParam (name, source));
}
} // namespace EffectSkeleton
