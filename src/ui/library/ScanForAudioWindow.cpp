/*
 * Builds a titled window around the folder-scan content, sizes it to that content and centres it.
 * Closing goes through the message queue to the shared list of open windows, which owns the window
 * and deletes it.
 */
#include "ui/library/ScanForAudioWindow.h"

#include "library/LibraryManager.h"
#include "ui/library/ScanForAudioUI.h"

ScanForAudioWindow::ScanForAudioWindow (LibraryManager* libraryToUse)
    : juce::DocumentWindow ("Scan for Audio",
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::closeButton,
                            true),
      library (libraryToUse)
{
    setColour (juce::ResizableWindow::backgroundColourId, findColour (10000));
    setColour (juce::DocumentWindow::textColourId, findColour (10005));
    setTitleBarHeight (20);
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);

    // The content holds a reference to the library, so without one the window stays empty. The
    // flag true fits the window to the content's size.
    if (library != nullptr)
        setContentOwned (new ScanForAudioUI (*library), true);

    setVisible (true);
    setAlwaysOnTop (true);
    centreWithSize (getWidth() + 20, getHeight() + 20);
}

ScanForAudioWindow::~ScanForAudioWindow() { clearContentComponent(); }

void ScanForAudioWindow::closeButtonPressed()
{
    // posted: the button that called this belongs to the window
    juce::WeakReference<ScanForAudioWindow> self (this);
    // The weak reference reads null if the window is deleted before this message runs; nothing is
    // removed then.
    juce::MessageManager::callAsync ([self] {
        if (auto* window = self.get())
            getOpenWindows().removeObject (window);
    });
}

juce::OwnedArray<ScanForAudioWindow>& ScanForAudioWindow::getOpenWindows()
{
    static juce::OwnedArray<ScanForAudioWindow> windows;
    return windows;
}
