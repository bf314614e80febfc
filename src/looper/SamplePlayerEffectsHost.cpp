/*
 * Presents one SamplePlayer to the effects-host interface. The constructor wraps the track's
 * parameters in the host's own list, while getParam uses a separate id numbering that leads to the
 * node's volume and pan or to the base class. Panels are built by whatever ViewLink::get()
 * returns, so without it no controls are made.
 */
#include "looper/SamplePlayerEffectsHost.h"

#include "framework/ViewLink.h"
#include "looper/SamplePlayer.h"

SamplePlayerEffectsHost::SamplePlayerEffectsHost (SamplePlayer& t) : track (t)
{
    // Every index gets an entry, even when its identifier is empty and "invalid" stands in,
    // because a skipped one would shift all later entries away from the track's numbering.
    for (int i = 0; i < track.getNumParams(); ++i)
    {
        auto* source = track.getParam (i);
        const auto id = source->getIdentifier().toString();
        addParam (new MidiParam (id.isNotEmpty() ? id : juce::String ("invalid"), *source));
    }
}

SamplePlayerEffectsHost::~SamplePlayerEffectsHost() = default;

juce::StringArray SamplePlayerEffectsHost::getControlNames()
{
    return { "Mixing", "Transport", "Tempo & Key", "Cues", "Loop Roll", "Effects Rack", "Automation", "ADSR" };
}

juce::Component* SamplePlayerEffectsHost::createControl (int index)
{
    const auto names = getControlNames();
    auto* views = ViewLink::get();

    if (views == nullptr || ! juce::isPositiveAndBelow (index, names.size()))
        return nullptr;

    // The label itself selects the panel, so renaming an entry in getControlNames also changes
    // what createPanel is asked for.
    return views->createPanel (names[index], track, *this);
}

void SamplePlayerEffectsHost::focusOwner()
{
    track.focus();
}

juce::Array<juce::Component*> SamplePlayerEffectsHost::createControls()
{
    auto* views = ViewLink::get();
    return views != nullptr ? views->createDefaultPanels (track, *this) : juce::Array<juce::Component*>();
}

MidiParam* SamplePlayerEffectsHost::getParam (int id) const
{
    if (id < 1100)
        return track.node.volume.get();

    if (id < 1200)
        return id == 1102 ? track.node.pan.get() : track.node.volume.get();

    if (id >= 2000 && id < 3000)
        return EffectsHost::getParam (id);

    return nullptr;
}

juce::String SamplePlayerEffectsHost::getParamName (int id) const
{
    if (id >= 1000 && id < 2000)
    {
        if (id == 1101)
            return "Volume";
        if (id == 1102)
            return "Pan";
        return "none";
    }

    return EffectsHost::getParamName (id);
}
