#pragma once

#include "platform/LinkLauncher.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace rivetta::test
{
// Stands in for the browser while it lives: records every link the launcher is asked to open.
class RecordingLinkLauncher : public LinkLauncher
{
public:
    bool open (const juce::String& link) override
    {
        const juce::ScopedLock sl (lock);
        opened.add (link);
        return true;
    }

    juce::StringArray getOpened() const
    {
        const juce::ScopedLock sl (lock);
        return opened;
    }

private:
    juce::CriticalSection lock;
    juce::StringArray opened;
};

struct ScopedRecordingLauncher
{
    ScopedRecordingLauncher() { LinkLauncher::setCurrent (launcher); }
    ~ScopedRecordingLauncher() { LinkLauncher::setCurrent (nullptr); }

    juce::StringArray getOpened() const { return launcher->getOpened(); }

    std::shared_ptr<RecordingLinkLauncher> launcher = std::make_shared<RecordingLinkLauncher>();
};
} // namespace rivetta::test
