/*
 * Opens plug-in list windows through the command on the shared data object and follows one scan
 * from a window into the shared list, the other window and the list file on disk. The fixture
 * holds the shared object for the whole test and deletes windows that are still open before
 * letting it go. The handler has to be installed before the command is performed. Scanning and
 * saving finish later on the message loop, so their results are awaited with pumpUntil.
 */
#include "app/AppConstants.h"
#include "app/MySharedData.h"
#include "app/PluginListWindow.h"
#include "support/BuiltDeliverables.h"
#include "support/TempDataRoot.h"
#include "ui/toolkit/StyleSheet.h"

#include <gtest/gtest.h>

namespace
{
using rivetta::test::DataRootTest;
using rivetta::test::pumpUntil;

// Matches the format as well as the name, so an entry of the same name in the "custom" format of
// the built-in effects would not count as the scanned plug-in.
bool listed (const juce::KnownPluginList& list, const juce::String& name)
{
    for (const auto& type : list.getTypes())
        if (type.name == name && type.pluginFormatName == "VST3")
            return true;
    return false;
}

class PluginList : public DataRootTest
{
protected:
    // The destructor body runs before the data member is released, so windows left by a test, even
    // one that stopped at a failed assertion, go while the shared object is still held.
    ~PluginList() override
    {
        for (auto* window : PluginListWindow::getOpenWindows())
            delete window;
    }

    static bool needsDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr; }

    void invokeManagePlugins()
    {
        juce::ApplicationCommandTarget::InvocationInfo info (MySharedData::managePluginsCommand);
        EXPECT_TRUE (data->perform (info));
    }

    // Initialised after the DataRootTest base and released before it. Holding it here keeps the
    // same shared object alive through the whole test.
    std::shared_ptr<MySharedData> data = getSharedData();
};

TEST_F (PluginList, ManagePluginsOpensWindowsOverTheSharedListAndScansIntoEveryOne)
{
    if (needsDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";

    installPluginListCommand (*data);
    // Two invocations must give two windows: the command opens a further one and does not bring
    // the first back to the front.
    invokeManagePlugins();
    invokeManagePlugins();

    const auto windows = PluginListWindow::getOpenWindows();
    // Must hold before the two elements are taken and dereferenced below.
    ASSERT_EQ (windows.size(), 2);
    auto* first = windows[0];
    auto* second = windows[1];

    for (auto* window : windows)
    {
        EXPECT_EQ (window->getName(), "Available Plugins");
        EXPECT_TRUE (window->isVisible());
        EXPECT_TRUE (window->isAlwaysOnTop());
        EXPECT_EQ (window->getTitleBarHeight(), 20);
        EXPECT_EQ (window->getCloseButton() != nullptr, true);
        EXPECT_EQ (window->getMinimiseButton(), nullptr);
        EXPECT_EQ (window->getMaximiseButton(), nullptr);
        EXPECT_EQ (window->getBackgroundColour(), window->getLookAndFeel().findColour (StyleSheet::baseColourId));
        EXPECT_EQ (window->findColour (juce::DocumentWindow::textColourId),
                   window->getLookAndFeel().findColour (StyleSheet::accentColourId));
        ASSERT_NE (window->getListComponent(), nullptr);
    }

    // One shared list shows in both windows.
    const auto rowsBefore = first->getListComponent()->getTableListBox().getNumRows();
    EXPECT_EQ (second->getListComponent()->getTableListBox().getNumRows(), rowsBefore);

    // Scanning the build's own VST3 plug-in from one window adds it to the list, both windows and the file.
    const auto bundle = rivetta::test::builtVst3Bundle();
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
    // The scan runs on after this call returns, hence the waits below: first for the list entry,
    // then for the end of the scan, then for the tables. Row counts are compared with rowsBefore,
    // so the test does not depend on how many entries the list starts with.
    first->getListComponent()->scanFor (*data->formatManager.getFormat (0), { bundle.getFullPathName() });

    ASSERT_TRUE (pumpUntil ([&] { return listed (data->knownPluginList, "QM Rivetta"); }, 60000));
    ASSERT_TRUE (pumpUntil ([&] { return ! first->getListComponent()->isScanning(); }, 30000));
    EXPECT_TRUE (pumpUntil ([&] {
        return first->getListComponent()->getTableListBox().getNumRows() == rowsBefore + 1
               && second->getListComponent()->getTableListBox().getNumRows() == rowsBefore + 1;
    }));

    const auto pluginsFile = userDataRoot().getChildFile ("plugins.xml");
    EXPECT_TRUE (pumpUntil ([&] { return pluginsFile.loadFileAsString().contains ("QM Rivetta"); }));

    // The crash guard lives in the data root.
    EXPECT_EQ (PluginListWindow::getCrashGuardFile(), dataRoot.getDataRoot().getChildFile ("RecentlyCrashedPluginsList"));

    // Closing a window deletes it and keeps the list.
    juce::Component::SafePointer<PluginListWindow> closed (first);
    // From here on first dangles, because the window deletes itself. The SafePointer taken before
    // becomes null at that moment, and only second may be used afterwards.
    first->closeButtonPressed();
    EXPECT_EQ (closed.getComponent(), nullptr);
    EXPECT_EQ (PluginListWindow::getOpenWindows().size(), 1);
    EXPECT_TRUE (listed (data->knownPluginList, "QM Rivetta"));
    EXPECT_TRUE (pluginsFile.loadFileAsString().contains ("QM Rivetta"));
    EXPECT_EQ (second->getListComponent()->getTableListBox().getNumRows(), rowsBefore + 1);
}

TEST_F (PluginList, ExistingHandlerIsKept)
{
    int calls = 0;
    // Set before the install call, which must leave a handler that is already there alone: the
    // command then raises the counter to 1 and opens no window.
    data->openPluginListWindow = [&calls] { ++calls; };
    installPluginListCommand (*data);
    invokeManagePlugins();
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (PluginListWindow::getOpenWindows().isEmpty());
}
} // namespace
