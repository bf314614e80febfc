/*
 * Lets the user edit the list of folders and starts a library scan over them. The library holds
 * the scanning state; while a scan runs, a timer repaints the panel so that the veil drawn over
 * the children follows it.
 */
#include "ui/library/ScanForAudioUI.h"

#include "library/LibraryManager.h"

ScanForAudioUI::ScanForAudioUI (LibraryManager& libraryToUse) : library (libraryToUse)
{
    addAndMakeVisible (scanButton);
    addAndMakeVisible (folderList);
    scanButton.addListener (this);
    folderList.setPath (library.scanPaths);
    folderList.setColour (juce::TextEditor::highlightColourId, findColour (10001));
    setSize (350, 420);
}

ScanForAudioUI::~ScanForAudioUI()
{
    stopTimer();
    scanButton.removeListener (this);
}

void ScanForAudioUI::paint (juce::Graphics& g)
{
    g.setColour (findColour (10006).withAlpha ((juce::uint8) 178));
    g.setFont (juce::Font (15.0f, juce::Font::italic));
    g.drawText ("Folders to Scan", juce::Rectangle<int> (10, 10, getWidth() - 20, 15), juce::Justification::centred, true);
}

// JUCE calls this after the children are painted, so the veil covers the folder list and the
// button as well.
void ScanForAudioUI::paintOverChildren (juce::Graphics& g)
{
    if (! library.isScanning())
        return;

    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 168));
    // the veil's text takes the look-and-feel's text colour, so it shows on the black
    g.setColour (findColour (10006));
    g.drawText ("scanning", getLocalBounds(), juce::Justification::centred, false);
}

void ScanForAudioUI::resized()
{
    folderList.setBounds (10, 30, getWidth() - 20, getHeight() - 70);
    scanButton.setBounds (getWidth() / 2 - 25, getHeight() - 30, 50, 20);
}

void ScanForAudioUI::buttonClicked (juce::Button* button)
{
    if (button != &scanButton)
        return;

    // Read at the press, so edits made in the list since the panel opened count.
    const auto path = folderList.getPath();
    juce::StringArray folders;
    for (int i = 0; i < path.getNumPaths(); ++i)
        folders.add (path[i].getFullPathName());

    library.rescanFolders (folders);
    repaint();
    startTimer (100);
}

void ScanForAudioUI::timerCallback()
{
    // Repaint before the test: the last tick, which finds the scan finished, thereby removes the
    // veil before the timer stops.
    repaint();
    if (! library.isScanning())
        stopTimer();
}
