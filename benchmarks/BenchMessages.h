#pragma once

#include "looper/PostedCallDispatcher.h"

#include <juce_events/juce_events.h>

// Lets the message thread deliver what a benchmark's set-up posted.
inline void deliverMessages()
{
    PostedCallDispatcher::getInstance().drain();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    PostedCallDispatcher::getInstance().drain();
}
