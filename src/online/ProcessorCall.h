#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class InternalPlugin;

namespace rivetta
{
// Runs fn with the processor on the message thread while the calling worker waits, looking at its exit
// flag every pollMs. False when it could not run: the processor has gone, the worker was asked to exit
// or the message loop is gone. On the message thread itself it runs at once.
bool callWithProcessor (juce::Thread& worker, const juce::WeakReference<InternalPlugin>& target,
                        std::function<void (InternalPlugin&)> fn, int pollMs);
} // namespace rivetta
