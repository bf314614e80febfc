/*
 * Draws a scrolling record of input level, output level and gain by shifting an image left and
 * painting only the columns that arrived since. Each paint pulls new values from three of the
 * compressor's history queues into rings that share writeIndex, the slot after the newest column;
 * one slot stands for one pixel of width. The rings also feed the readouts under the mouse, which
 * go straight to the screen and not into the image. Dragging the graph sets the threshold,
 * dragging the small button the compressor's history rate.
 */
#include "ui/effect_editors/compressor/HistoryGraph.h"

#include "effects/tone/compressor/CompressorProcessor.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
constexpr int minimumWaiting = 10;
constexpr int zoomIcon = 62;

// Fewer than five stops can exist, since a colour added at or below 0 replaces the first one; the
// check keeps such a gradient from being indexed past its end.
void setStop (juce::ColourGradient& gradient, int index, juce::Colour colour)
{
    if (index < gradient.getNumColours())
        gradient.setColour (index, colour);
}

float valueAt (const juce::Array<float>& values, int index)
{
    return juce::isPositiveAndBelow (index, values.size()) ? values.getUnchecked (index) : 0.0f;
}
} // namespace

//==============================================================================
HistoryGraph::ZoomButton::ZoomButton (CompressorProcessor* compressorToZoom) : compressor (compressorToZoom)
{
}

// One pixel right or up adds 10: from 200, a drag 5 right and 3 up gives (20 + 5 + 3) * 10 = 280.
float HistoryGraph::ZoomButton::rateFromDrag (float startRate, float dx, float dy) noexcept
{
    return juce::jlimit (100.0f, 2000.0f, (startRate / 10.0f + std::round (dx) - std::round (dy)) * 10.0f);
}

void HistoryGraph::ZoomButton::mouseDown (const juce::MouseEvent&)
{
    // Kept for the whole drag, because mouseDrag works from the total offset since the press;
    // starting from the current rate there would add the offset again at each move.
    if (compressor != nullptr)
        startRate = compressor->historyRate.load();
}

void HistoryGraph::ZoomButton::mouseDrag (const juce::MouseEvent& e)
{
    if (compressor == nullptr)
        return;

    const auto offset = e.position - e.mouseDownPosition;
    compressor->historyRate = rateFromDrag (startRate, offset.x, offset.y);
    repaint();
}

void HistoryGraph::ZoomButton::paint (juce::Graphics& g)
{
    const auto rate = compressor != nullptr ? compressor->historyRate.load() : 200.0f;
    const auto a = (rate - 100.0f) / 2000.0f;
    const auto half = (float) getWidth() / 2.0f;
    const auto d = (float) getWidth() * (0.25f + 0.23f * a);

    if (auto* style = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
        if (auto* icon = style->getIcon (zoomIcon))
            icon->drawWithin (g, { half - d, half - d, 2.0f * d, 2.0f * d }, juce::RectanglePlacement::stretchToFit, 1.0f);
}

//==============================================================================
HistoryGraph::HistoryGraph (CompressorProcessor* compressorToShow)
    : compressor (compressorToShow), image (juce::Image::ARGB, 400, 400, true), zoomButton (compressorToShow)
{
    for (auto& history : histories)
        history.insertMultiple (0, 0.0f, length);

    imageContext = std::make_unique<juce::Graphics> (image);
    imageContext->fillAll (findColour (StyleSheet::baseColourId));

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    addAndMakeVisible (zoomButton);
    setOpaque (true);
    startTimer (40);
}

HistoryGraph::~HistoryGraph()
{
    stopTimer();
    removeChildComponent (&zoomButton);
    imageContext.reset();
}

void HistoryGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (compressor == nullptr || getHeight() <= 0)
        return;

    if (auto* threshold = compressor->getParam (CompressorProcessor::thresholdIndex))
        threshold->setNormalisedValue (1.0f - e.position.y / (float) getHeight(), true, 0.0);
}

void HistoryGraph::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (w < 30 || h < 30)
        return;

    imageContext.reset();
    image = image.rescaled (w, h);
    imageContext = std::make_unique<juce::Graphics> (image);

    // One slot per pixel. Small sizes return above before anything changes, so image, rings and
    // length stay in step.
    length = w;
    for (auto& history : histories)
        history.resize (length);

    // the histories got shorter or longer: the next read must start inside them
    writeIndex %= length;

    zoomButton.setBounds (w - 25, 3, 22, 22);
}

