/*
 * Edits a parameter's current range and its MIDI mappings, with the parameter itself holding the
 * results. The constructor fills the slider from it and wires the callbacks; a drag then reaches
 * rangeChanged(), which writes back only while userDragging is set. Learning passes the monitor's
 * picked message to the parameter, and the list reads the mappings afresh on every paint, so a
 * repaint is enough to update it.
 */
#include "ui/toolkit/ParameterEditor.h"

#include "framework/MidiParam.h"
#include "ui/toolkit/StyleSheet.h"

// The parameter is used without a null check and kept as a plain pointer, also by the list, so it
// must outlive the editor.
ParameterEditor::ParameterEditor (MidiParam* parameter) : param (parameter), mapList (parameter)
{
    const auto outer = param->getNormalisableRange();
    const auto current = param->getCurrentRange();

    addAndMakeVisible (rangeSlider);
    rangeSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 10, 10);
    rangeSlider.setRange (outer.start, outer.end, 0.0);
    // Set after the full range, because the slider clamps both values to its limits.
    rangeSlider.setMinAndMaxValues (current.start, current.end, juce::dontSendNotification);
    // the slider's own drag notifications, not the desktop's mouse state, which other windows share
    rangeSlider.onDragStart = [this] { userDragging = true; };
    // a two-value slider reports its drags asynchronously: the drag ends after those reports
    rangeSlider.onDragEnd = [this] {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ParameterEditor> (this)] {
            if (safe != nullptr)
                safe->userDragging = false;
        });
    };
    rangeSlider.onValueChange = [this] { rangeChanged(); };

    addAndMakeVisible (learnButton);
    learnButton.setButtonText ("learn");
    learnButton.onClick = [this] { learnPickedMessage(); };

    addAndMakeVisible (monitor);
    addAndMakeVisible (mapList);
    setSize (420, 400);
}

ParameterEditor::~ParameterEditor() = default;

void ParameterEditor::resized()
{
    const auto half = getWidth() / 2;
    rangeSlider.setBounds (10, 10, 100, 20);
    learnButton.setBounds (10, 100, 60, 20);
    monitor.setBounds (4, 120, half - 8, 200);
    mapList.setBounds (half, 120, half - 8, 200);
}

void ParameterEditor::rangeChanged()
{
    // Only the user's drags count; ranges set by code are not echoed back.
    if (! userDragging)
        return;

    // Keeps the ends at least 0.01 apart: both thumbs at 0.5 give 0.5 and 0.51, and both at the
    // top give 0.99 and 1.
    auto lo = juce::jlimit (0.0, 0.99, rangeSlider.valueToProportionOfLength (rangeSlider.getMinValue()));
    auto hi = juce::jlimit (0.1, 1.0, rangeSlider.valueToProportionOfLength (rangeSlider.getMaxValue()));
    if (lo >= hi)
        hi = lo + 0.01;

    const auto range = param->getNormalisableRange();
    auto toValue = [&range] (double p) { return range.snapToLegalValue (range.convertFrom0to1 ((float) juce::jlimit (0.0, 1.0, p))); };
    const auto start = toValue (lo), end = toValue (hi);

    // Snapping can merge the ends again: over 0 to 10 in steps of 1, proportions 0.5 and 0.51 both
    // become 5. Such a range is not stored.
    if (start < end)
        if (auto* vo = param->getValueObject())
            vo->setCurrentRange (start, end);

    repaint();
}

void ParameterEditor::learnPickedMessage()
{
    const auto& m = monitor.getPickedMessage();
    if (! (m.isController() || m.isNoteOn (true) || m.isNoteOff (true)))
        return;

    param->addMapEntry (MidiMapEntry (m));
    mapList.repaint();
}

//==============================================================================
void ParameterEditor::MidiMapUI::mouseDown (const juce::MouseEvent& e)
{
    // A click at y = 50 gives 50 / 22 = row 2; clicks below the last entry are ignored.
    const auto row = juce::roundToInt (e.position.y) / rowHeight;
    if (row >= 0 && row < param->getNumMappings())
    {
        const auto entry = param->getMapping (row);
        // The entry is a copy, so the flag is changed through the parameter, which finds the
        // mapping by its message.
        param->setFineForMessage (entry.message, ! entry.fine);
        repaint();
    }
}

void ParameterEditor::MidiMapUI::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::listBackgroundColourId));

    for (int k = 0; k < param->getNumMappings(); ++k)
    {
        const auto entry = param->getMapping (k);
        g.setColour (entry.fine ? juce::Colour (0xff008000) : juce::Colour (0xffffffff));
        g.drawText (entry.message.getDescription(), 4, 2 + rowHeight * k, getWidth() - 8, 20, juce::Justification::centredLeft, true);
    }
}
