#pragma once

#include "effects/BuiltInCatalogue.h"
#include "effects/InternalPluginFactory.h"
#include "framework/EngineContext.h"
#include "framework/InternalPlugin.h"
#include "framework/ParameterAutomator.h"
#include "framework/Ranges.h"
#include "fxchain/EffectsHost.h"
#include "fxchain/PluginReferencer.h"
#include "support/AllocationCounter.h"
#include "support/FakePlayHead.h"
#include "support/JuceTest.h"
#include "support/WorkingSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// What every built-in effect must do in a chain slot, as checks that answer why they failed: running a
// loud sine stays bounded, silence stays silence, a block of NaN and infinities does not poison the blocks
// after it, nothing is allocated on the audio thread, states round-trip, and the factory and a slot make
// the same effect.
namespace rivetta::test
{
// One built-in effect in slot 0 of an effects host, prepared at a rate and block size and run block by
// block the way a track's chain runs it, on a transport that plays at 120 BPM; at work, the effect is put
// at its working settings and the transport moves on by every block.
class EffectSlotRig
{
public:
    EffectSlotRig (int effectIdToUse, double rateToUse, int blockToUse, bool atWork = false)
        : effectId (effectIdToUse), rate (rateToUse), block (blockToUse), working (atWork)
    {
        context->deviceSetup.set (rate, block);

        const auto* row = BuiltInCatalogue::find (effectId);
        const auto name = row != nullptr && row->listName != nullptr ? row->listName : getEffectProcessorName (effectId);
        auto* slot = host.getSlot (0);
        slot->setEffect (BuiltInCatalogue::describe (name, effectId), true);
        pumpUntil ([slot] { return ! slot->isRequestPending(); }, 10000);

        host.setPlayHead (&head);
        context->playHead.setBpm (120.0f);
        host.prepareToPlay (rate, block);
        buffer.setSize (2, block);
        midi.ensureSize (1024);

        if (auto* effect = getEffect(); effect != nullptr && working)
            workingSettingsApplied = applyWorkingSettings (*effect);
    }

    InternalPlugin* getEffect() const { return host.getExistingSlot (0)->getNode()->getNativeEffect(); }

    // Runs the next block of the generator (channel, sample index from the start) and answers the output.
    template <typename Generator>
    juce::AudioBuffer<float>& run (Generator&& generate)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, generate (c, position + i));

        midi.clear();
        // a slot effect reads the program's transport, which the main processor moves on before its chains
        if (working)
        {
            context->playHead.advance (block, (float) rate);
            head.set (120.0, context->playHead.getPpqPosition());
        }
        host.processBlock (buffer, midi);
        position += block;
        return buffer;
    }

    int blocksFor (double seconds) const { return juce::jmax (1, (int) std::ceil (seconds * rate / block)); }

    const int effectId;
    const double rate;
    const int block;
    // at its working settings on a moving transport, as the conformance suite runs it
    const bool working;
    std::shared_ptr<EngineContext> context = EngineContext::getShared();
    FakePlayHead head { 120.0, 0.0 };
    EffectsHost host;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    bool workingSettingsApplied = false;
};

// A 997 Hz sine at -6 dBFS, the same on both channels.
inline float conformanceSine (double rate, juce::int64 sample)
{
    return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * (double) sample / rate);
}

inline testing::AssertionResult checkLoudSineStaysBounded (EffectSlotRig& rig)
{
    for (int b = 0; b < rig.blocksFor (2.0); ++b)
    {
        const auto& out = rig.run ([&rig] (int, juce::int64 i) { return conformanceSine (rig.rate, i); });

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < rig.block; ++i)
                if (const auto x = out.getSample (c, i); ! std::isfinite (x) || std::abs (x) > 16.0f)
                    return testing::AssertionFailure() << "sample " << x << " in block " << b << ", channel " << c;
    }

    return testing::AssertionSuccess();
}

