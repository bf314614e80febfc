/*
 * Binds to one host at a time and relays its change messages. The listener registration moves
 * along with the weak host pointer, so a rebind detaches from the old host before attaching to the
 * new one. Construction only adds placeholders; mirroring happens in setHost.
 */
#include "fxchain/EffectsReferencer.h"

#include "fxchain/EffectsHost.h"

EffectsReferencer::EffectsReferencer() = default;

EffectsReferencer::EffectsReferencer (EffectsHost* newHost)
    : host (newHost)
{
    for (int i = 0; i < 10; ++i)
        addParam (new MidiParam ("FXmeta" + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f)));

    if (newHost != nullptr)
        newHost->addChangeListener (this);
}

EffectsReferencer::~EffectsReferencer()
{
    if (auto* current = host.get())
        current->removeChangeListener (this);

    masterReference.clear();
}

juce::String EffectsReferencer::getHostTitle() const
{
    if (auto* current = host.get())
        return current->getTitle();

    return "none";
}

EffectsHost* EffectsReferencer::getHost() const
{
    return host.get();
}

void EffectsReferencer::setHost (EffectsHost* newHost)
{
    if (fixedHost || newHost == host.get())
        return;

    auto* previous = host.get();

    if (previous != nullptr)
        previous->removeChangeListener (this);

    host = newHost;

    if (newHost != nullptr)
    {
        newHost->addChangeListener (this);
        mirrorParamsOf (newHost);
    }

    // This object has already stopped listening to the previous host, so that host's message is
    // not relayed through here.
    if (previous != nullptr)
        previous->sendChangeMessage();

    sendChangeMessage();
}
