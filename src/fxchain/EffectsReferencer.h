#pragma once

#include <juce_events/juce_events.h>

#include "framework/ObjectWithParamArray.h"

class EffectsHost;

// A counted handle on one effects host, so that a panel can be re-pointed at another host. It holds
// the host weakly (it reads as unbound once the host is deleted), passes on the host's change messages
// and, once bound, offers views of the host's own parameters. Message thread only.
class EffectsReferencer : public juce::ChangeBroadcaster, public juce::ChangeListener, public juce::ReferenceCountedObject, public ObjectWithParamArray
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<EffectsReferencer>;

    // Unbound, with an empty parameter list.
    EffectsReferencer();
    // Bound to the host (which may be null), with the placeholders "FXmeta0".."FXmeta9".
    explicit EffectsReferencer (EffectsHost* host);
    ~EffectsReferencer() override;

    void setName (const juce::String& newName) { name = newName; }
    juce::Value& getNameValue() noexcept { return name; }
    juce::Value& getDisplayName() noexcept { return name; }

    // The bound host's title; "none" when unbound or when the host is gone.
    juce::String getHostTitle() const;
    // Same as getHostTitle: what a panel shows as its caption.
    juce::String getName() const { return getHostTitle(); }

    // Rebinds and mirrors the new host's parameters; the previous host and this referencer each
    // broadcast once. Binding the host already bound, or any host while the binding is fixed, does nothing.
    void setHost (EffectsHost* newHost);
    EffectsHost* getHost() const;
    // A fixed referencer keeps the host it has (for panels that always show one host).
    void setFixedHost (bool shouldBeFixed) noexcept { fixedHost = shouldBeFixed; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { sendChangeMessage(); }

private:
    juce::WeakReference<EffectsHost> host;
    juce::Value name { juce::var ("dynamic item") };
    bool fixedHost = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EffectsReferencer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsReferencer)
};