// After the sine, a gap of silence (one second and the effect's tail), then two seconds of silence that
// must come out as zero or practically zero, and never as denormals.
inline testing::AssertionResult checkSilenceStaysSilent (EffectSlotRig& rig, double tailSeconds)
{
    const auto silence = [] (int, juce::int64) { return 0.0f; };

    for (int b = 0; b < rig.blocksFor (1.0 + tailSeconds); ++b)
        rig.run (silence);

    for (int b = 0; b < rig.blocksFor (2.0); ++b)
    {
        const auto& out = rig.run (silence);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < rig.block; ++i)
            {
                const auto x = out.getSample (c, i);

                if (std::fpclassify (x) == FP_SUBNORMAL)
                    return testing::AssertionFailure() << "a denormal in block " << b << ", channel " << c;
                if (! (std::abs (x) < 1.0e-30f))
                    return testing::AssertionFailure() << "sample " << x << " in block " << b << " of silence, channel " << c;
            }
    }

    return testing::AssertionSuccess();
}

inline testing::AssertionResult checkRecoversFromNonFiniteInput (EffectSlotRig& rig)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    rig.run ([&] (int c, juce::int64 i) { return i % 3 == 0 ? nan : (c == 0 ? inf : -inf); });

    for (int b = 0; b < 2; ++b)
    {
        const auto& out = rig.run ([&rig] (int, juce::int64 i) { return conformanceSine (rig.rate, i); });

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < rig.block; ++i)
                if (! std::isfinite (out.getSample (c, i)))
                    return testing::AssertionFailure() << "sample " << out.getSample (c, i) << " in block " << b
                                                       << " after the non-finite one, channel " << c;
    }

    return testing::AssertionSuccess();
}

// Blocks that move every parameter through its range (set between blocks, as the message thread would)
// while each parameter's automation oscillator runs: the blocks themselves allocate nothing.
inline testing::AssertionResult checkNoAllocationWhileRunning (EffectSlotRig& rig)
{
    auto* effect = rig.getEffect();

    if (effect == nullptr)
        return testing::AssertionFailure() << "no effect in the slot";

    for (int i = 0; i < effect->getNumParams(); ++i)
        if (auto* param = effect->getParam (i))
            param->getOrCreateAutomator()->setActive (true);

    const auto steps = juce::jmax (16, rig.blocksFor (0.5));
    long allocations = 0;

    // The first round may size what the effect keeps; the second, counted, repeats the same moves. The
    // message thread does not run here, so the change notifications the blocks post pile up in the
    // process's message queue, which grows once for every new record count: the first round leaves it
    // as large as these moves need.
    for (int round = 0; round < 2; ++round)
    {
        for (int b = 0; b < steps; ++b)
        {
            for (int i = 0; i < effect->getNumParams(); ++i)
                if (auto* param = effect->getParam (i))
                    param->setValue ((float) ((b + i) % 17) / 16.0f);

            const AllocationCounter::ScopedCount counter;
            rig.run ([&rig] (int, juce::int64 i) { return conformanceSine (rig.rate, i); });

            if (round == 1)
                allocations += counter.count();
        }
    }

    for (int i = 0; i < effect->getNumParams(); ++i)
        if (auto* param = effect->getParam (i))
            param->getOrCreateAutomator()->setActive (false);

    if (allocations != 0)
        return testing::AssertionFailure() << allocations << " allocations in " << steps << " blocks";

    return testing::AssertionSuccess();
}

