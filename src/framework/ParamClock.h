#pragma once

#include <juce_core/juce_core.h>

// The millisecond counter that stamps parameter changes and times gesture ends.
inline juce::uint32 paramNowMs()
{
    return juce::Time::getMillisecondCounter();
}
