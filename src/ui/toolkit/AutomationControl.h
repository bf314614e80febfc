#pragma once

#include "framework/MidiParam.h"
#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"
#include "ui/toolkit/AutomationList.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

class InternalPlugin;

// The automation editor of a processor: the list of its automated parameters and, for the selected
// one, its oscillator's wave (graph and chooser), depth ("Range"), rate ("Freq"), skew and phase, and
// the parameter's own value ("Base"), around which it swings. The four oscillator sliders sit on proxy
// parameters of the control's own, which take the selected oscillator's value objects; with nothing
// selected they move only the proxies. Message thread.
class AutomationControl : public ColorShiftingComponent, public juce::ChangeListener, public juce::TooltipClient, public juce::DeletedAtShutdown
{
public:
    AutomationControl();
    ~AutomationControl() override;

    // Points the list at the processor's parameters and binds the editor to its selection.
    void setProcessor (InternalPlugin* processorToUse);
    InternalPlugin* getProcessor() const noexcept { return processor.get(); }

    // Binds the sliders and the graph to the list's selected oscillator, or back to the proxies.
    void updateBinding();

    AutomationList& getList() noexcept { return list; }
    WaveGeneratorGraph& getGraph() noexcept { return graph; }
    QM_Slider& getBaseSlider() noexcept { return baseSlider; }
    QM_Slider& getRangeSlider() noexcept { return rangeSlider; }
    QM_Slider& getFreqSlider() noexcept { return freqSlider; }
    QM_Slider& getSkewSlider() noexcept { return skewSlider; }
    QM_Slider& getPhaseSlider() noexcept { return phaseSlider; }
    MidiParam& getBaseParam() noexcept { return baseParam; }
    MidiParam& getFreqParam() noexcept { return freqParam; }
    MidiParam& getSkewParam() noexcept { return skewParam; }
    MidiParam& getPhaseParam() noexcept { return phaseParam; }
    MidiParam& getRangeParam() noexcept { return rangeParam; }
    MidiParam* getBoundBaseParam() const noexcept { return boundBaseParam; }

    // Off where a window around the control draws the frame.
    bool drawFrame = true;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    juce::String getTooltip() override { return "Automation Control\nAutomate this parameter"; }

private:
    WaveGeneratorGraph graph { nullptr };
    juce::WeakReference<InternalPlugin> processor;
    MidiParam baseParam { "Base", { 0.0f, 1.0f } };
    MidiParam* boundBaseParam = &baseParam;
    MidiParam freqParam { "Freq", { 0.0f, 1.0f } };
    MidiParam skewParam { "Skew", { 0.0f, 1.0f } };
    MidiParam phaseParam { "Phase", { 0.0f, 1.0f } };
    MidiParam rangeParam { "Range", { 0.0f, 1.0f } };
    // The proxies' own values, which they return to while no oscillator is selected.
    ParameterValueObject::Ptr ownFreq, ownSkew, ownPhase, ownRange;
    QM_Slider baseSlider { &baseParam };
    QM_Slider rangeSlider { &rangeParam };
    QM_Slider freqSlider { &freqParam };
    QM_Slider skewSlider { &skewParam };
    QM_Slider phaseSlider { &phaseParam };
    AutomationList list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationControl)
};
