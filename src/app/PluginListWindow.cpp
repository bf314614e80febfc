/*
 * Shows the shared list of known plug-ins in windows that own themselves. The constructor enters
 * each window in a static array and the destructor takes it out, so the array holds just the live
 * ones, in order of creation. Each window keeps a share in the MySharedData object whose format
 * manager and plug-in list its content works on.
 */
#include "app/PluginListWindow.h"
#include "app/AppConstants.h"
#include "app/MySharedData.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
juce::Array<PluginListWindow*>& openWindows()
{
    static juce::Array<PluginListWindow*> windows;
    return windows;
}
} // namespace

PluginListWindow* PluginListWindow::open()
{
    JUCE_ASSERT_MESSAGE_THREAD
    return new PluginListWindow();
}

PluginListWindow::PluginListWindow()
    : juce::DocumentWindow ("Available Plugins",
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                            true),
      sharedData (getSharedData())
{
    auto* list = new juce::PluginListComponent (sharedData->formatManager, sharedData->knownPluginList,
                                                getCrashGuardFile(), nullptr);
    setContentOwned (list, true);

    setVisible (true);
    setAlwaysOnTop (true);
    centreWithSize (list->getWidth() + 20, list->getHeight() + 20);
    setTitleBarHeight (20);
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);

    setBackgroundColour (getLookAndFeel().findColour (StyleSheet::baseColourId));
    setColour (juce::DocumentWindow::textColourId, getLookAndFeel().findColour (StyleSheet::accentColourId));

    openWindows().add (this);
}

PluginListWindow::~PluginListWindow()
{
    openWindows().removeFirstMatchingValue (this);
    // The list component refers to objects inside sharedData, and this may be the last share, so
    // the content has to go first.
    clearContentComponent();
    sharedData = nullptr;
}

void PluginListWindow::closeButtonPressed()
{
    // No member may be touched after this.
    delete this;
}

juce::PluginListComponent* PluginListWindow::getListComponent() const
{
    return dynamic_cast<juce::PluginListComponent*> (getContentComponent());
}

juce::File PluginListWindow::getCrashGuardFile()
{
    return userDataRoot().getChildFile ("RecentlyCrashedPluginsList");
}

juce::Array<PluginListWindow*> PluginListWindow::getOpenWindows()
{
    // Returned as a copy, so closing a window does not alter an array being walked, though its
    // pointer there then dangles.
    return openWindows();
}

void installPluginListCommand (MySharedData& data)
{
    // A command already set is kept, so repeated calls change nothing.
    if (! data.openPluginListWindow)
        data.openPluginListWindow = [] { PluginListWindow::open(); };
}
