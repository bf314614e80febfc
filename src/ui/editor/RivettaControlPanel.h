#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Button.h"

#include <memory>

class AudioLevelIndicator;
class EngineContext;
class QM_Slider;
class RivettaProcessor;

// The looper's front panel: its commands as buttons (record, stack or add a new loop; record, play,
// stop, stack or clear the selected loop; resync, sync loop, the master tempo lock), its speed, tempo,
// pitch and stack-decay sliders, the "Thru" and "Loops" meters with their volume, and the current tempo
// as text. Every control acts through the main processor's parameters; the panel only lays them out,
// decorates them and follows the tempo. Message thread.
class RivettaControlPanel : public ColorShiftingComponent, public juce::Button::Listener, private juce::Timer
{
public:
    explicit RivettaControlPanel (RivettaProcessor* processor);
    ~RivettaControlPanel() override;

    // "bpm " and the tempo truncated to whole beats per minute.
    static juce::String tempoText (float tempo);
    float getShownTempo() const noexcept { return shownTempo; }

    QM_Button recordNewButton, stackNewButton, addNewButton;
    QM_Button recordSelectedButton, playButton, stopButton, stackButton, clearButton;
    QM_Button resyncButton, syncLoopButton, masterLockButton;

    QM_Slider& getSpeedSlider() const noexcept { return *speedSlider; }
    QM_Slider& getTempoSlider() const noexcept { return *tempoSlider; }
    QM_Slider& getPitchSlider() const noexcept { return *pitchSlider; }
    QM_Slider& getStackDecaySlider() const noexcept { return *stackDecaySlider; }
    AudioLevelIndicator& getThruMeter() const noexcept { return *thruMeter; }
    AudioLevelIndicator& getLoopsMeter() const noexcept { return *loopsMeter; }

    static constexpr int timerIntervalMs = 100;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button*) override {}
    // Repaints when the shared play head's tempo has changed since the last step, and play and stop
    // when the selected loop has started or stopped.
    void timerCallback() override;

    bool selectedLoopPlays() const;

private:
    RivettaProcessor* processor = nullptr;
    float shownTempo = -1.0f;
    bool shownPlaying = false;
    std::unique_ptr<QM_Slider> speedSlider, tempoSlider, pitchSlider, stackDecaySlider;
    std::unique_ptr<AudioLevelIndicator> thruMeter, loopsMeter;
    std::shared_ptr<EngineContext> engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RivettaControlPanel)
};
