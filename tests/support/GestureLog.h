/*
 * Listens to a fixed set of parameters from construction to destruction, so they must outlive the
 * log.
 */
#pragma once

#include "framework/MidiParam.h"

#include <initializer_list>
#include <vector>

namespace rivetta::test
{
// Records the gesture starts and ends of parameters, in order, as "+name" and "-name".
struct GestureLog : public juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (std::initializer_list<MidiParam*> params) : watched (params)
    {
        for (auto* p : watched)
            p->addListener (this);
    }
    ~GestureLog() override
    {
        for (auto* p : watched)
            p->removeListener (this);
    }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override
    {
        // The callback brings only an index, so names are found by matching it; watched parameters
        // that share an index would each add an entry.
        for (auto* p : watched)
            if (p->getParameterIndex() == index)
                events.add ((starting ? "+" : "-") + p->getName (100));
    }

    std::vector<MidiParam*> watched;
    juce::StringArray events;
};
} // namespace rivetta::test
