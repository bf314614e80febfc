#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LibraryManager;

// The content of "Scan for Audio": the list of folders the user keeps and the "Scan" button. While the
// library's scan runs it is veiled with "scanning"; a timer repaints until the scan is done.
class ScanForAudioUI : public juce::Component, public juce::Button::Listener, public juce::Timer
{
public:
    explicit ScanForAudioUI (LibraryManager& library);
    ~ScanForAudioUI() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;

    juce::FileSearchPathListComponent& getFolderList() noexcept { return folderList; }
    juce::TextButton& getScanButton() noexcept { return scanButton; }

private:
    LibraryManager& library;
    juce::FileSearchPathListComponent folderList;
    juce::TextButton scanButton { "Scan" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanForAudioUI)
};
