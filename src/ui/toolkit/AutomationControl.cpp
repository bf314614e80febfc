/*
 * Connects one set of sliders to whichever oscillator the list has selected. Four of them stay on
 * their proxy parameters while updateBinding() swaps the value objects underneath; the base slider
 * is instead pointed straight at the automated parameter. A new processor or a change message from
 * the list leads to updateBinding(), while a pick in the graph's wave selector travels the other
 * way, into the selected automator. The constructor keeps the proxies' original value objects, so
 * that there is something to return to when the selection goes.
 */
#include "ui/toolkit/AutomationControl.h"

#include "framework/InternalPlugin.h"
#include "framework/ParameterAutomator.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

AutomationControl::AutomationControl()
{
    setName ("Automation");

    copyAllExplicitColoursTo (graph);
    graph.showWaveSelector();

    addAndMakeVisible (rangeSlider);
    rangeSlider.setName ("%");
    rangeSlider.showNameLabel();
    rangeParam.setDisplayName ("Spectrum");
    rangeParam.setRange (0.0f, 100.0f);
    rangeParam.getValueObject()->setDisplayStyle ((int) 0xff0000ff);

    addAndMakeVisible (freqSlider);
    freqSlider.setName ("Freq");
    freqSlider.showNameLabel();
    freqParam.setDisplayName ("Freq");
    freqParam.setUnits ("Hz");
    freqParam.setRange (0.1f, 10.0f);
    // 1/64 to 4 measures with half a measure at the middle of the scale
    const auto beatSkew = (float) (std::log (0.5) / std::log (31.0 / 255.0));
    // The skew is an exponent on the linear proportion. Half a measure lies at (1/2 - 1/64) / (4 -
    // 1/64) = 31/255 of the range, and 31/255 to the power of about 0.329 is 0.5.
    freqParam.setQuantisedRange (ParameterValueObject::Beat, { 1.0f / 64.0f, 4.0f, 0.0f, beatSkew }, false);
    freqParam.setBeatQuantisation (5);

    addAndMakeVisible (baseSlider);
    baseSlider.setName ("Value");
    baseSlider.showNameLabel();
    baseParam.setDisplayName ("Base");

    addAndMakeVisible (skewSlider);
    skewParam.setRange (-100.0f, 100.0f);
    skewParam.setUnits ("%");
    skewParam.setDisplayName ("Skew");
    skewSlider.setDefaultValue (0.0f);

    addAndMakeVisible (phaseSlider);
    phaseParam.setDisplayName ("Phase");
    phaseParam.setRange (-180.0f, 180.0f);
    phaseParam.setUnits (juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")));
    phaseSlider.setDefaultValue (0.0f);

    addAndMakeVisible (list);
    addAndMakeVisible (graph);
    // The graph holds pointers to the proxies, not to an oscillator's values, so they stay valid
    // when updateBinding() swaps what lies underneath.
    graph.freqParam = &freqParam;
    graph.ampParam = &rangeParam;

    // Taken before the first updateBinding(), while the proxies still have their own objects with
    // the ranges set above. Holding them here keeps them available while an oscillator's objects
    // are attached.
    ownFreq = freqParam.getValueObject();
    ownSkew = skewParam.getValueObject();
    ownPhase = phaseParam.getValueObject();
    ownRange = rangeParam.getValueObject();

    list.addChangeListener (this);
    graph.getSelector().addChangeListener (this);

    setShiftAmounts (-0.1f, 1.05f);
    // Last, because setSize() calls resized() at once and that lays out all the children.
    setSize (620, 320);
}

AutomationControl::~AutomationControl()
{
    graph.getSelector().removeChangeListener (this);
    list.removeChangeListener (this);
}

void AutomationControl::setProcessor (InternalPlugin* processorToUse)
{
    // The list goes first: it drops the old processor's selection and may pick a running
    // oscillator of the new one, which updateBinding() then reads. The direct call binds at once
    // instead of waiting for the list's asynchronous change message.
    list.setProcessor (processorToUse);
    processor = processorToUse;
    updateBinding();
}

void AutomationControl::updateBinding()
{
    if (auto* automator = list.getSelectedAutomator())
    {
        if (auto* target = automator->getTarget())
        {
            boundBaseParam = target;
            baseSlider.setMidiParam (target);
            baseSlider.setName (target->getName (10));
            baseSlider.showNameLabel();
        }

        rangeParam.attachValueObject (automator->getDepth());
        freqParam.attachValueObject (automator->getRate());
        skewParam.attachValueObject (automator->getSkew());
        phaseParam.attachValueObject (automator->getPhase());

        graph.attachOscillator (&automator->getOscillator());
        graph.freqParam = &freqParam;
        graph.ampParam = &rangeParam;
        resized();
        return;
    }

    // Without a selection the sliders move the control's own values, never the last oscillator's,
    // and the base slider leaves a parameter that may belong to a processor no longer shown.
    boundBaseParam = &baseParam;
    baseSlider.setMidiParam (&baseParam);
    freqParam.attachValueObject (ownFreq.get());
    skewParam.attachValueObject (ownSkew.get());
    phaseParam.attachValueObject (ownPhase.get());
    rangeParam.attachValueObject (ownRange.get());

    graph.attachOscillator (nullptr);
}

void AutomationControl::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &graph.getSelector())
    {
        // With nothing selected the pick is not stored in any oscillator.
        if (auto* automator = list.getSelectedAutomator())
            automator->setWaveType (graph.getSelector().getSelectedIndex());
    }
    else if (dynamic_cast<AutomationList*> (source) != nullptr)
    {
        // The list also sends messages when its selection has not changed, so updateBinding() must
        // tolerate being run again for the same automator.
        updateBinding();
    }
}

