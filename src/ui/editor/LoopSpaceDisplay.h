#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Button.h"

#include <memory>

class InternalPlugin;
class EngineContext;
class RivettaProcessor;
class SamplePlayer;

// One track on the loop carousel: two bars of its clip around the play position drawn as a ring whose
// thickness follows the level, with a mark at the play position. A press selects the track. It holds
// the track by weak reference and draws nothing once the track has gone.
class LooperSpacePad : public ColorShiftingComponent, private juce::Timer
{
public:
    explicit LooperSpacePad (SamplePlayer* player);
    ~LooperSpacePad() override;

    void setPlayer (SamplePlayer* newPlayer);
    // Null once the track has gone.
    SamplePlayer* getPlayer() const;
    juce::Colour getPadColour() const noexcept { return colour; }

    // Direction of the play position on the ring, radians; the display sets it.
    float startAngle = 0.0f;

    static constexpr int timerIntervalMs = 50;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override { repaint(); }

    juce::WeakReference<InternalPlugin> player;
    juce::Colour colour;
    std::shared_ptr<EngineContext> engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LooperSpacePad)
};

//==============================================================================
// The loop carousel at the top left of the looper's main screen: every track's loop pad on an ellipse,
// the selected loop in front and largest, the others receding in track order; each 50 ms step glides
// the pads a tenth of the way to their places. Two buttons select the next and previous loop through
// the main processor's parameters. It follows the track list on every change message of the processor
// or of its selected-loop referencer.
class LoopSpaceDisplay : public ColorShiftingComponent, public juce::Button::Listener, private juce::Timer, private juce::ChangeListener
{
public:
    explicit LoopSpaceDisplay (RivettaProcessor* processor);
    ~LoopSpaceDisplay() override;

    int getNumPads() const noexcept { return pads.size(); }
    LooperSpacePad* getPad (int index) const noexcept { return pads[index]; }
    juce::Point<float> getPosition (int index) const { return positions[index]; }
    QM_Button& getNextButton() noexcept { return nextButton; }
    QM_Button& getPreviousButton() noexcept { return previousButton; }

    static constexpr int timerIntervalMs = 50;

    void paint (juce::Graphics& g) override;
    // The carousel layout, also the animation step.
    void resized() override;
    void buttonClicked (juce::Button*) override {}
    // Brings the pads in line with the track list.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void timerCallback() override { resized(); }
    LooperSpacePad* addPadFor (SamplePlayer* track);

    RivettaProcessor* processor = nullptr;
    juce::OwnedArray<LooperSpacePad> pads;
    QM_Button nextButton, previousButton;
    juce::Array<juce::Point<float>> positions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopSpaceDisplay)
};
