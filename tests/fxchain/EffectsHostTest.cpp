#include "fxchain/EffectsHost.h"
#include "fxchain/EffectsReferencer.h"
#include "fxchain/PluginWindow.h"

#include "framework/InternalPluginFactory.h"
#include "framework/ProcessorTestSupport.h"
#include "ui/toolkit/MidiMapEntry.h"

#include <gtest/gtest.h>

using namespace rivetta::test;

namespace
{
class Doubler : public TestProcessor
{
public:
    Doubler() : TestProcessor (3, "Doubler")
    {
        effectId = 40;
        onProcess = [] (juce::AudioBuffer<float>& b, juce::MidiBuffer&) { b.applyGain (2.0f); };
    }
};
} // namespace

class EffectsHostTest : public ProcessorTest
{
};

TEST_F (EffectsHostTest, NewHostHasOneEmptySlotAndARunningName)
{
    EffectsHost a, b;
    EXPECT_EQ (a.getNumSlots(), 1);
    EXPECT_EQ (a.getPluginInSlot (0), nullptr);
    EXPECT_EQ (a.getPluginInSlot (5), nullptr);
    EXPECT_EQ (a.getPluginInSlot (-1), nullptr);
    EXPECT_TRUE (a.getName().startsWith ("Effect Host "));
    EXPECT_NE (a.getName(), b.getName());
    EXPECT_EQ (a.getNumParams(), 0); // FX Mix and FX Enable are members, not list entries

    a.addSlot();
    EXPECT_EQ (a.getNumSlots(), 2);
}

