#include "looper/SamplePlayerEffectsHost.h"

#include "fxchain/EffectRowUI.h"
#include "fxchain/EffectsRack.h"
#include "looper/SamplePlayer.h"
#include "ui/editor/ADSR_ControlUI.h"
#include "ui/editor/AudioNodeUI.h"
#include "ui/editor/ControlsContainer.h"
#include "ui/editor/CueControl.h"
#include "ui/editor/LoopRoller.h"
#include "ui/editor/SamplePlayerUI.h"
#include "ui/editor/SimpleHolder.h"
#include "ui/editor/SyncControl.h"
#include "ui/toolkit/AutomationControl.h"

SamplePlayerEffectsHost::SamplePlayerEffectsHost (SamplePlayer& t) : track (t)
{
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
    switch (index)
    {
        case 0: return new AudioNodeUI (track.node, getTitle());
        case 1: return new SamplePlayerUI (track);
        case 2: return new SyncControl (track);
        case 3: return new CueControl (track);
        case 4: return new LoopRoller (track);
        case 5: return new EffectsRack (*this);
        case 6:
        {
            auto* automation = new AutomationControl();
            automation->setProcessor (&track);
            return automation;
        }
        case 7: return new ADSR_ControlUI (track.getEnvelope());
        default: return nullptr;
    }
}

void SamplePlayerEffectsHost::focusOwner()
{
    track.focus();
}

juce::Array<juce::Component*> SamplePlayerEffectsHost::createControls()
{
    juce::Array<juce::Component*> panels;
    panels.add (new SimpleHolder (std::unique_ptr<juce::Component> (createControl (0))));
    panels.add (new SimpleHolder (std::unique_ptr<juce::Component> (createControl (1))));
    panels.add (new ControlsContainer (this));

    for (int slot = 0; slot < getNumSlots(); ++slot)
        if (auto* referencer = getSlot (slot))
            panels.add (new EffectRowUI (*referencer));

    return panels;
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
