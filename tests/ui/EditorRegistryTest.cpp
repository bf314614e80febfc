/*
 * Checks how a processor gets its component on screen: the shared registry is asked by effect id,
 * and the result is wrapped in an editor frame. The first test covers built-in processors and ids
 * that fall back to the generic editor, the second adds an entry and then uninstalls the registry,
 * and the last asks for a track's panels with matching and foreign chains. The registry is a
 * single instance shared by these tests, so one that uninstalls it has to install it again.
 */
#include "effects/motion/lfo/WaveGenProcessor.h"
#include "effects/tone/gain/GainProcessor.h"
#include "effects/InternalPluginFactory.h"
#include "looper/RivettaProcessor.h"
#include "ui/EditorRegistry.h"
#include "ui/editor/AP_Editor.h"
#include "ui/editor/Rivetta_Editor.h"
#include "ui/effect_editors/gain/GainUI.h"
#include "ui/effect_editors/lfo/LFOUI.h"
#include "ui/effect_editors/GenericEffectUI.h"

#include "support/CountingChain.h"
#include "support/ProcessorTestSupport.h"
#include "support/SamplePlayerTestSupport.h"

using namespace rivetta::test;

namespace
{
// A processor that leaves its component to the registry, as every processor of the program does.
struct RegistryProcessor : public TestProcessor
{
    // Sets the inherited effectId, the key a registration is found by, so one class can stand for
    // whichever id a test needs.
    explicit RegistryProcessor (int id) : TestProcessor (3) { effectId = id; }
    // Calls the InternalPlugin version by name, which bypasses whatever TestProcessor does in
    // between.
    juce::Component* createUI() override { return InternalPlugin::createUI(); }
};

template <typename Wanted>
bool editorShows (InternalPlugin& processor)
{
    // The editor is owned here and deleted on return, so only a bool leaves the function, never a
    // pointer into the frame.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* frame = dynamic_cast<AP_Editor*> (editor.get());
    return frame != nullptr && dynamic_cast<Wanted*> (frame->getContent()) != nullptr;
}
} // namespace

class EditorRegistryTest : public ProcessorTest
{
};

TEST_F (EditorRegistryTest, EachProcessorGetsItsRegisteredEditorInTheFrame)
{
    // The rest depends on the registry being the installed view link, so a mismatch ends the test
    // at once.
    ASSERT_EQ (ViewLink::get(), &EditorRegistry::getInstance());

    auto gain = createInternalPlugin (GainProcessor::id);
    ASSERT_NE (gain, nullptr);
    EXPECT_TRUE (editorShows<GainUI> (*gain));

    WaveGenProcessor lfo;
    EXPECT_TRUE (EditorRegistry::getInstance().hasUIFor (lfo));
    std::unique_ptr<juce::Component> lfoUI (lfo.createUI());
    EXPECT_NE (dynamic_cast<LFOUI*> (lfoUI.get()), nullptr);
    EXPECT_TRUE (editorShows<LFOUI> (lfo));

    for (const int id : { -1, 901, 902 })
    {
        RegistryProcessor unregistered (id);
        EXPECT_TRUE (editorShows<GenericEffectUI> (unregistered)) << id;
    }

    RivettaProcessor looper;
    std::unique_ptr<juce::AudioProcessorEditor> editor (looper.createEditor());
    auto* frame = dynamic_cast<AP_Editor*> (editor.get());
    ASSERT_NE (frame, nullptr);
    EXPECT_NE (dynamic_cast<Rivetta_Editor*> (frame->getContent()), nullptr);
    EXPECT_EQ (frame->getLayout().getTopBarComponents().size(), 5);
}

TEST_F (EditorRegistryTest, ARegistrationReplacesTheEditorAndAnUninstalledRegistryLeavesNone)
{
    auto& registry = EditorRegistry::getInstance();
    registry.registerUI (903, [] (InternalPlugin&) { return new juce::Label ("registered"); });

    RegistryProcessor p (903);
    std::unique_ptr<juce::Component> ui (p.createUI());
    // A label's name is its first constructor argument, so this shows that the factory for 903
    // made the component and not the generic fallback.
    EXPECT_EQ (ui->getName(), "registered");

    registry.uninstall();
    EXPECT_EQ (std::unique_ptr<juce::Component> (p.createUI()), nullptr);
    // Without a component there is no frame either: createEditor gives null rather than an empty
    // editor.
    EXPECT_EQ (std::unique_ptr<juce::AudioProcessorEditor> (p.createEditor()), nullptr);
    // Later tests in the same process need the registry. The checks above are EXPECT macros, which
    // do not return early, so this line is reached even when one fails.
    registry.install();
}

class EditorRegistryPanelsTest : public TrackTest
{
};

// A track's panels are made for the track's own chain only; a chain of another kind, or one that is
// not a track's, gets none but the panels that need no chain.
TEST_F (EditorRegistryPanelsTest, PanelsAreMadeForATracksOwnChainOnly)
{
    auto& registry = EditorRegistry::getInstance();
    CountingChain foreign;
    TestProcessor other;
    EffectChain& own = track->getSampleHost();

    for (const auto& name : track->getSampleHost().getControlNames())
    {
        SCOPED_TRACE (name);
        // For "Automation" all three calls must give a panel; for the other names only the first
        // may.
        const bool needsNoChain = name == "Automation";
        std::unique_ptr<juce::Component> forOwn (registry.createPanel (name, *track, own));
        std::unique_ptr<juce::Component> forForeign (registry.createPanel (name, *track, foreign));
        std::unique_ptr<juce::Component> forOther (registry.createPanel (name, other, *other.getEffectChain()));
        EXPECT_NE (forOwn, nullptr);
        EXPECT_EQ (forForeign != nullptr, needsNoChain);
        EXPECT_EQ (forOther != nullptr, needsNoChain);
    }

    const auto countDefaultPanels = [&] (InternalPlugin& owner, EffectChain& chain) {
        // The owning array deletes the panels when the lambda returns, so only their number gets
        // out.
        juce::OwnedArray<juce::Component> panels;
        panels.addArray (registry.createDefaultPanels (owner, chain));
        return panels.size();
    };

    // Three panels plus one for each slot: a host with 4 slots would have to give 7.
    EXPECT_EQ (countDefaultPanels (*track, own), 3 + track->getSampleHost().getNumSlots());
    EXPECT_EQ (countDefaultPanels (*track, foreign), 0);
    EXPECT_EQ (countDefaultPanels (other, *other.getEffectChain()), 0);
}
