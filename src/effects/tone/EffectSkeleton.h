#pragma once

#include "framework/InternalPlugin.h"

#include <optional>

// What every built-in effect shares: its buses, the declaration of its parameters row by row in
// table order (the position is the parameter's index everywhere: MIDI maps, automation, editors,
// saved state), and the wrapping of member effects' and framework parameters into its own list.
namespace EffectSkeleton
{
// JUCE keeps its bus description type protected; this names it for the helpers below.
struct BusesAccess : juce::AudioProcessor
{
    using Properties = juce::AudioProcessor::BusesProperties;
};
using BusesProperties = BusesAccess::Properties;

// A stereo input "In" and a stereo output "Out", both active.
BusesProperties stereoBuses();
// The same with a further stereo input behind them (the side-chain).
BusesProperties stereoBusesWithSideChain (const juce::String& sideChainName);

// One row of an effect's parameter table. Unset fields stay as construction leaves them
// (range 0..1, skew 1, value 0, clamped into the range).
class ParamRow
{
public:
    explicit ParamRow (juce::String nameToUse) : name (std::move (nameToUse)) {}

    ParamRow& shownName (const juce::String& text)
    {
        shown = text;
        return *this;
    }
    ParamRow& units (const juce::String& text)
    {
        unitsText = text;
        return *this;
    }
    // Outer and current range at once, before the units.
    ParamRow& outerRange (float min, float max)
    {
        outer = juce::Range<float> (min, max);
        return *this;
    }
    // The current range in display units.
    ParamRow& range (float min, float max)
    {
        current = juce::Range<float> (min, max);
        return *this;
    }
    ParamRow& skewCentre (float centre)
    {
        centreValue = centre;
        return *this;
    }
    ParamRow& skewFactor (float factor)
    {
        factorValue = factor;
        return *this;
    }
    ParamRow& initial (float valueInUnits)
    {
        initialValue = valueInUnits;
        initialIsNormalised = false;
        return *this;
    }
    ParamRow& initialNormalised (float value)
    {
        initialValue = value;
        initialIsNormalised = true;
        return *this;
    }
    ParamRow& defaultNormalised (float value)
    {
        defaultValue = value;
        return *this;
    }
    ParamRow& colour (juce::uint32 argb)
    {
        colourValue = argb;
        return *this;
    }
    ParamRow& icons (const juce::Path& off, const juce::Path& on)
    {
        iconPaths = std::make_pair (off, on);
        return *this;
    }
    ParamRow& wholeNumbers (bool whole = true)
    {
        wholeValues = whole;
        return *this;
    }
    ParamRow& learnButtonMode (int mode)
    {
        buttonMode = mode;
        return *this;
    }
    ParamRow& held (bool isHeld = true)
    {
        heldValue = isHeld;
        return *this;
    }

    juce::String name;
    juce::String shown, unitsText;
    std::optional<juce::Range<float>> outer, current;
    std::optional<float> centreValue, factorValue, initialValue, defaultValue;
    bool initialIsNormalised = false;
    std::optional<juce::uint32> colourValue;
    std::optional<std::pair<juce::Path, juce::Path>> iconPaths;
    bool wholeValues = false;
    std::optional<int> buttonMode;
    bool heldValue = false;
};

// Creates the row's parameter, appends it to the list (which owns it) and applies the row: shown
// name, outer range, units, range, skew, initial value, default, colour and icons, whole numbers,
// MIDI button mode and held flag, in that order, so everything is computed against the range.
MidiParam* declareParam (ObjectWithParamArray& list, const ParamRow& row);

// Exposes another parameter (a member effect's, or a framework one): the new entry shares its value
// object and takes its identifier and name; a shown name, when given, replaces the name.
MidiParam* wrapParam (ObjectWithParamArray& list, MidiParam& source, const juce::String& shownName = {});

// Exposes another parameter under an identifier derived from the given name; the shown name is the
// source's.
MidiParam* wrapParamAs (ObjectWithParamArray& list, const juce::String& name, MidiParam& source);
} // namespace EffectSkeleton
