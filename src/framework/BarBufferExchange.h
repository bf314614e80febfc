#pragma once

#include "framework/DeferredUpdater.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The bar-long recording an effect writes on the audio thread while its editor draws it, without a lock.
//
// A set of buffers keeps its bar length for life: a bar of another length (a tempo or metre change) gets
// a new set, made off the audio thread, which a later block swaps in. Until then the block goes on with
// the set it has. A set that has been swapped out is deleted on the message thread only, so neither the
// audio thread nor a view ever reads freed memory, and the audio thread never allocates or frees.
// Views read the published bar once per paint or tick and keep no reference to it.
class BarBufferExchange : private DeferredUpdater
{
public:
    // A bar and a work buffer that only the audio thread uses (room for what it cuts from the bar).
    struct Buffers
    {
        juce::AudioBuffer<float> bar, work;
        // Samples the work buffer may grow to without allocating.
        int workCapacity = 0;
    };

    // Makes cleared buffers for a bar length; never called on the audio thread.
    using Maker = std::function<std::unique_ptr<Buffers> (int barLength)>;

    BarBufferExchange (Maker maker, int initialBarLength);
    ~BarBufferExchange() override;

    // While no block runs (prepare): buffers of this bar length from now on, new ones when the length
    // differs or remake is set; answers whether they are new.
    bool prepare (int barLength, bool remake = false);

    // Audio thread, at the start of a block: the buffers this block uses. A bar length that differs from
    // the current one takes the buffers made for it, when they are there (isNew is then set); otherwise
    // the current buffers stay and new ones are asked for.
    Buffers& acquire (int barLength, bool& isNew) noexcept;

    // The buffers the audio thread uses now.
    Buffers& current() const noexcept { return *published.load(); }
    // Message thread: the bar being recorded now.
    const juce::AudioBuffer<float>& getPublishedBar() const noexcept { return published.load()->bar; }

    // Sets of buffers alive (tests watch the old ones go). Not the audio thread.
    int getNumBuffersAlive() const;

private:
    void handleUpdate() override;
    void bury (Buffers* buffers);

    Maker make;
    // published: the audio thread's and the views'; ready: made for `wanted`, waiting for a block;
    // retired: swapped out by a block, waiting for the message thread.
    std::atomic<Buffers*> published { nullptr }, ready { nullptr }, retired { nullptr };
    std::atomic<int> wanted { 0 };

    juce::CriticalSection lock; // never taken by the audio thread
    std::vector<std::unique_ptr<Buffers>> buried;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarBufferExchange)
};
