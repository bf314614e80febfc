#pragma once

#include <juce_events/juce_events.h>

#include "framework/ObjectWithParamArray.h"

class EffectsHost;

// A counted handle on one effects host. It holds the host weakly, so it reads as holding none once
// the host is deleted.
class EffectsReferencer : public juce::ReferenceCountedObject,
                          public juce::ChangeBroadcaster,
                          public juce::ChangeListener,
                          public ObjectWithParamArray
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<EffectsReferencer>;

    EffectsReferencer();
    ~EffectsReferencer() override;

    void setName (const juce::String& newName) { displayName = newName; }
    juce::Value& getDisplayName() noexcept { return displayName; }
    // The title of the host it points at; "none" without one.
    juce::String getName() const;
    juce::String getHostTitle() const { return getName(); }

    // Binds to the host, moves the change listener over and mirrors the host's parameter list; ignored
    // while the host is fixed.
    void setHost (EffectsHost* newHost);
    EffectsHost* getHost() const;
    void setFixedHost (bool shouldBeFixed) noexcept { fixedHost = shouldBeFixed; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { sendChangeMessage(); }

private:
    juce::WeakReference<EffectsHost> host;
    juce::Value displayName { juce::var ("dynamic item") };
    bool fixedHost = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsReferencer)
};
