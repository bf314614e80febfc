/*
 * Checks what a screen sees of the program around it through two replaceable hooks: the factory
 * behind the screen context and the opener behind the library windows. One test empties the
 * factory and expects a usable default, one compares the installed context with the shared data,
 * and one swaps the opener and follows the calls that reach it. Both hooks are set through static
 * functions, so a change outlasts the test that makes it unless it is put back.
 */
#include "app/MySharedData.h"
#include "library/LibraryStoreLink.h"
#include "library/LibraryWindowLink.h"
#include "ui/ScreenContext.h"
#include "ui/editor/AudioSettingsLayout.h"
#include "ui/library/LibraryWindows.h"

#include "support/ProcessorTestSupport.h"

using namespace rivetta::test;

namespace
{
// Takes the installed factory and opener away while it lives, as a screen without the program has them.
struct WithoutTheProgram
{
    // The member saved is initialised before this body runs, so the installed factory is kept
    // before an empty one replaces it.
    WithoutTheProgram() { ScreenContext::setFactory ({}); }
    ~WithoutTheProgram() { ScreenContext::setFactory (saved); }

    ScreenContext::Factory saved = ScreenContext::getFactory();
};
} // namespace

class ScreenContextTest : public ProcessorTest
{
};

TEST_F (ScreenContextTest, WithoutTheProgramAScreenGetsAQuietDefault)
{
    // Has to live as long as the test: its destructor puts the factory back, also when an
    // assertion returns early.
    WithoutTheProgram bare;
    auto context = ScreenContext::get();
    ASSERT_NE (context, nullptr);

    EXPECT_EQ (context->getCommandManager(), nullptr);
    EXPECT_EQ (context->getAudioPlayer(), nullptr);
    EXPECT_EQ (context->getLibraryManager(), nullptr);
    EXPECT_EQ (context->getAutoUpdater(), nullptr);
    EXPECT_FALSE (context->isSignedIn());
    EXPECT_FALSE (context->isPrivilegedAccount());
    EXPECT_EQ (context->getUserData().getType().toString(), "userData");
    EXPECT_FALSE (context->saveUserData());

    // the device manager is the context's own and is never opened
    auto& devices = context->getAudioDeviceManager();
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
    // Compares addresses: a second call must not make another manager.
    EXPECT_EQ (&devices, &context->getAudioDeviceManager());

    // a screen that needs a device manager still opens
    AudioSettingsLayout settings;
    EXPECT_NE (settings.getDeviceManager(), nullptr);
}

TEST_F (ScreenContextTest, InTheProgramScreensReachTheSharedData)
{
    auto shared = getSharedData();
    auto context = ScreenContext::get();

    EXPECT_EQ (context->getCommandManager(), shared->getCommandManager());
    EXPECT_EQ (&context->getAudioDeviceManager(), shared->getAudioDeviceManager());
    EXPECT_EQ (context->getAudioPlayer(), shared->getAudioPlayer());
    // Two ValueTrees are equal only when they refer to the same underlying tree, so a copy with
    // equal content would fail here.
    EXPECT_EQ (context->getUserData(), shared->userData);
    EXPECT_EQ (context->getEmail(), shared->getEmail());
    EXPECT_EQ (context->isPrivilegedAccount(), shared->isPrivilegedAccount());
    // The command id is declared in both classes, and the two numbers have to stay equal.
    EXPECT_EQ ((int) ScreenContext::managePluginsCommand, (int) MySharedData::managePluginsCommand);
}

TEST_F (ScreenContextTest, TheLibraryOpensItsWindowsOnlyThroughTheInstalledOpener)
{
    TestProcessor processor;
    // The getter for the library manager gives null, as this test only looks at which window is
    // asked for and by whom.
    LibraryStoreLink link (
        processor, [] { return (LibraryManager*) nullptr; }, nullptr);

    std::vector<StoreLink::LibraryWindow> opened;
    // The lambda refers to locals of this test, so it must not stay installed; the empty opener
    // below replaces it.
    LibraryWindowLink::install ([&] (StoreLink::LibraryWindow which, InternalPlugin& owner, LibraryManager*) {
        EXPECT_EQ (&owner, &processor);
        opened.push_back (which);
    });

    link.openLibraryWindow (StoreLink::LibraryWindow::presetBrowser);
    link.openLibraryWindow (StoreLink::LibraryWindow::scanForAudio);
    EXPECT_EQ (opened, (std::vector<StoreLink::LibraryWindow> { StoreLink::LibraryWindow::presetBrowser, StoreLink::LibraryWindow::scanForAudio }));

    // without an opener nothing opens, and nothing fails
    LibraryWindowLink::install ({});
    EXPECT_FALSE (LibraryWindowLink::open (StoreLink::LibraryWindow::scanForAudio, processor, nullptr));
    link.openLibraryWindow (StoreLink::LibraryWindow::scanForAudio);
    // Still the two entries from before: neither of the last two calls reached the old opener.
    EXPECT_EQ (opened.size(), 2u);

    // the program's opener shows the scan window
    LibraryWindowLink::install (&openLibraryWindow);
    // Counted against the number before, so windows that are already open do not matter.
    const auto before = ScanForAudioWindow::getOpenWindows().size();
    link.openLibraryWindow (StoreLink::LibraryWindow::scanForAudio);
    EXPECT_EQ (ScanForAudioWindow::getOpenWindows().size(), before + 1);
    // Takes the new entry off again, which leaves the list as long as it was.
    ScanForAudioWindow::getOpenWindows().removeLast();
}
