#pragma once

#include "dsp/filters/Filter.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

// The filter design an effect runs, replaced whole from the message thread (or a state-loading thread)
// while the audio thread keeps filtering, without a lock on the audio side.
//
// A new design is set up completely and then published. At the start of each block the audio thread takes
// up the newest design and announces it as the one in use; a design that is neither the newest nor in use
// is deleted, and only ever on the message thread, so the audio thread never frees memory and a design it
// filters with is never freed under it.
class FilterExchange : private juce::AsyncUpdater
{
public:
    explicit FilterExchange (std::unique_ptr<Dsp::Filter> initial);
    ~FilterExchange() override;

    // Not the audio thread; the caller holds getLock().
    void install (std::unique_ptr<Dsp::Filter> design);
    // The newest design, which parameter changes and response charts address. Other threads than the
    // message thread hold getLock() while they use it.
    Dsp::Filter& getLatest() const noexcept { return *published.load(); }
    // Held by every thread but the audio thread while it installs or uses the newest design.
    juce::CriticalSection& getLock() noexcept { return installLock; }

    // Audio thread (or prepare, while no block runs): the design this block filters with. isNew is set
    // when it differs from the one the previous call answered.
    Dsp::Filter& acquire (bool& isNew) noexcept;

    // How many designs are alive (tests watch the old ones go).
    int getNumDesignsAlive() const;

private:
    void handleAsyncUpdate() override { deleteUnused(); }
    void deleteUnused();

    juce::CriticalSection installLock;
    std::vector<std::unique_ptr<Dsp::Filter>> owned; // under installLock
    std::atomic<Dsp::Filter*> published { nullptr }, inUse { nullptr };
    Dsp::Filter* lastAcquired = nullptr; // the audio thread's own

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterExchange)
};
