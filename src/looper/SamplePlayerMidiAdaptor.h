#pragma once

#include "framework/PressCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

class SamplePlayer;

// Turns changes of a clip track's command parameters, from a host, MIDI learn, a screen or the main
// processor, into the track's actions. Notifications arrive on the message thread.
//
// One press acts once: a change that equals the last one handled for that parameter is an echo and is
// ignored, and the momentary commands act on the press only, never on the release.
class SamplePlayerMidiAdaptor : public juce::AudioProcessorParameter::Listener
{
public:
    // Listens to every parameter the track's list holds now.
    explicit SamplePlayerMidiAdaptor (SamplePlayer& track);
    ~SamplePlayerMidiAdaptor() override;

    void parameterValueChanged (int index, float value) override;
    void parameterGestureChanged (int, bool) override {}

    // The values every parameter holds now count as handled; presses counted so far are dropped.
    void takeCurrentValues();

private:
    static bool isMomentaryCommand (int index);
    void dispatch (int index, float value);
    void handleRecord (float value);
    // The parameter's value in display units; 0 without a value object.
    float currentValue (int index) const;

    SamplePlayer& track;
    juce::Array<float> lastHandled;
    // By parameter index, for the momentary commands: their presses, however short.
    juce::OwnedArray<PressCounter> pressCounters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlayerMidiAdaptor)
};