TEST_F (EffectsHostTest, AddPluginFillsTheFirstEmptySlotAndGrowsWhenFull)
{
    registerInternalPluginType (40, [] { return std::make_unique<Doubler>(); });

    EffectsHost host;
    host.addSlot();
    auto describe = [] {
        auto d = std::make_unique<juce::PluginDescription>();
        d->pluginFormatName = "custom";
        d->uniqueId = 40;
        return d;
    };

    host.addPlugin (describe());
    host.addPlugin (describe());
    EXPECT_EQ (host.getNumSlots(), 2);
    host.addPlugin (describe());
    EXPECT_EQ (host.getNumSlots(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE (host.getPluginInSlot (i), nullptr) << i;

    // an id the factory does not make leaves the slot empty
    host.addSlot();
    auto unknown = describe();
    unknown->uniqueId = 7;
    host.addPlugin (std::move (unknown));
    EXPECT_EQ (host.getPluginInSlot (3), nullptr);
}

TEST_F (EffectsHostTest, CompositeParameterIdsReachTheEffectInASlot)
{
    EffectsHost host;
    host.addSlot();
    auto effect = std::make_unique<Doubler>();
    effect->getParam (2)->setDisplayName ("A Long Parameter Name");
    auto* effectParam = effect->getParam (2);
    host.getSlot (1)->setProcessor (std::move (effect));

    EXPECT_EQ (host.getParam (2000 + 50 * 1 + 2), effectParam);
    EXPECT_EQ (host.getParamName (2000 + 50 * 1 + 2), "A Long Par");
    EXPECT_EQ (host.getParam (2000 + 50 * 0 + 2), nullptr);
    EXPECT_EQ (host.getParamName (2000 + 50 * 0 + 1), "hmmm");
    EXPECT_EQ (host.getParamName (2000 + 50 * 7), "hmmm");
    EXPECT_EQ (host.getParam (2000 + 50 * 1 + 40), nullptr);
}

TEST_F (EffectsHostTest, ProcessBlockRunsTheSlotsAndCrossfadesWithTheDryInput)
{
    EffectsHost host;
    host.addSlot();
    host.getSlot (0)->setProcessor (std::make_unique<Doubler>());
    host.getSlot (1)->setProcessor (std::make_unique<Doubler>());
    host.setPlayHead (&hostHead);
    host.prepareToPlay (44100.0, 512);
    for (int i = 0; i < 2; ++i)
        dynamic_cast<InternalPlugin*> (host.getPluginInSlot (i))->finishConstruction();

    auto run = [&host] {
        auto b = constantBuffer (0.25f, 512);
        juce::MidiBuffer midi;
        host.processBlock (b, midi);
        return b;
    };

    for (int i = 0; i < 6; ++i) // past the 50 ms mix ramp from dry
        run();
    EXPECT_NEAR (run().getSample (0, 100), 1.0f, 1e-5f); // two doublers in series

    host.enableParam.setValueInUnits (0.0f);
    for (int i = 0; i < 6; ++i) // past the 50 ms mix ramp
        run();
    EXPECT_NEAR (run().getSample (1, 300), 0.25f, 1e-5f);
}

TEST_F (EffectsHostTest, ReferencerNamesItsHostAndForgetsADeletedOne)
{
    EffectsReferencer::Ptr ref (new EffectsReferencer());
    EXPECT_EQ (ref->getName(), "none");
    EXPECT_EQ (ref->getDisplayName().toString(), "dynamic item");

    auto host = std::make_unique<EffectsHost>();
    host->setTitle ("Track 1 FX");
    ref->setHost (host.get());
    EXPECT_EQ (ref->getName(), "Track 1 FX");
    EXPECT_EQ (ref->getHost(), host.get());

    EffectsHost other;
    ref->setFixedHost (true);
    ref->setHost (&other);
    EXPECT_EQ (ref->getHost(), host.get());

    host.reset();
    EXPECT_EQ (ref->getHost(), nullptr);
    EXPECT_EQ (ref->getName(), "none");
}

TEST_F (EffectsHostTest, PluginWindowsAreListedWhileOpen)
{
    auto* a = new PluginWindow ("a");
    new PluginWindow ("b");
    EXPECT_EQ (PluginWindow::getNumOpenWindows(), 2);
    delete a;
    EXPECT_EQ (PluginWindow::getNumOpenWindows(), 1);
    PluginWindow::deleteAllWindows();
    EXPECT_EQ (PluginWindow::getNumOpenWindows(), 0);
}

TEST_F (EffectsHostTest, AThreadAskedToStopAddsNoSlot)
{
    EffectsHost host;

    struct Adder : public juce::Thread
    {
        explicit Adder (EffectsHost& h) : juce::Thread ("Slot Adder"), target (h) {}
        void run() override
        {
            signalThreadShouldExit(); // as a loader being stopped would be
            target.addSlot();
        }
        EffectsHost& target;
    } adder (host);

    adder.startThread();
    ASSERT_TRUE (pumpUntil ([&] { return ! adder.isThreadRunning(); }));
    EXPECT_EQ (host.getNumSlots(), 1);
}

TEST_F (EffectsHostTest, MidiLearnReachesHostAndSlotParameters)
{
    EffectsHost host;
    auto* owned = host.addParam (new MidiParam ("Track Volume", juce::NormalisableRange<float> (0.0f, 1.0f)));
    auto* exposed = host.getSlot (0)->addParam (new MidiParam ("Exposed", juce::NormalisableRange<float> (0.0f, 1.0f)));

    const auto cc = [] (int number, int value) { return juce::MidiMessage::controllerEvent (1, number, value); };
    host.enableParam.addMapEntry (MidiMapEntry (cc (20, 127), {}));
    host.enableParam.setLearnButtonMode (1);
    owned->addMapEntry (MidiMapEntry (cc (21, 0), {}));
    exposed->addMapEntry (MidiMapEntry (cc (22, 0), {}));

    juce::MidiBuffer midi, out;
    midi.addEvent (cc (20, 127), 0);
    midi.addEvent (cc (21, 127), 1);
    midi.addEvent (cc (22, 127), 2);
    host.processMidiLearn (midi, out);

    EXPECT_EQ (host.enableParam.getValueInUnits(), 0.0f); // toggled off
    EXPECT_EQ (owned->getValueInUnits(), 1.0f);
    EXPECT_EQ (exposed->getValueInUnits(), 1.0f);
    EXPECT_TRUE (out.isEmpty());
}

TEST_F (EffectsHostTest, ReferencerMirrorsTheHostsParameterList)
{
    EffectsHost host;
    auto* volume = host.addParam (new MidiParam ("Track Volume", juce::NormalisableRange<float> (0.0f, 1.0f)));
    EffectsReferencer::Ptr ref (new EffectsReferencer());
    ref->setHost (&host);

    ASSERT_GE (ref->getNumParams(), 1);
    EXPECT_EQ (ref->getParam (0)->getValueObject(), volume->getValueObject());
    volume->setValueInUnits (0.3f);
    EXPECT_FLOAT_EQ (ref->getParam (0)->getValueInUnits(), 0.3f);
}