void AutomationControl::paint (juce::Graphics& g)
{
    // The shift depends on the position on screen, so it is recomputed at each paint, and before
    // the copy, which hands the results on to the list.
    updateShiftedColours();
    copyAllExplicitColoursTo (list);

    if (drawFrame)
        drawRoundedFrame (g, getLocalBounds().toFloat(), findColour (StyleSheet::blendColourId));
}

void AutomationControl::resized()
{
    const auto w = getWidth(), h = getHeight();

    // The height is capped at 0.66 of the width: 600 x 500 becomes 600 x 396. setSize() re-enters
    // resized(), and that inner call does the layout, hence the return. It cannot recurse further,
    // as the truncated height no longer exceeds the limit.
    if ((double) h > 0.66 * (double) w)
    {
        setSize (w, (int) (0.66 * (double) w));
        return;
    }

    const auto m = juce::jmin (h - 8, w - 8);
    // At the default 620 x 320, m is 312 and half is 306. If either falls below 30 the children
    // keep their previous bounds.
    const auto half = w / 2 - 4;
    if (m < 30 || half < 30)
        return;

    // Starting at x = 17 leaves room for the 13 wide range slider at x = 4. At 620 x 320 the graph
    // is 288 x 192 and ends at y = 196.
    graph.setBounds (17, 4, half - 18, (2 * h) / 3 - 21);
    // a slider is never less than 14 high, so the rows below go from the 13 the strip is given
    freqSlider.setBounds (graph.getX(), graph.getBottom(), graph.getWidth(), 13);
    const auto freqBottom = graph.getBottom() + 13;
    rangeSlider.setBounds (graph.getX() - 13, graph.getY(), 13, graph.getHeight());

    // The base slider and the skew/phase pair each take one row of this height. At 620 x 320 that
    // is 52, so the rows run from 213 to 317 and just fit.
    const auto e = m / 6;
    baseSlider.setBounds (4, freqBottom + 4, half - 4, e);

    const auto f = (int) ((float) (half - 4) * 0.5f);
    skewSlider.setBounds (4, baseSlider.getBottom(), f, e);
    phaseSlider.setBounds (skewSlider.getRight(), baseSlider.getBottom(), f, e);

    const auto listX = graph.getRight() + 4;
    list.setBounds (listX, 4, w - listX - 8, h - 8);
}
