#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

class MidiParam;
class StutterProcessor;

// The stutter's editor: the measure view, played like a pad, over the "Gate" and "Dynamics" switches
// and six grain knobs.
class StutterUI : public ColorShiftingComponent
{
public:
    // The recording buffer as a level envelope mirrored about the centre, with the grain, the window
    // grid and the drawn position marked. A press engages the stutter at the grain the pointer picks
    // (across: position, up: length); with "Live" on, the release lets go again. The envelope is drawn
    // into an image column by column as recording moves on. Reads the processor's values once per tick
    // or paint, without a lock. Message thread.
    class MeasureViewer : public ColorShiftingComponent, public juce::Timer, private juce::ChangeListener
    {
    public:
        explicit MeasureViewer (StutterProcessor* processorToShow);
        ~MeasureViewer() override;

        // Every 50 ms: draws the envelope from the drawn position to the write position.
        void timerCallback() override;
        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        // The image columns a tick draws from drawn position b to write position a over D buffer samples
        // in an image W wide; empty when there is nothing to draw (also when D or D / W is 0).
        static juce::Range<int> columnsToDraw (int b, int a, int D, int W);
        // Root mean square of n samples of a channel from start, summed from the samples themselves; 0
        // for a missing channel or no samples.
        static float rmsOf (const juce::AudioBuffer<float>& buffer, int channel, int start, int n);

        int getDrawnPosition() const noexcept { return drawnPosition; }
        juce::Point<float> getLastPoint() const noexcept { return lastPoint; }
        const juce::Image& getEnvelopeImage() const noexcept { return image; }
        // The columns the last tick drew, empty when it drew none.
        juce::Range<int> getLastDrawnColumns() const noexcept { return lastDrawn; }
        // The buffer length the last tick read.
        int getLastBufferLength() const noexcept { return lastLength; }

        static constexpr int timerIntervalMs = 50;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }
        void setFromMouse (const juce::MouseEvent& e, bool clamp);
        bool isLive() const;

        StutterProcessor* const processor;
        MidiParam* enableParam = nullptr;
        MidiParam* xParam = nullptr;
        MidiParam* yParam = nullptr;
        int drawnPosition = 0;
        juce::Point<float> lastPoint;
        juce::Image image;
        juce::Range<int> lastDrawn;
        int lastLength = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasureViewer)
    };

    explicit StutterUI (StutterProcessor* processorToEdit);
    ~StutterUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    StutterProcessor* const processor;
    juce::OwnedArray<QM_Slider> sliders;
    MeasureViewer measureView;
    juce::TextButton gateButton { "Gate" }, dynamicsButton { "Dynamics" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StutterUI)
};