int HistoryGraph::drawNewColumns()
{
    if (compressor == nullptr || imageContext == nullptr)
        return 0;

    auto& inputFifo = compressor->getHistoryFifo (0);

    // Only the input queue decides whether to draw; waiting for ten values gathers the columns
    // into batches.
    if (inputFifo.getNumPending() < minimumWaiting)
        return 0;

    const auto readIn = inputFifo.readLatest (histories[input], writeIndex);
    const auto readGain = compressor->getHistoryFifo (4).readLatest (histories[gain], writeIndex);
    const auto readOut = compressor->getHistoryFifo (2).readLatest (histories[output], writeIndex);
    // All three reads start at the same slot and writeIndex advances by the smallest count, so the
    // rings keep one common position.
    const auto n = juce::jmin (readIn, readGain, readOut);

    if (n <= 0)
        return 0;

    writeIndex = (writeIndex + n) % length;

    auto& g = *imageContext;
    const auto W = image.getWidth(), H = image.getHeight();
    const auto fw = (float) W;
    const auto cw = getWidth();
    const auto ch = (float) getHeight();
    const auto mode = compressor->getCompressorMode();
    const bool upwards = mode == 1 || mode == 3;

    // The context outlives this call, so the colours and gradients set below are undone at the
    // end.
    g.getInternalContext().saveState();
    // more new columns than the image is wide replace all of it
    if (n < W)
        image.moveImageSection (0, 0, n, 0, W - n, H);

    // the paths of the new columns; empty sub-paths fix each one's vertical extent
    juce::Path paths[3];
    // Values are negated to run downwards: 0 to -100 dB spans 0 to 100, while gain spans 0 to -60
    // dB, or 40 dB either way for modes 1 and 3. Lying at x = W, these points also make the bounds
    // n + 1 wide, so the later fit leaves x as it is.
    paths[input].startNewSubPath (fw, 0.0f);
    paths[input].startNewSubPath (fw, 100.0f);
    paths[output] = paths[input];
    paths[gain].startNewSubPath (fw, upwards ? 40.0f : 0.0f);
    paths[gain].startNewSubPath (fw, upwards ? -40.0f : 60.0f);

    for (int s = 0; s < 3; ++s)
    {
        // Starts one column back at the last value of the previous batch, which joins the new
        // piece to the trace already in the image. lastDrawn holds the value before fitting, as
        // each batch is fitted afresh.
        paths[s].startNewSubPath ((float) (W - n - 1), lastDrawn[s]);

        for (int i = 0; i < n; ++i)
        {
            // writeIndex has already moved on by n, so this steps back to the oldest new column:
            // with length 300, writeIndex 5 and n = 10, the slots run from 295 to 299 and then 0
            // to 4.
            const auto k = (writeIndex + i + length - n) % length;
            const auto y = -valueAt (histories[s], k);
            paths[s].lineTo ((float) (W - n + i), y);
            lastDrawn[s] = y;
        }
    }

    // 0 dB lies at a third of the height and -100 dB half a height lower: 100 and 250 for H = 300.
    // The output takes the input's transform so that both share one scale.
    const auto levelArea = juce::Rectangle<float> ((float) (W - n - 1), (float) (H / 3), (float) (n + 1), (float) (H / 2));
    const auto levelFit = paths[input].getTransformToScaleToFit (levelArea, false);
    paths[input].applyTransform (levelFit);
    paths[output].applyTransform (levelFit);
    paths[gain].applyTransform (paths[gain].getTransformToScaleToFit ({ (float) (W - n - 1), 4.0f, (float) (n + 1), (float) (H / 2 - 4) }, false));

    // Works on a copy, since the open path is still needed for stroking the trace.
    auto closedBelow = [H] (juce::Path path) {
        const auto bounds = path.getBounds();
        path.lineTo (bounds.getRight(), (float) H);
        path.lineTo (bounds.getX(), (float) H);
        path.closeSubPath();
        return path;
    };
    const auto inputArea = closedBelow (paths[input]);
    const auto outputArea = closedBelow (paths[output]);

    // where the threshold lies on the input trace's scale
    const auto thresholdDb = compressor->getParam (CompressorProcessor::thresholdIndex) != nullptr
                                 ? compressor->getParam (CompressorProcessor::thresholdIndex)->getValueInUnits()
                                 : compressor->getThresholdDb();
    const auto inBounds = paths[input].getBounds();
    const auto yMin = inBounds.getY(), yMax = inBounds.getBottom();
    const auto N = ch > 0.0f ? (yMax - ((thresholdDb + 100.0f) / 120.0f) * (yMax - yMin)) / ch : 0.5f;

    const auto panel = findColour (StyleSheet::panelColourId);
    const auto c1 = findColour (StyleSheet::listBackgroundColourId).interpolatedWith (juce::Colours::black, 0.5f);
    // One gradient serves all three fills: setStop changes colours by index while the positions
    // around N stay, so with five stops the blue at N is recoloured before it is used.
    juce::ColourGradient G (c1, 0.0f, 0.0f, panel, 0.0f, ch, false);
    G.addColour (N - 0.05, c1.interpolatedWith (panel, N - 0.2f));
    G.addColour (N, juce::Colour (0xFF0000FF));
    G.addColour (N + 0.05, c1.interpolatedWith (panel, N + 0.2f));

    // the background of the new columns
    setStop (G, 2, panel.withMultipliedBrightness (0.2f).withRotatedHue (-0.1f));
    const auto m = juce::jmin (cw, n);
    g.setGradientFill (G);
    g.fillRect (juce::Rectangle<float> ((float) (cw - m), 0.0f, (float) m, ch));

    // the input area and trace
    for (int i : { 0, 1 })
        setStop (G, i, panel.withMultipliedBrightness (0.6f).withRotatedHue (-0.07f));
    setStop (G, 2, panel.withMultipliedBrightness (0.66f).withRotatedHue (-0.07f));
    for (int i : { 3, 4 })
        setStop (G, i, panel.withMultipliedBrightness (0.5f).withRotatedHue (-0.07f));
    g.setGradientFill (G);
    g.fillPath (inputArea);

    const auto b = findColour (StyleSheet::textColourId).withRotatedHue (0.066f);
    const juce::PathStrokeType thin (0.7f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    g.setColour (b.withBrightness (0.4f).withRotatedHue (-0.07f));
    g.strokePath (paths[input], thin);

    // the output area and trace
    const auto light = b.interpolatedWith (juce::Colours::white, 0.75f);
    // Translucent stops let the input area show through; modes 1 and 3 use lower alphas, so more
    // of it stays visible.
    setStop (G, 0, upwards ? light.withAlpha (0.6f) : light);
    setStop (G, 1, b.withMultipliedBrightness (1.1f).withAlpha (upwards ? 0.5f : 178.0f / 255.0f));
    setStop (G, 2, b.withMultipliedBrightness (0.9f).withAlpha (upwards ? 0.3f : 128.0f / 255.0f));
    for (int i : { 3, 4 })
        setStop (G, i, panel.withAlpha (upwards ? 0.4f : 178.0f / 255.0f));
    g.setGradientFill (G);
    g.fillPath (outputArea);
    g.setColour (b.withBrightness (0.8f));
    g.strokePath (paths[output], thin);

    g.setColour (findColour (StyleSheet::accentColourId));
    g.strokePath (paths[gain], thin);
    g.getInternalContext().restoreState();

    return n;
}

void HistoryGraph::paint (juce::Graphics& g)
{
    updateShiftedColours();
    drawNewColumns();
    g.drawImageAt (image, 0, 0);

    if (isMouseOver (false))
        drawReadouts (g);
}

void HistoryGraph::drawReadouts (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    if (w <= 0 || length <= 0)
        return;

    const auto mouseX = getMouseXYRelative().x;
    // The right edge is the newest column: with w = length = 300 and writeIndex 5, mouseX 299
    // gives slot 4. The second addition of length keeps a negative remainder from becoming the
    // index.
    const auto k = ((mouseX + writeIndex + length - w) % length + length) % length;

    auto readout = [&] (float v, int y) {
        g.fillEllipse ((float) (mouseX - 2), (float) (y - 2), 4.0f, 4.0f);
        g.drawText (juce::String (v, 1), mouseX + 3, y, 40, 20, juce::Justification::centredLeft, true);
    };

    g.setFont (12.0f);
    g.setColour (findColour (StyleSheet::textColourId));
    for (int s : { input, output })
    {
        const auto v = valueAt (histories[s], k);
        // Repeats the image's level scale without its transform: 0 dB at 0.333 of the height, -100
        // dB at 0.833, with values outside held at those ends.
        readout (v, (int) ((0.8333f - 0.5f * juce::jlimit (0.0f, 1.0f, (v + 100.0f) / 100.0f)) * (float) h));
    }

    g.setColour (findColour (StyleSheet::accentColourId));
    const auto v = valueAt (histories[gain], k);
    readout (v, (int) ((0.5f - 0.5f * juce::jlimit (0.0f, 1.0f, (v + 60.0f) / 60.0f)) * (float) h + 4.0f));
}
