#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <functional>
#include <memory>

class ScreenContext;
class PositionIndicator;
class SamplePlayer;
class WaveNavigator;

// The waveform view of one clip track: the visible part of the clip as an outline coloured column by
// column after its level, the measure bands of a loop, the play position with a trail that follows the
// rate, the clip's title and the cue markers, with the overview strip under a clip longer than a minute.
//
// It is also the track's input surface: a press moves the read head there and holds it, a drag scrubs
// towards the pointer, the release resumes or launches; a drag far outside hands the clip file to other
// programs. It takes dropped files, file-tree items, paths and store addresses, and buys a store clip
// the user may not use yet without making the screen wait. Message thread.
class WaveformViewer : public ColorShiftingComponent, private juce::Timer, public juce::DragAndDropTarget, public juce::FileDragAndDropTarget, public juce::ChangeListener, public juce::Button::Listener
{
public:
    explicit WaveformViewer (SamplePlayer* player);
    ~WaveformViewer() override;

    // Binds the view to another track (or none): new markers and a new overview strip.
    void setPlayer (SamplePlayer* newPlayer);
    SamplePlayer* getPlayer() const noexcept { return player; }

    // Rereads the track: strip, visible range, load and purchase buttons, layout.
    void refresh();
    void rebuildWaveformPath();

    float getViewStart() const noexcept { return viewStart; }
    float getViewLength() const noexcept { return viewLength; }
    double getScrubTarget() const noexcept { return scrubTarget; }
    bool isDragOver() const noexcept { return dragOver; }
    WaveNavigator* getNavigator() const noexcept { return navigator.get(); }
    PositionIndicator* getMarker (int index) const { return markers[index]; }
    int getNumMarkers() const noexcept { return markers.size(); }
    juce::Button& getLoadButton() noexcept { return loadButton; }
    juce::Button& getPurchaseButton() noexcept { return unlockButton; }

    // The title shown under the waveform: the meta tree's "title" (the track's name without a meta
    // tree), else the clip file's name without its extension; a trailing "_p" is dropped.
    static juce::String titleFor (const juce::ValueTree& meta, const juce::String& trackName, const juce::String& clipPath);

    // One scrub step of the timer: steers "Freq" towards the drag's target.
    void updateScrubbing();

    // Starts dragging the files out of the program. Tests replace it: a headless run has no drag and
    // drop of its own.
    std::function<void (const juce::StringArray&)> externalDragLauncher;
    // Shows the "Load" menu; the result reaches the track while the view exists. Tests replace it.
    std::function<void (const juce::PopupMenu&, const juce::PopupMenu::Options&)> menuLauncher;

    static constexpr int timerIntervalMs = 50;
    // How far (px) a drag must leave its press point before the clip file is dragged out.
    static constexpr int dragOutDistance = 200;

    //==============================================================================
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails& details) override;

    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

protected:
    void timerCallback() override;
    // The shared panel frame and, while something is dragged over the view, its highlight.
    void paintFrameAndDropHighlight (juce::Graphics& g);
    // The play position (the write position while recording) with its trail and the outline's
    // highlight, starting from the colour, faded and tinted by the envelope level (0..1).
    void paintPlayPosition (juce::Graphics& g, const juce::Path& outline, juce::Colour colour, float envelope, bool lineWhenSlow);
    // True when the track has a clip that is not loading and holds samples.
    bool clipHasAudio() const;
    // The clip sample under x (view coordinates) for the visible range.
    double samplePositionAt (float x) const;
    bool isStacking() const;
    void placeMarkers();
    void purchaseClip();

    juce::DrawableButton unlockButton { "unlock", juce::DrawableButton::ImageOnButtonBackground };
    std::shared_ptr<ScreenContext> screen;
    juce::ColourGradient columnGradient;
    juce::Path outlinePath;
    juce::Colour baseColour { 0 };
    SamplePlayer* player = nullptr;
    juce::DrawableButton loadButton { "load", juce::DrawableButton::ImageOnButtonBackground };
    double scrubTarget = -1.0;
    std::unique_ptr<WaveNavigator> navigator;
    juce::OwnedArray<PositionIndicator> markers;
    bool dragOver = false;
    juce::TextButton refreshButton { "refresh" };
    float viewStart = 0.0f, viewLength = 1.0f;
    bool dragOutStarted = false;
    bool purchaseRunning = false;

private:
    juce::Colour gradientEnd;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WaveformViewer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformViewer)
};
