#pragma once

#include "fxchain/EffectsHost.h"

class SamplePlayer;

// The effects host of one clip track. Besides the track's effect chain it knows the track's control
// panels, focuses the track for the screens and presents the track's volume and pan under the host's
// parameter numbering. Its own list holds a view of every track parameter at the track's index.
class SamplePlayerEffectsHost : public EffectsHost
{
public:
    explicit SamplePlayerEffectsHost (SamplePlayer& track);
    ~SamplePlayerEffectsHost() override;

    // "Mixing", "Transport", "Tempo & Key", "Cues", "Loop Roll", "Effects Rack", "Automation", "ADSR".
    juce::StringArray getControlNames() override;
    // A new panel for an index of getControlNames, made by the screens (the caller owns it); null for any
    // other index or without screens.
    juce::Component* createControl (int index) override;
    // Makes the track the selected loop.
    void focusOwner() override;
    // The default panel set (the caller owns it): holders of the mixing and transport panels, a controls
    // container on this host, then one row per effect slot.
    juce::Array<juce::Component*> createControls() override;

    // Ids below 1100 and 1100..1199 except 1102 give the node's "Volume", 1102 its "Pan"; 2000..2999 are
    // effect-slot parameters; all others give none.
    MidiParam* getParam (int id) const override;
    juce::String getParamName (int id) const override;

    SamplePlayer& getTrack() const noexcept { return track; }

private:
    SamplePlayer& track;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlayerEffectsHost)
};
