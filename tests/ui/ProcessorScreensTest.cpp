// The screens of the engine's processors, through the program's view link: editors, frames, panels and
// plug-in windows.
#include "fxchain/EffectsHost.h"
#include "ui/chain/DynamicControl.h"
#include "ui/chain/PluginWindow.h"
#include "ui/editor/AP_Editor.h"
#include "ui/editor/CPU_Monitor.h"
#include "ui/editor/Rivetta_Editor.h"

#include "support/ExternalHostingFixture.h"
#include "support/LooperDriver.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace rivetta::test;

class InternalPluginTest : public ProcessorTest
{
};

TEST_F (InternalPluginTest, EditorWrapsTheProcessorsContent)
{
    TestProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    auto* frame = dynamic_cast<AP_Editor*> (editor.get());
    ASSERT_NE (frame, nullptr);
    ASSERT_NE (frame->getContent(), nullptr);
    // The content's parent is the frame's layout, not the frame itself; the top-bar component
    // added below gets the same parent.
    EXPECT_EQ (frame->getContent()->getParentComponent(), &frame->getLayout());

    // Declared after the editor, so it is destroyed first, and a JUCE component leaves its parent
    // when it is destroyed.
    juce::Label extra;
    extra.setSize (40, 16);
    frame->addTopBarComponent (&extra);
    // A new component starts out invisible, so this shows that adding it to the bar also made it
    // visible.
    EXPECT_TRUE (extra.isVisible());
    EXPECT_EQ (extra.getParentComponent(), &frame->getLayout());
    EXPECT_FALSE (extra.getBounds().isEmpty());
}

TEST_F (InternalPluginTest, MainInstanceClosesPluginWindowsWhenDestroyed)
{
    auto main = std::make_unique<TestProcessor>();
    // This call is the difference between the two processors: the inner one below never makes an
    // effects host, and its end must not touch the windows.
    main->createEffectsHost();
    // The pointers are dropped on purpose: nothing here deletes the windows, so the count can fall
    // from 2 to 0 only through the destruction of the main instance.
    new PluginWindow ("one");
    new PluginWindow ("two");
    EXPECT_EQ (PluginWindow::getNumOpenWindows(), 2);

    {
        TestProcessor other;
    } // a processor that is not the main instance leaves them open
    EXPECT_EQ (PluginWindow::getNumOpenWindows(), 2);

    main.reset();
    EXPECT_EQ (PluginWindow::getNumOpenWindows(), 0);
}

class RivettaProcessorTest : public DataRootTest
{
protected:
    void SetUp() override { driver = std::make_unique<LooperDriver>(); }
    void TearDown() override { driver.reset(); }

    // Valid only between SetUp and TearDown, as the driver is null outside them.
    RivettaProcessor& proc() { return *driver->processor; }

    std::unique_ptr<LooperDriver> driver;
};

TEST_F (RivettaProcessorTest, EditorFrameShowsTheMetersInOrder)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (proc().createEditor());
    auto* frame = dynamic_cast<AP_Editor*> (editor.get());
    ASSERT_NE (frame, nullptr);

    auto* content = dynamic_cast<Rivetta_Editor*> (frame->getContent());
    ASSERT_NE (content, nullptr);

    const auto& extras = frame->getLayout().getTopBarComponents();
    // The size is asserted before the entries are compared by index. Addresses are compared
    // because the bar must hold the content's own widgets.
    ASSERT_EQ (extras.size(), 5);
    EXPECT_EQ (extras[0], &content->getInLabel());
    EXPECT_EQ (extras[1], &content->getInputMeter());
    EXPECT_EQ (extras[2], &content->getOutLabel());
    EXPECT_EQ (extras[3], &content->getOutputMeter());
    EXPECT_EQ (extras[4], &content->getMidiIndicator());
    for (auto* widget : extras)
        EXPECT_EQ (widget->getParentComponent(), &frame->getLayout());

    // The metronome and the load meter from the right end of the top bar (548 and 682 in a 758 frame).
    auto& layout = frame->getLayout();
    // Both positions are counted from the right edge, so they hold for other widths too. The
    // metronome ends at w - 210 + 130 = w - 80, which leaves 4 pixels before the load meter at w -
    // 76.
    const auto w = layout.getWidth();
    EXPECT_TRUE (layout.getMetronome().isVisible());
    EXPECT_EQ (layout.getMetronome().getBounds(), juce::Rectangle<int> (w - 210, 4, 130, 18));
    EXPECT_EQ (layout.getCpuMonitor().getBounds(), juce::Rectangle<int> (w - 76, 4, 50, 18));
}

