#pragma once

#include "platform/Clock.h"

// The millisecond counter that stamps parameter changes and times gesture ends.
inline juce::uint32 paramNowMs()
{
    return Clock::getMillisecondCounter();
}
