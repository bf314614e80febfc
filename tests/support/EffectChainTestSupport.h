#pragma once

#include "effects/BuiltInCatalogue.h"
#include "framework/EngineContext.h"
#include "effects/InternalPluginFactory.h"
#include "support/ProcessorTestSupport.h"
#include "fxchain/EffectsHost.h"
#include "fxchain/PluginEffect.h"
#include "fxchain/PluginReferencer.h"

#if RIVETTA_TESTS_WITH_SCREENS
#include "ui/chain/PluginWindow.h"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace rivetta::test
{
// A small built-in effect whose block output is exact: y = x + 0.1, y = 2x, or y = x. It counts its
// blocks, keeps three parameters in its state bytes and notes which of its windows were open when it
// went.
class ChainTestEffect : public TestProcessor
{
public:
    enum Op
    {
        addTenth,
        timesTwo,
        passThrough
    };

    static constexpr int addId = 3, doubleId = 6, plainId = 1;

    ChainTestEffect (int id, Op opToUse, const juce::String& nameToUse, bool ownEditor)
        : TestProcessor (3, nameToUse), op (opToUse), withEditor (ownEditor)
    {
        effectId = id;
        ++constructed()[id];
    }

    ~ChainTestEffect() override
    {
#if RIVETTA_TESTS_WITH_SCREENS
        windowsOpenAtDeletion() += PluginWindow::getNumWindowsFor (this);
#endif
    }

    using InternalPlugin::processBlock;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++blocks;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* d = buffer.getWritePointer (c);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                d[i] = op == addTenth ? d[i] + 0.1f : (op == timesTwo ? 2.0f * d[i] : d[i]);
        }
    }

    bool hasEditor() const override { return withEditor; }

    void getStateInformation (juce::MemoryBlock& data) override
    {
        if (fixedState.getSize() > 0)
        {
            data = fixedState;
            return;
        }

        juce::MemoryOutputStream out (data, false);

        for (int i = 0; i < getNumParams(); ++i)
            out.writeFloat (getParam (i)->getValueInUnits());
    }

    void setStateInformation (const void* data, int size) override
    {
        lastStateSet = juce::MemoryBlock (data, (size_t) size);

        if (size != 4 * getNumParams())
            return;

        juce::MemoryInputStream in (data, (size_t) size, false);

        for (int i = 0; i < getNumParams(); ++i)
            getParam (i)->setValueInUnits (in.readFloat());
    }

    static std::map<int, int>& constructed()
    {
        static std::map<int, int> counts;
        return counts;
    }

    static int& windowsOpenAtDeletion()
    {
        static int count = 0;
        return count;
    }

    const Op op;
    const bool withEditor;
    std::atomic<int> blocks { 0 };
    juce::MemoryBlock fixedState, lastStateSet;
};

// Registers the test effects (before any effect is made in the process, so that they win their ids)
// and gives each a "Native" entry in the shared known-plug-in list.
inline void registerChainTestEffects (EngineContext& shared)
{
    struct Entry
    {
        int id;
        ChainTestEffect::Op op;
        const char* name;
        bool editor;
    };

    for (const auto& e : { Entry { ChainTestEffect::addId, ChainTestEffect::addTenth, "Add Tenth", true },
                           Entry { ChainTestEffect::doubleId, ChainTestEffect::timesTwo, "Times Two", true },
                           Entry { ChainTestEffect::plainId, ChainTestEffect::passThrough, "Plain", false } })
    {
        registerInternalPluginType (e.id, [e] { return std::make_unique<ChainTestEffect> (e.id, e.op, e.name, e.editor); });

        shared.knownPluginList.addType (describeBuiltInEffect (e.name, e.id));
    }
}

// The shared list's "Native" description of an effect id.
inline juce::PluginDescription describeEffect (int id)
{
    for (const auto& type : EngineContext::getShared()->knownPluginList.getTypes())
        if (type.uniqueId == id && type.category == "Native")
            return type;

    return {};
}

inline ChainTestEffect* testEffectIn (EffectsHost& host, int slot)
{
    return dynamic_cast<ChainTestEffect*> (host.getPluginInSlot (slot));
}

inline juce::AudioBuffer<float> sineBlock (int numSamples, int startSample, double rate = 44100.0, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (startSample + i) / rate));

    return b;
}

class EffectChainTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        shared = EngineContext::getShared();
        registerChainTestEffects (*shared);
    }

    // Puts an effect into a slot and waits for the request to be applied.
    bool putEffect (EffectsHost& host, int slot, int id)
    {
        host.getSlot (slot)->setEffect (describeEffect (id), false);
        return pumpUntil ([&] { return ! host.getSlot (slot)->isRequestPending(); }) && host.getPluginInSlot (slot) != nullptr;
    }

    std::shared_ptr<EngineContext> shared;
};
} // namespace rivetta::test