class EffectsHostTest : public EffectChainTest
{
};

TEST_F (EffectsHostTest, ControlLayoutRemembersWidthsAndShownControls)
{
    struct NamedHost : public EffectsHost
    {
        juce::StringArray getControlNames() override { return { "Mixing", "Cues" }; }
        // The index follows the order of getControlNames: 0 is "Mixing", 1 is "Cues".
        juce::Component* createControl (int index) override
        {
            auto* c = new juce::Component (index == 0 ? "Mixing" : "Cues");
            c->setSize (40, 40);
            return c;
        }
    } host;

    // The container is given the host's address, so the host is declared first and outlives it.
    NamedControlContainer container (&host);
    container.setBounds (0, 0, 120, 60);
    container.showControlByName ("Cues");
    EXPECT_EQ (container.getName(), "Cues");
    juce::Component plain;
    plain.setBounds (5, 6, 70, 30);

    juce::Array<juce::Component*> panels { &plain, &container };
    host.saveControlLayout (panels);
    // Saving empties the array it is given, though the components live on; it has to be filled
    // again before the restore.
    EXPECT_TRUE (panels.isEmpty());
    // The position in the array becomes part of the key: plain at 0 gives width0, the container at
    // 1 gives controlName1.
    EXPECT_EQ ((int) host.getUIState().getProperty ("width0"), 70);
    EXPECT_EQ (host.getUIState().getProperty ("controlName1").toString(), "Cues");

    // Both remembered values are disturbed first, the control cleared and the width cut from 70 to
    // 10, so a restore that did nothing would be noticed.
    container.clearControl();
    EXPECT_EQ (container.getName(), "Control");
    plain.setBounds (5, 6, 10, 30);
    panels = { &plain, &container };
    host.restoreControlLayout (panels);
    // Only the width comes back, from 10 to 70; the position and the height of 30 stay as they
    // are.
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (5, 6, 70, 30));
    EXPECT_EQ (container.getName(), "Cues");
    ASSERT_NE (container.getControl(), nullptr);

    // An unknown name does not leave the previous control in place: it is taken away and the
    // default name returns.
    container.showControlByName ("Unknown");
    EXPECT_EQ (container.getControl(), nullptr);
    EXPECT_EQ (container.getName(), "Control");
}

TEST_F (ExternalHostingTest, ReplacingAnEffectTakesDownItsWindowAndRowEditorFirst)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    EffectsHost host;
    PluginReferencer::Ptr slot (host.getSlot (0));
    auto watched = std::make_unique<WatchedEffect>();
    // The slot takes ownership on the next line, so this pointer is for comparing and for setting
    // the callback; it is stale once the effect has been replaced.
    auto* effect = watched.get();
    slot->setProcessor (std::move (watched));
    ASSERT_EQ (host.getPluginInSlot (0), effect);

    // A window must exist before the replacement, or the count of 0 at deletion would prove
    // nothing.
    ASSERT_NE (PluginWindow::getWindowFor (effect), nullptr);
    EmbeddingRow row (slot.get());

    bool deleted = false;
    // The starting values are the opposite of what is expected, so a callback that never ran
    // cannot pass for a success.
    int windowsAtDeletion = -1;
    bool rowEmbeddingAtDeletion = true;
    // Called while the effect is being deleted, the one moment at which the order can be seen: by
    // then the window and the row's editor must already be gone.
    effect->onDelete = [&] (WatchedEffect& e) {
        deleted = true;
        windowsAtDeletion = PluginWindow::getNumWindowsFor (&e);
        rowEmbeddingAtDeletion = row.embedding;
    };

    ASSERT_TRUE (choose (host, 0, testPlugin));
    ASSERT_TRUE (deleted);
    EXPECT_EQ (windowsAtDeletion, 0);
    EXPECT_FALSE (rowEmbeddingAtDeletion);
    EXPECT_FALSE (row.loadToggle);
    // The slot object is the same as before, but its node now holds the replacement, which does
    // not count as native.
    EXPECT_FALSE (slot->getNode()->isNative());
    EXPECT_NE (host.getPluginInSlot (0), nullptr);
}
