#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

class AudioClip;
class SamplePlayer;

// The overview strip under the waveform of a long clip: the whole clip from an audio thumbnail, with a
// rounded window over the part the waveform view shows. Dragging down narrows the window (zooming in),
// dragging up widens it, and the window follows the pointer sideways. Every change of the window is
// broadcast; the waveform view takes the window as its visible range. Message thread.
class WaveNavigator : public ColorShiftingComponent, public juce::ChangeListener, public juce::ChangeBroadcaster, private juce::Timer, public juce::FileDragAndDropTarget
{
public:
    explicit WaveNavigator (SamplePlayer* player);
    ~WaveNavigator() override;

    // Shows the file in the thumbnail; nothing for an empty path, a missing file, a folder or the file
    // already shown.
    void loadThumbnail (const juce::String& path);

    double getWindowStart() const noexcept { return navigatorStart; }
    double getWindowLength() const noexcept { return navigatorLength; }
    const juce::String& getThumbnailFile() const noexcept { return thumbnailFile; }
    juce::AudioThumbnail& getThumbnail() noexcept { return *thumbnail; }
    int getTimerIntervalMs() const { return getTimerInterval(); }

    static constexpr double minimumLength = 0.05;
    // Pixels of vertical drag that narrow the window by the whole clip.
    static constexpr double pixelsPerClip = 150.0;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    // The wheel does nothing here and is not passed on to the view.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override {}

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void timerCallback() override { repaint(); }
    bool clipHasAudio() const;

    juce::String thumbnailFile;
    juce::AudioFormatManager formatManager;
    SamplePlayer* player = nullptr;
    AudioClip* clip = nullptr;
    juce::AudioThumbnailCache thumbnailCache { 10 };
    double pressStart = 0.0, pressLength = 0.1;
    double navigatorStart = 0.0, navigatorLength = 1.0;
    std::unique_ptr<juce::AudioThumbnail> thumbnail;
    double startTime = 0.0, endTime = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveNavigator)
};
