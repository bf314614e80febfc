#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class CompressorProcessor;

// The compressor's scrolling level history, one pixel column per history value: its input and output
// levels in the lower part and its gain in the upper part, over a background with a band at the
// threshold. Each paint moves what the compressor's first-channel queues hold (when 10 or more input
// values wait) into the image as new columns on the right; a drag sets "Threshold". The zoom button in
// the top-right corner sets the compressor's history rate, the scrolling speed. The compressor must
// outlive the graph. Message thread only.
class HistoryGraph : public ColorShiftingComponent, public juce::Timer
{
public:
    // A drag right or up raises the history rate, 10 per pixel, within 100..2000.
    class ZoomButton : public juce::Component
    {
    public:
        explicit ZoomButton (CompressorProcessor* compressorToZoom);

        // (startRate / 10 + dx - dy) x 10 within 100..2000, dx and dy whole pixels from the press.
        static float rateFromDrag (float startRate, float dx, float dy) noexcept;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        CompressorProcessor* const compressor;
        float startRate = 200.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomButton)
    };

    explicit HistoryGraph (CompressorProcessor* compressorToShow);
    ~HistoryGraph() override;

    // Draws the columns the queues hold now into the image; returns how many (0 when fewer than 10 input
    // values wait, and nothing is consumed then).
    int drawNewColumns();

    int getWriteIndex() const noexcept { return writeIndex; }
    int getHistoryLength() const noexcept { return length; }
    // The three histories in dB: 0 input, 1 gain, 2 output.
    const juce::Array<float>& getHistory (int which) const noexcept { return histories[juce::jlimit (0, 2, which)]; }
    const juce::Image& getImage() const noexcept { return image; }
    ZoomButton& getZoomButton() noexcept { return zoomButton; }

    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override { repaint(); }

    CompressorProcessor* const compressor;

private:
    enum Signal
    {
        input = 0,
        gain,
        output
    };

    void drawReadouts (juce::Graphics& g);

    juce::Image image;
    std::unique_ptr<juce::Graphics> imageContext;
    juce::Array<float> histories[3];
    int length = 500;
    int writeIndex = 0;
    float lastDrawn[3] { 100.0f, 100.0f, 100.0f };
    ZoomButton zoomButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryGraph)
};
