#pragma once

#include "ui/toolkit/AudioLevelIndicator.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/MidiLevelIndicator.h"

#include <memory>

class EngineContext;
class LoopSpaceDisplay;
class PadDetailsRow;
class RivettaControlPanel;
class RivettaProcessor;
class SamplePlayer;
class SamplerPad;

// The looper's main screen: the loop carousel top left, the front panel to its right, one pad per track
// along the carousel's bottom edge and the selected loop's details row across the bottom third. It owns
// the "in" and "out" labels and the three meters the editor frame shows in its top bar, without making
// them its children. The pads follow the track list on every change message.
class Rivetta_Editor : public ColorShiftingComponent, public juce::Slider::Listener, public juce::Button::Listener, public juce::Value::Listener, public juce::ComboBox::Listener, public juce::ChangeListener
{
public:
    explicit Rivetta_Editor (RivettaProcessor* processor);
    ~Rivetta_Editor() override;

    // In the top bar's order: "in" label, input meter, "out" label, output meter, MIDI meter.
    juce::Array<juce::Component*> getFrameComponents();

    juce::Label& getInLabel() noexcept { return *inLabel; }
    juce::Label& getOutLabel() noexcept { return *outLabel; }
    AudioLevelIndicator& getInputMeter() noexcept { return *inputMeter; }
    AudioLevelIndicator& getOutputMeter() noexcept { return *outputMeter; }
    MidiLevelIndicator& getMidiIndicator() noexcept { return *midiMeter; }

    LoopSpaceDisplay& getLoopDisplay() noexcept { return *loopDisplay; }
    PadDetailsRow& getPadDetails() noexcept { return *padDetails; }
    RivettaControlPanel& getControlPanel() noexcept { return *controlPanel; }
    const juce::OwnedArray<SamplerPad>& getPads() const noexcept { return pads; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Brings the pads in line with the track list, then lays out.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void sliderValueChanged (juce::Slider*) override {}
    void buttonClicked (juce::Button*) override {}
    void valueChanged (juce::Value&) override {}
    void comboBoxChanged (juce::ComboBox*) override {}

private:
    SamplerPad* addPadFor (SamplePlayer* track);

    RivettaProcessor* processor;
    std::shared_ptr<EngineContext> sharedData;
    std::unique_ptr<LoopSpaceDisplay> loopDisplay;
    std::unique_ptr<PadDetailsRow> padDetails;
    std::unique_ptr<RivettaControlPanel> controlPanel;
    juce::OwnedArray<SamplerPad> pads;
    std::unique_ptr<AudioLevelIndicator> outputMeter, inputMeter;
    std::unique_ptr<MidiLevelIndicator> midiMeter;
    std::unique_ptr<juce::Label> inLabel, outLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rivetta_Editor)
};
