#include "fxchain/EffectsReferencer.h"

#include "fxchain/EffectsHost.h"

EffectsReferencer::EffectsReferencer() = default;

EffectsReferencer::~EffectsReferencer()
{
    if (auto* current = host.get())
        current->removeChangeListener (this);
}

juce::String EffectsReferencer::getName() const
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
    if (fixedHost)
        return;

    if (auto* old = host.get())
        old->removeChangeListener (this);

    host = newHost;

    if (newHost != nullptr)
        newHost->addChangeListener (this);

    mirrorParamsOf (newHost);
    sendChangeMessage();
}
