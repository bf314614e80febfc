/*
 * Exercises the plugin base class through small TestProcessor instances, each built fresh inside
 * its test. Checks of fixed answers read the result straight away. Where the effect arrives
 * through the message loop, as with dirty notices, turning Live on and loading settings, the test
 * pumps messages first and then looks. Parameters have to be registered with finishConstruction
 * before the tests drive them as host parameters. The later tests attach an effects host or
 * another chain and follow how it feeds back into parameter names, and the last one checks preset
 * trees.
 */
#include "support/ChangeCounter.h"
#include "support/CountingChain.h"
#include "support/ProcessorTestSupport.h"

#include "fxchain/EffectsHost.h"

#include <gtest/gtest.h>

using namespace rivetta::test;

namespace
{
// Builds a layout with exactly one input bus and one output bus, so a refusal can come from the
// channel sets alone and not from a missing or extra bus.
juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

class InternalPluginTest : public ProcessorTest
{
};

TEST_F (InternalPluginTest, BaseAnswers)
{
    struct Bare : public TestProcessor
    {
        // Goes past the name TestProcessor reports and asks the base directly, so the check below
        // sees the base's own answer.
        const juce::String getName() const override { return InternalPlugin::getName(); }
    } p;

    EXPECT_EQ (p.getName(), "Plugin");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Both calls must have no effect: program 3 does not exist, and the new name "X" for program 0
    // must not show up below.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "X");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getInputChannelName (0), "1");
    EXPECT_EQ (p.getOutputChannelName (1), "2");
    EXPECT_EQ (p.getTailLengthSeconds(), 1.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.effectId, -1);

    using Set = juce::AudioChannelSet;
    // Matching input and output is not enough. Mono and stereo pairs pass, while stereo to mono,
    // disabled buses and a matched three-channel pair are refused.
    EXPECT_TRUE (p.isBusesLayoutSupported (layoutOf (Set::mono(), Set::mono())));
    EXPECT_TRUE (p.isBusesLayoutSupported (layoutOf (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutOf (Set::stereo(), Set::mono())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutOf (Set::disabled(), Set::disabled())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutOf (Set::createLCR(), Set::createLCR())));

    // The state name becomes an Identifier, so characters unfit for one are dropped: the spaces
    // and parentheses of "Gate 2 (Hi)_x" vanish, while digits and the underscore stay, giving
    // "Gate2Hi_x".
    TestProcessor glitch (0, "Glitch Machine");
    EXPECT_EQ (glitch.getStateName(), juce::Identifier ("GlitchMachine"));
    TestProcessor odd (0, "Gate 2 (Hi)_x");
    EXPECT_EQ (odd.getStateName(), juce::Identifier ("Gate2Hi_x"));
}

TEST_F (InternalPluginTest, DescribesItselfAsACustomNativePlugin)
{
    TestProcessor p (0, "EchoThief");
    // Replaces the default of -1, so the uniqueId check proves that the description follows this
    // field.
    p.effectId = 36;
    juce::PluginDescription d;
    p.fillInPluginDescription (d);
    EXPECT_EQ (d.name, "EchoThief");
    EXPECT_EQ (d.descriptiveName, "EchoThief");
    EXPECT_EQ (d.fileOrIdentifier, "EchoThief");
    EXPECT_EQ (d.uniqueId, 36);
    EXPECT_EQ (d.pluginFormatName, "custom");
    EXPECT_EQ (d.manufacturerName, "Quillmarsh Software");
    EXPECT_EQ (d.category, "Native");
    EXPECT_EQ (d.version, "8.2.8");
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_FALSE (d.isInstrument);

    // The false argument gives a processor without inputs, which is then described as an
    // instrument. The same description object is filled again, so values left from the first call
    // must be overwritten.
    TestProcessor generator (0, "LFO", false);
    generator.fillInPluginDescription (d);
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);

    // The AudioProcessor constructor picks this type up, so it has to be set before the object is
    // built and put back right after, or later processors would count as standalone too. A
    // standalone processor is described as an instrument as well.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    TestProcessor standalone (0);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    standalone.fillInPluginDescription (d);
    EXPECT_TRUE (d.isInstrument);
}

TEST_F (InternalPluginTest, FinishConstructionRegistersEachParameterOnceInOrder)
{
    TestProcessor p (3);
    p.finishConstruction();
    // The repeated call must skip what is already registered, otherwise the list would hold six
    // entries instead of three.
    p.finishConstruction();
    ASSERT_EQ (p.getParameters().size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (p.getParameters()[i], p.getParam (i));
        EXPECT_EQ (p.getParam (i)->getParameterIndex(), i);
    }

    // A parameter declared after registration is picked up by the next call. It goes to the end at
    // index 3, so the indices 0 to 2 keep their meaning.
    p.declareParam ("Late");
    p.finishConstruction();
    ASSERT_EQ (p.getParameters().size(), 4);
    EXPECT_EQ (p.getParameters()[3]->getName (20), "Late");

    // the four stage parameters are not the host's
    for (auto* stage : { &p.enabledParam, &p.gainParam, &p.mixParam, &p.liveParam })
        EXPECT_EQ (stage->getParameterIndex(), -1);
}

TEST_F (InternalPluginTest, StageParametersStartAsDeclared)
{
    TestProcessor p;
    EXPECT_EQ (p.enabledParam.getName (20), "Enabled");
    EXPECT_EQ (p.enabledParam.getIdentifier(), juce::Identifier ("intPlugEnabled"));
    EXPECT_EQ (p.enabledParam.getValueInUnits(), 1.0f);
    EXPECT_EQ (p.enabledParam.getSaveMode(), 1);
    EXPECT_EQ (p.gainParam.getValueInUnits(), 1.0f);
    EXPECT_EQ (p.gainParam.getUnits(), "dB");
    // The same setting in two scales: normalised 1.0 is 100 in units, so mix starts at the top of
    // its range.
    EXPECT_EQ (p.mixParam.getNormalisedValue(), 1.0f);
    EXPECT_EQ (p.mixParam.getValueInUnits(), 100.0f);
    EXPECT_EQ (p.liveParam.getName (20), "Live");
    EXPECT_EQ (p.liveParam.getIdentifier(), juce::Identifier ("live"));
    EXPECT_EQ (p.liveParam.getValueInUnits(), 0.0f);
}

TEST_F (InternalPluginTest, DirtyTracking)
{
    TestProcessor p (2);
    p.finishConstruction();
    // A new processor counts as dirty, which is why the test clears the flag before it checks what
    // sets it.
    EXPECT_TRUE (p.isPresetDirty());

    ChangeCounter changes;
    p.addChangeListener (&changes);
    p.setDirty (false);
    pumpMessages (20);
    EXPECT_FALSE (p.isPresetDirty());
    // Clearing the flag may itself notify listeners. Resetting after the pump keeps such a message
    // out of the count checked at the end.
    changes.count = 0;

    // A change to a meta parameter must not mark the preset as dirty.
    p.getParam (1)->setMeta (true);
    p.getParam (1)->setValueNotifyingHost (0.7f);
    pumpMessages (30);
    EXPECT_FALSE (p.isPresetDirty());

    p.forceSaving = true;
    p.getParam (0)->setValueNotifyingHost (0.2f);
    // The pump runs while forceSaving is still set, so handling that is put off to the message
    // loop also falls inside the suppressed period.
    pumpMessages (30);
    EXPECT_FALSE (p.isPresetDirty());
    p.forceSaving = false;

    // Two changes without a pump between them must reach the listener as one notification, hence
    // the expected count of 1.
    p.getParam (0)->setValueNotifyingHost (0.4f);
    p.getParam (0)->setValueNotifyingHost (0.6f);
    pumpMessages (30);
    EXPECT_TRUE (p.isPresetDirty());
    EXPECT_TRUE ((bool) p.stateTree.getProperty ("dirty"));
    EXPECT_EQ (changes.count, 1);
    p.removeChangeListener (&changes);
}

TEST_F (InternalPluginTest, LiveModeEngagesEnabledWhileAControlIsTouched)
{
    TestProcessor p (2);
    p.finishConstruction();
    EXPECT_EQ ((juce::uint32) p.enabledParam.getValueObject()->getDisplayStyle(), 0x80FFD700u);

    // Live off: gestures leave Enabled alone
    p.enabledParam.setValueInUnits (0.0f);
    p.getParam (0)->beginChangeGesture();
    EXPECT_EQ (p.enabledParam.getValueInUnits(), 0.0f);
    p.getParam (0)->endChangeGesture();

    p.liveParam.setValueInUnits (1.0f);
    // Switching Live on through its parameter takes effect by way of the message loop, so the
    // gestures below have to wait until Enabled is in mode 2.
    ASSERT_TRUE (pumpUntil ([&] { return p.enabledParam.getLearnButtonMode() == 2; }, 2000));
    EXPECT_EQ ((juce::uint32) p.enabledParam.getValueObject()->getDisplayStyle(), 0xFFADD8E6u);

    // Overlapping gestures act like a count: opening 0 and then 1 makes two, closing 0 leaves one
    // and Enabled stays at 1, closing 1 leaves none and Enabled drops to 0.
    p.getParam (0)->beginChangeGesture();
    EXPECT_EQ (p.enabledParam.getValueInUnits(), 1.0f);
    p.getParam (1)->beginChangeGesture();
    p.getParam (0)->endChangeGesture();
    EXPECT_EQ (p.enabledParam.getValueInUnits(), 1.0f); // one gesture still open
    p.getParam (1)->endChangeGesture();
    EXPECT_EQ (p.enabledParam.getValueInUnits(), 0.0f);

    // Live is switched off in the middle of a gesture. The gesture's end must then not pull
    // Enabled down, as it would have done with Live on.
    p.getParam (0)->beginChangeGesture();
    p.setLive (false);
    EXPECT_EQ (p.enabledParam.getLearnButtonMode(), 1);
    // Differs from the starting style 0x80FFD700 in the top byte, so leaving Live does not restore
    // the style seen at construction.
    EXPECT_EQ ((juce::uint32) p.enabledParam.getValueObject()->getDisplayStyle(), 0xFFFFD700u);
    EXPECT_EQ (p.enabledParam.getValueInUnits(), 1.0f); // turning Live off leaves Enabled as it is
    p.getParam (0)->endChangeGesture();
    EXPECT_EQ (p.enabledParam.getValueInUnits(), 1.0f);
}

TEST_F (InternalPluginTest, ParameterNamesCarryTheSlotsThatExposeThem)
{
    TestProcessor p (2);
    p.finishConstruction();
    EXPECT_EQ (p.getParameterName (0), "Param 0"); // no effects host

    p.createEffectsHost();
    auto* host = p.getEffectsHost();
    ASSERT_EQ (host->getNumSlots(), 4);
    host->getSlot (0)->setProcessor (std::make_unique<TestProcessor> (0, "A"));
    host->getSlot (2)->setProcessor (std::make_unique<TestProcessor> (0, "B"));
    // Parameter 0 is exposed through slots 0 and 2, parameter 1 through slot 1.
    host->getSlot (0)->addParam (new MidiParam ("", *p.getParam (0)));
    host->getSlot (2)->addParam (new MidiParam ("", *p.getParam (0)));
    host->getSlot (1)->addParam (new MidiParam ("", *p.getParam (1))); // slot 1 holds no processor

    // Later slots stand in front: slot 0 gives "(A) Param 0", and slot 2 then puts "(B)" before
    // it. Slot 1 has no processor to name, so parameter 1 stays bare.
    EXPECT_EQ (p.getParameterName (0), "(B) (A) Param 0");
    EXPECT_EQ (p.getParameterName (1), "Param 1");
}

TEST_F (InternalPluginTest, EffectsHostOfTheMainInstanceAndOnDemand)
{
    TestProcessor main;
    main.createEffectsHost();
    EXPECT_TRUE (main.isMainInstance);
    EXPECT_EQ (main.getEffectsHost()->getName(), "FXHost");
    EXPECT_EQ (main.getEffectsHost()->getTitle(), "Effects Host");
    EXPECT_EQ (main.getEffectsHost()->getNumSlots(), 4);
    // Waits for the job to end as well as for the hook call, since the count can reach 1 while the
    // load is still at work on the tree.
    ASSERT_TRUE (pumpUntil ([&] { return main.hookCalls->loadSettings.load() == 1 && ! main.isBusy(); }));
    // the load replaced the marked tree with the file's (here a fresh one)
    EXPECT_FALSE (main.settingsTree.hasProperty ("loaded"));
    EXPECT_EQ (main.settingsTree["pluginName"].toString(), main.getName());

    TestProcessor other;
    // Has to be asked before getEffectsHost, because that call creates a missing host. A host made
    // this way does not turn its plugin into the main instance and loads no settings.
    EXPECT_FALSE (other.hasEffectsHost());
    auto* host = other.getEffectsHost();
    ASSERT_NE (host, nullptr);
    EXPECT_FALSE (other.isMainInstance);
    EXPECT_EQ (host->getTitle(), "");
    EXPECT_TRUE (host->getName().startsWith ("Effect Host "));
    EXPECT_EQ (other.hookCalls->loadSettings.load(), 0);
}

// A subclass may hand the base a chain of its own: the base reaches it only as a chain, and it is no
// effects host.
TEST_F (InternalPluginTest, AChainOfAnotherKindIsReachedAsAChainAndIsNoEffectsHost)
{
    TestProcessor p (1);
    p.finishConstruction();
    auto owned = std::make_unique<CountingChain>();
    // Ownership moves to the plugin on the next line, so this plain pointer is kept for the
    // comparisons and stays usable while p holds the chain.
    auto* chain = owned.get();
    p.setEffectChain (std::move (owned));

    EXPECT_EQ (p.getEffectChain(), chain);
    // With a chain already in place, the getter returns null instead of creating a host on demand.
    EXPECT_EQ (p.getEffectsHost(), nullptr);
    EXPECT_TRUE (p.addEffectFromDescription (std::make_unique<juce::PluginDescription>()));
    EXPECT_EQ (chain->pluginsOffered, 1);
    EXPECT_EQ (p.getParameterName (0), "(Counted) Param 0");
}

TEST_F (InternalPluginTest, PresetTreesFollowTheCurrentPresetsLetterCase)
{
    TestProcessor p;
    // This is the current preset's name. Asking for "warm pad" matches it regardless of case, and
    // the new tree takes the spelling "Warm Pad".
    p.metaTree.setProperty ("name", "Warm Pad", nullptr);
    auto a = p.getOrCreatePresetTree ("warm pad");
    EXPECT_EQ (a.getProperty ("name").toString(), "Warm Pad");
    // ValueTree equality compares the underlying node, not its contents, so this proves that the
    // second lookup found the first tree and made no twin.
    EXPECT_EQ (p.getOrCreatePresetTree ("Warm Pad"), a);
    EXPECT_EQ (p.presetsTree.getNumChildren(), 1);
    EXPECT_TRUE (p.getPresetAssetTree ("Warm Pad").hasType ("asset"));
    // The handle a refers to the same node, so it sees the asset child that was added through the
    // lookup by name.
    EXPECT_EQ (a.getNumChildren(), 1);
    EXPECT_TRUE (p.getAssetTree().hasType ("asset"));
    EXPECT_EQ (p.metaTree.getNumChildren(), 1);
}
