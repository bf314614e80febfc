/*
 * Hands bar-long buffer sets between the audio thread and the message thread through three atomic
 * pointers. A block whose length differs notes it in wanted; handleUpdate makes that set and
 * leaves it in ready. A later acquire moves ready to published and the old set to retired, which
 * the next handleUpdate deletes. prepare skips this exchange and replaces the published set
 * directly.
 */
#include "framework/BarBufferExchange.h"

BarBufferExchange::BarBufferExchange (Maker maker, int initialBarLength) : make (std::move (maker))
{
    published = make (juce::jmax (0, initialBarLength)).release();
}

BarBufferExchange::~BarBufferExchange()
{
    cancelUpdate();
    delete published.exchange (nullptr);
    delete ready.exchange (nullptr);
    delete retired.exchange (nullptr);
}

bool BarBufferExchange::prepare (int barLength, bool remake)
{
    barLength = juce::jmax (0, barLength);
    const juce::ScopedLock sl (lock);
    // Drops any earlier request, so a later handleUpdate makes no set for a length that has
    // passed.
    wanted = 0;

    if (auto* stale = ready.exchange (nullptr))
        bury (stale);

    if (! remake && published.load()->bar.getNumSamples() == barLength)
        return false;

    auto made = make (barLength);
    bury (published.exchange (made.release()));
    return true;
}

BarBufferExchange::Buffers& BarBufferExchange::acquire (int barLength, bool& isNew) noexcept
{
    isNew = false;
    auto* now = published.load();

    if (now->bar.getNumSamples() == barLength)
        return *now;

    // Only this thread takes from ready and fills retired; only the message thread empties retired.
    if (auto* made = ready.load(); made != nullptr && retired.load() == nullptr)
    {
        ready = nullptr;

        if (made->bar.getNumSamples() == barLength)
        {
            // Storing here loses no set, because retired was seen empty above and only this thread
            // fills it.
            retired = now;
            published = made;
            wanted = 0;
            isNew = true;
            requestUpdate();
            return *made;
        }

        // made for a length that has passed
        retired = made;
    }

    wanted = barLength;
    requestUpdate();
    return *now;
}

void BarBufferExchange::handleUpdate()
{
    const juce::ScopedLock sl (lock);

    // Emptying retired first lets acquire take from ready again.
    delete retired.exchange (nullptr);
    buried.clear();

    const auto length = wanted.load();

    if (length > 0 && ready.load() == nullptr && published.load()->bar.getNumSamples() != length)
        ready = make (length).release();
}

void BarBufferExchange::bury (Buffers* buffers)
{
    if (buffers == nullptr)
        return;

    // A view may be about to read it: only the message thread deletes, between paints.
    buried.emplace_back (buffers);

    // prepare already holds the lock here; handleUpdate can take it again because
    // juce::CriticalSection is re-entrant.
    if (juce::MessageManager::existsAndIsCurrentThread())
        handleUpdate();
    else
        requestUpdate();
}

int BarBufferExchange::getNumBuffersAlive() const
{
    const juce::ScopedLock sl (lock);
    return 1 + (ready.load() != nullptr ? 1 : 0) + (retired.load() != nullptr ? 1 : 0) + (int) buried.size();
}
