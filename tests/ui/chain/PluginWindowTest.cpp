/*
 * Checks the windows that show effect editors, and the registered rows that embed such an editor
 * in place of a window. A processor has at most one window, found again by asking for it, and it
 * has to be gone before its effect is deleted. When a slot's effect is replaced, its row is told
 * first, while the old effect is still there. The open windows are counted through static calls,
 * so the fixture closes them after each test to let the next one start from zero.
 */
#include "support/EffectChainTestSupport.h"
#include "fxchain/EffectRowRegistry.h"

#include <gtest/gtest.h>

using namespace rivetta::test;

namespace
{
// JUCE reports no primary display when it runs without a screen; the tests that open editor
// windows skip themselves then.
bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// A row that embeds the editor of its slot's effect, as the effect rows do.
class FakeRow : public RegisteredEffectRow
{
public:
    explicit FakeRow (PluginReferencer* s) : slot (s) { EffectRowRegistry::add (this); }
    // A row that has dropped its editor has already left the registry, so this second removal must
    // find nothing and do no harm.
    ~FakeRow() override { EffectRowRegistry::remove (this); }

    juce::ReferenceCountedObjectPtr<PluginReferencer> getRegisteredSlot() override { return slot; }
    void switchLoadToggleOff() override { loadToggle = false; }
    void refreshRow() override { ++refreshes; }

    void dropEmbeddedEditor() override
    {
        // Leaving the registry here means that a later replacement in the slot no longer reaches
        // this row.
        EffectRowRegistry::remove (this);
        ++drops;
    }

    // Counted reference, so the slot stays alive for as long as the row does.
    juce::ReferenceCountedObjectPtr<PluginReferencer> slot;
    // Starts on, so that a call to switchLoadToggleOff leaves a visible trace.
    bool loadToggle = true;
    int refreshes = 0, drops = 0;
};
} // namespace

class PluginWindowTest : public EffectChainTest
{
protected:
    void TearDown() override { PluginWindow::closeAllWindows(); }
};

TEST_F (PluginWindowTest, OneWindowPerProcessorGenericWhenItHasNoEditor)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    EffectsHost host;
    host.addSlot();
    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));
    ASSERT_TRUE (putEffect (host, 1, ChainTestEffect::plainId));
    auto* withEditor = host.getPluginInSlot (0);
    auto* without = host.getPluginInSlot (1);

    // The first request opens the window and later ones return the same pointer, which keeps the
    // count at 1.
    auto* w = PluginWindow::getWindowFor (withEditor);
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (PluginWindow::getWindowFor (withEditor), w);
    EXPECT_EQ (PluginWindow::getNumOpenWindows(), 1);
    EXPECT_TRUE (w->isAlwaysOnTop());
    EXPECT_EQ (w->getName(), "Add Tenth");
    auto* firstEditor = w->getContentComponent();

    host.getSlot (1)->showEditorWindow();
    ASSERT_EQ (PluginWindow::getNumWindowsFor (without), 1);
    auto* generic = PluginWindow::getWindowFor (without);
    // This effect has no editor of its own, so its window holds JUCE's generic one.
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (generic->getContentComponent()), nullptr);
    EXPECT_EQ (generic->getName(), "Plain");

    // The window leaves the list at once, so w isn't used after this call.
    w->closeButtonPressed();
    EXPECT_EQ (PluginWindow::getNumWindowsFor (withEditor), 0);
    auto* again = PluginWindow::getWindowFor (withEditor);
    EXPECT_EQ (PluginWindow::getNumWindowsFor (withEditor), 1);
    EXPECT_NE (again->getContentComponent(), nullptr);
    juce::ignoreUnused (firstEditor);
}

TEST_F (PluginWindowTest, ClearingASlotOrDeletingTheHostClosesItsWindowsFirst)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    // Held by pointer so that the host can be destroyed in the middle of the test, before the
    // counts are read.
    auto host = std::make_unique<EffectsHost>();
    host->addSlot();
    ASSERT_TRUE (putEffect (*host, 0, ChainTestEffect::addId));
    ASSERT_TRUE (putEffect (*host, 1, ChainTestEffect::plainId));
    PluginWindow::getWindowFor (host->getPluginInSlot (0));
    PluginWindow::getWindowFor (host->getPluginInSlot (1));
    ASSERT_EQ (PluginWindow::getNumOpenWindows(), 2);

    host->getSlot (0)->clearSlot();
    ASSERT_TRUE (pumpUntil ([&] { return host->getPluginInSlot (0) == nullptr; }));
    EXPECT_EQ (PluginWindow::getNumOpenWindows(), 1);

    host.reset();
    EXPECT_EQ (PluginWindow::getNumOpenWindows(), 0);
    // An editor refers to its processor, so its window has to go first; the test effect recorded
    // no open window when it was deleted.
    EXPECT_EQ (ChainTestEffect::windowsOpenAtDeletion(), 0);
}

TEST_F (PluginWindowTest, ReplacingAnEmbeddedEffectDropsTheRowsEditorAndKeepsTheNewEffect)
{
    EffectsHost host;
    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));
    auto* old = host.getPluginInSlot (0);

    struct Row : public FakeRow
    {
        using FakeRow::FakeRow;
        void dropEmbeddedEditor() override
        {
            // Samples the slot at the moment of the call. The host pointer is null until it is set
            // after construction, hence the check.
            oldStillInSlot = host != nullptr && host->getPluginInSlot (0) == watched;
            FakeRow::dropEmbeddedEditor();
        }
        EffectsHost* host = nullptr;
        juce::AudioProcessor* watched = nullptr;
        bool oldStillInSlot = false;
    } row (host.getSlot (0));
    row.host = &host;
    row.watched = old;

    host.getSlot (0)->setEffect (describeEffect (ChainTestEffect::doubleId), true);
    // The slot may be empty between the two effects, so "not the old one" alone could end the wait
    // too early.
    ASSERT_TRUE (pumpUntil ([&] { return host.getPluginInSlot (0) != old && host.getPluginInSlot (0) != nullptr; }));
    // Gives late callbacks time to arrive, so that the counts of 1 below also rule out a second
    // drop or refresh.
    pumpMessages (50);

    EXPECT_EQ (row.drops, 1);
    EXPECT_TRUE (row.oldStillInSlot); // told before the old effect went
    EXPECT_FALSE (row.loadToggle);
    EXPECT_EQ (row.refreshes, 1);
    ASSERT_NE (host.getPluginInSlot (0), nullptr);
    EXPECT_EQ (host.getPluginInSlot (0)->getName(), "Times Two");
    EXPECT_EQ (host.getSlot (0)->getNode()->enabled.getValueInUnits(), 1.0f);
}

TEST_F (PluginWindowTest, WindowsWithoutProcessorAreListedWhileOpen)
{
    auto* a = new PluginWindow ("a");
    // No pointer is kept: the window lists itself when it is made, and deleteAllWindows frees it
    // through that list.
    new PluginWindow ("b");
    EXPECT_EQ (PluginWindow::getNumOpenWindows(), 2);
    delete a;
    EXPECT_EQ (PluginWindow::getNumOpenWindows(), 1);
    PluginWindow::deleteAllWindows();
    EXPECT_EQ (PluginWindow::getNumOpenWindows(), 0);
}
