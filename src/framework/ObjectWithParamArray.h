#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "MidiParam.h"

// Names for runs of parameter indices, shown as section headers in the parameter chooser.
struct RangeLabelTable
{
    struct Entry
    {
        int firstIndex = 0;
        int lastIndex = 0;
        juce::String label;
    };

    void add (int firstIndex, int lastIndex, const juce::String& label) { entries.add ({ firstIndex, lastIndex, label }); }
    void clear() { entries.clear(); }

    // The label of the last entry that contains the index; empty when none does.
    juce::String getLabelFor (int index) const;

    juce::Array<Entry> entries;
};

//==============================================================================
// The ordered, owning list of parameters of a processor, effects host or slot. A parameter's index is
// its identity for MIDI maps, automation, editors and saved state.
class ObjectWithParamArray
{
public:
    ObjectWithParamArray() = default;
    virtual ~ObjectWithParamArray();

    virtual int getNumParams() const;
    // Null outside 0..count-1.
    virtual MidiParam* getParam (int index) const;
    // Lists that show names answer them; the base answers "gah".
    virtual juce::String getParamName (int index) const;
    virtual ParameterValueObject* getParamValueObject (int index) const;

    // Whether this list is a processor's own, whose section labels group the chooser menu.
    virtual bool belongsToProcessor() const { return false; }

    // Takes ownership and appends; answers the parameter.
    MidiParam* addParam (MidiParam* param);

    // Grows the list with "Parameter<n>" placeholders (range 0..1) until index exists.
    MidiParam* getParamOrCreate (int index);

    // Links the own parameters, in order, to the source's (skipping one named "Enabled"); without a
    // source every own parameter gets a fresh value object and the name "none".
    void mirrorParamsOf (ObjectWithParamArray* source);

    // One item per parameter (id 30000 + index), ticked where it shares the selected parameter's value.
    static juce::PopupMenu createParamMenu (ObjectWithParamArray* list, MidiParam* selected);

    static constexpr int firstParamMenuId = 30000;
    // The look-and-feel colour that section items are tinted from.
    static constexpr int sectionColourId = 10006;

    RangeLabelTable& getSectionLabels() noexcept { return sectionLabels; }
    const RangeLabelTable& getSectionLabels() const noexcept { return sectionLabels; }

protected:
    RangeLabelTable sectionLabels;
    juce::OwnedArray<MidiParam> params;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjectWithParamArray)
};
