#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <functional>
#include <memory>

class InternalPlugin;
class MidiParam;
class EngineContext;
class SamplePlayer;

// The square button of one track on the looper's main screen. It shows the track's state as a softly
// lit tile with its state icon, a quarter bar of level around the play position while the clip plays or
// records, a ring while the clip downloads and a gold tint while something is dragged over it or the
// track is the selected loop. A press in its top-left 55 % launches the track ("Launch" 1 while held);
// any press selects it. It opens the track's "Load" and MIDI-learn menus, takes one dropped file, a
// store address or a known plug-in, and lets the clip file be dragged out to other programs.
//
// The pad holds its track by weak reference: a track removed on the message thread before the screens
// hear of it leaves the pad drawing an empty tile and ignoring input until it is pointed elsewhere.
class SamplerPad : public ColorShiftingComponent, private juce::Timer, private juce::ChangeListener, public juce::DragAndDropTarget, public juce::FileDragAndDropTarget
{
public:
    explicit SamplerPad (SamplePlayer* player);
    ~SamplerPad() override;

    // Points the pad at another track (or none).
    void setPlayer (SamplePlayer* newPlayer);
    // Null once the track has gone.
    SamplePlayer* getPlayer() const;
    // The track's "Launch"; null without a track or when it has no parameters.
    MidiParam* getLaunchParameter() const;
    bool isDragHovering() const noexcept { return dragHover; }

    // The right-click menu: the track's "Load" menu and the "Midi Learn" menu of its "Launch".
    juce::PopupMenu createPadMenu();
    // What a result of the pad's menus does; 0 (dismissed) does nothing.
    void handleMenuResult (int result);

    // Shows a menu; the result reaches handleMenuResult while the pad exists. Tests replace it to look
    // at the menu instead.
    std::function<void (const juce::PopupMenu&, const juce::PopupMenu::Options&)> menuLauncher;
    // Starts dragging the files out of the program. Tests replace it: a headless run has no drag and
    // drop of its own.
    std::function<void (const juce::StringArray&)> externalDragLauncher;

    static constexpr int timerIntervalMs = 50;
    static constexpr int dragOutDistance = 101;
    static constexpr int loadIcon = 17;
    static constexpr int learnIcon = 51;

    //==============================================================================
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override {}
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override { return true; }

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray&, int, int) override {}
    void fileDragMove (const juce::StringArray&, int, int) override {}
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void timerCallback() override { repaint(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }

    bool isInLaunchArea (juce::Point<float> position) const;
    void showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options);
    void endLaunchGesture();
    void rebuildWaveformPath (SamplePlayer& track);
    void paintEmptyTile (juce::Graphics& g);

    MidiParam* launchParameter = nullptr;
    juce::WeakReference<InternalPlugin> player;
    std::shared_ptr<EngineContext> engine;
    bool dragHover = false;
    juce::Path waveformPath;
    bool gestureRunning = false;
    bool dragOutStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerPad)
};
