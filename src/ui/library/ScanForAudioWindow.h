#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LibraryManager;

// The "Scan for Audio" window over the library, with its folder list. The open windows are owned by
// getOpenWindows(); the close button takes the window out of that list, which deletes it.
class ScanForAudioWindow : public juce::DocumentWindow
{
public:
    explicit ScanForAudioWindow (LibraryManager* libraryToUse);
    ~ScanForAudioWindow() override;

    void closeButtonPressed() override;

    // The windows opened and not yet closed, newest last.
    static juce::OwnedArray<ScanForAudioWindow>& getOpenWindows();

    LibraryManager* library = nullptr;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ScanForAudioWindow)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanForAudioWindow)
};