inline juce::MemoryBlock stateOf (InternalPlugin& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Gives the state to the processor and waits until the load it starts has ended.
inline bool loadStateInto (InternalPlugin& p, const juce::MemoryBlock& state)
{
    const auto loads = p.hookCalls->loadTree.load();

    if (! p.setStateFromData (state.getData(), (int) state.getSize(), true))
        return false;

    return pumpUntil ([&] { return p.hookCalls->loadTree.load() > loads && ! p.isBusy(); }, 10000);
}

inline std::vector<float> parameterValues (InternalPlugin& p)
{
    std::vector<float> values;
    for (int i = 0; i < p.getNumParams(); ++i)
        values.push_back (p.getParam (i)->getValue());
    return values;
}

// The state moved away from the defaults round-trips through a fresh instance byte for byte; another
// effect's state and damaged bytes leave a fresh instance at its defaults and working.
inline testing::AssertionResult checkStateRoundTrips (int effectId, int otherEffectId)
{
    auto source = createInternalPlugin (effectId);
    auto target = createInternalPlugin (effectId);

    if (source == nullptr || target == nullptr)
        return testing::AssertionFailure() << "the factory made no effect " << effectId;

    for (int i = 0; i < source->getNumParams(); ++i)
        source->getParam (i)->setValue ((float) ((i * 5 + 3) % 11) / 10.0f);

    // a load leaves the preset marked clean, and the state carries that mark: start from a clean one
    source->setDirty (false);
    const auto saved = stateOf (*source);

    if (! loadStateInto (*target, saved))
        return testing::AssertionFailure() << "its own state was refused or never finished loading";

    if (stateOf (*target) != saved)
        return testing::AssertionFailure() << "the state read back differs from the state given";

    auto fresh = createInternalPlugin (effectId);
    const auto defaults = parameterValues (*fresh);

    // another effect's state: its own when it is built, else one written under its processor's name
    juce::MemoryBlock foreign;
    if (auto other = createInternalPlugin (otherEffectId))
    {
        foreign = stateOf (*other);
    }
    else
    {
        juce::ValueTree tree (makeIdentifierText (getEffectProcessorName (otherEffectId)));
        tree.appendChild (juce::ValueTree ("Param0").setProperty ("value", 0.25, nullptr), nullptr);
        juce::MemoryOutputStream out (foreign, false);
        tree.writeToStream (out);
    }

    juce::Random random (effectId);
    std::vector<juce::MemoryBlock> bad { foreign };
    bad.emplace_back (saved.getData(), saved.getSize() / 2);
    for (int k = 0; k < 8; ++k)
    {
        juce::MemoryBlock noise ((size_t) (1 + random.nextInt (512)), false);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        bad.push_back (noise);
    }

    for (const auto& chunk : bad)
    {
        fresh->setStateInformation (chunk.getData(), (int) chunk.getSize());
        pumpUntil ([&] { return ! fresh->isBusy(); }, 2000);

        if (parameterValues (*fresh) != defaults)
            return testing::AssertionFailure() << "a refused state of " << chunk.getSize() << " bytes changed the parameters";
    }

    fresh->setPlayConfigDetails (2, 2, 44100.0, 64);
    fresh->prepareToPlay (44100.0, 64);
    FakePlayHead head (120.0, 0.0);
    fresh->setPlayHead (&head);
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    for (int i = 0; i < 64; ++i)
        block.setSample (0, i, conformanceSine (44100.0, i)), block.setSample (1, i, conformanceSine (44100.0, i));
    fresh->processBlock (block, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            if (! std::isfinite (block.getSample (c, i)))
                return testing::AssertionFailure() << "after refused states the effect no longer runs cleanly";

    return testing::AssertionSuccess();
}

inline testing::AssertionResult checkFactoryAndSlotAgree (EffectSlotRig& rig)
{
    auto made = createInternalPlugin (rig.effectId);
    auto* inSlot = rig.getEffect();

    if (made == nullptr || inSlot == nullptr)
        return testing::AssertionFailure() << "the factory or the slot made no effect";

    if (made->getNumParams() != inSlot->getNumParams())
        return testing::AssertionFailure() << made->getNumParams() << " parameters from the factory, "
                                           << inSlot->getNumParams() << " in the slot";

    for (int i = 0; i < made->getNumParams(); ++i)
    {
        auto* a = made->getParam (i);
        auto* b = inSlot->getParam (i);

        const auto sameRange = [] (const juce::NormalisableRange<float>& x, const juce::NormalisableRange<float>& y) {
            return x.start == y.start && x.end == y.end && x.skew == y.skew && x.interval == y.interval;
        };

        if (a->getName (100) != b->getName (100) || a->getUnits() != b->getUnits()
            || ! sameRange (a->getOuterRange(), b->getOuterRange())
            || ! sameRange (a->getNormalisableRange(), b->getNormalisableRange()))
            return testing::AssertionFailure() << "parameter " << i << " \"" << a->getName (100) << "\" differs";
    }

    return testing::AssertionSuccess();
}
} // namespace rivetta::test
