/*
 * Turns the limiter's level queues into pictures. A 40 ms timer asks for repaints while the
 * transport plays; paint() then drains the queues into six rings and draws either the lanes,
 * rebuilt whole from the rings, or the trail, which adds just the new values to a picture kept
 * from the paint before. Signals are numbered in the pairs compress, gate, expand, but stages run
 * compress, expand, gate, so code that goes from one to the other must convert.
 */
#include "ui/effect_editors/limiter/LimiterGraph.h"

#include "effects/tone/limiter/LimiterProcessor.h"
#include "framework/EngineContext.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
const juce::Colour gold (0xFFFFD700);
const juce::Colour green (0xFF008000);

std::unique_ptr<juce::Drawable> barChartIcon (juce::Colour colour)
{
    juce::Path bars;
    for (const auto& [x, top] : { std::pair<float, float> { 5.0f, 10.0f }, { 10.0f, 4.0f }, { 15.0f, 6.0f }, { 20.0f, 12.0f } })
    {
        bars.startNewSubPath (x, 20.0f);
        bars.lineTo (x, top);
    }

    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath (bars);
    icon->setStrokeThickness (2.0f);
    icon->setFill (colour);
    icon->setStrokeFill (colour);
    return icon;
}

// Works on a copy, so the caller's outline stays open for stroking. The path must end at its
// newest point, at x 0: from there it drops to the bottom, runs right to the path's far edge and
// closes back to its start.
juce::Path closedBelow (juce::Path path, float h)
{
    const auto right = path.getBounds().getRight();
    path.lineTo (0.0f, h);
    path.lineTo (right, h);
    path.closeSubPath();
    return path;
}
} // namespace

LimiterGraph::LimiterGraph (LimiterProcessor* processorToShow)
    : processor (processorToShow),
      previousFrame (juce::Image::ARGB, 400, 400, true),
      currentFrame (juce::Image::ARGB, 400, 400, true),
      context (EngineContext::getShared())
{
    // The half-bright icon shows in the trail view and the full gold one in the lane view.
    const auto dim = barChartIcon (gold.withBrightness (juce::jmin (1.0f, gold.getBrightness() * 0.5f)));
    const auto lit = barChartIcon (gold);
    toggle.setImages (dim.get(), nullptr, nullptr, nullptr, lit.get());
    toggle.setClickingTogglesState (true);
    toggle.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    toggle.setColour (juce::TextButton::buttonColourId, findColour (StyleSheet::baseColourId));
    toggle.setTooltip ("Waveform View");
    // the other view shows at once, also while the transport is stopped
    toggle.onClick = [this] { repaint(); };
    addAndMakeVisible (toggle);

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setOpaque (true);
    startTimer (40);
}

LimiterGraph::~LimiterGraph()
{
    stopTimer();
}

juce::Colour LimiterGraph::stageColour (int stage) noexcept
{
    static const juce::Colour colours[] = { juce::Colour (0xFF5F9EA0), juce::Colour (0xFFDAA520), juce::Colour (0xFF8B008B) };
    return colours[juce::jlimit (0, 2, stage)];
}

juce::AffineTransform LimiterGraph::trailShift (int m, float w, float h) noexcept
{
    // Taking powers equals applying a single step m times, so a whole batch can age in one
    // transform. At w 400 a point at x 0 moves to 2 after one step and to about 3.99 after two.
    return juce::AffineTransform::scale (std::pow (0.995f, (float) m), std::pow (0.9995f, (float) m), w, h);
}

juce::Rectangle<float> LimiterGraph::laneBox (int lane, int w, int h) noexcept
{
    // Multiplying before dividing spreads the rounding over the lanes: at h 350, lane 2 begins at
    // 233 + 4 = 237.
    return { 4.0f, (float) (lane * h / 3 + 4), (float) (w - 8), (float) (h / 3 - 8) };
}

juce::Path LimiterGraph::buildLanePath (const float* history, int writeIndex)
{
    juce::Path path;
    // These two lone points stretch the path's bounds over 0 to 1. Without them the scale-to-fit
    // in paintLanes() would blow up a quiet or flat signal to fill its lane.
    path.startNewSubPath (0.0f, 0.0f);
    path.startNewSubPath (0.0f, 1.0f);

    for (int i = 0; i < historyLength; ++i)
    {
        // Steps back from the newest value, at writeIndex - 1. Adding the length again repairs
        // C++'s negative remainder: with writeIndex 0 and i 0, -1 becomes 299.
        const auto v = history[((writeIndex - 1 - i) % historyLength + historyLength) % historyLength];
        const juce::Point<float> p ((float) i, -v / 100.0f);

        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    return path;
}

CompressorProcessor* LimiterGraph::stage (int index) const
{
    if (processor == nullptr)
        return nullptr;

    switch (index)
    {
        case 0: return &processor->compressStage;
        case 1: return &processor->expandStage;
        default: return &processor->gateStage;
    }
}

float LimiterGraph::normalisedThreshold (int stageIndex) const
{
    if (auto* s = stage (stageIndex))
        if (auto* threshold = s->getParam (CompressorProcessor::thresholdIndex))
            return threshold->getNormalisedValue();

    // With no processor or parameter the mark falls to the bottom.
    return 0.0f;
}

int LimiterGraph::drain()
{
    if (processor == nullptr)
        return 0;

    // history k: compress in and out, gate in and out, expand in and out
    ScopeFifo* fifos[numSignals] = { &processor->compressStage.getHistoryFifo (0), &processor->compressStage.getHistoryFifo (2),
                                     &processor->gateStage.getHistoryFifo (0), &processor->gateStage.getHistoryFifo (2),
                                     &processor->expandStage.getHistoryFifo (0), &processor->expandStage.getHistoryFifo (2) };

    // Must be counted before the reads below empty the queue. paintTrail() uses this one count,
    // from compress's output, as the number of steps for all six signals.
    const auto waiting = juce::jmin (historyLength, fifos[1]->getNumPending());

    for (size_t k = 0; k < (size_t) numSignals; ++k)
    {
        if (fifos[k]->getNumPending() <= 0)
            continue;

        const auto count = fifos[k]->readLatest (histories[k].data(), historyLength, writeIndices[k]);
        writeIndices[k] = (writeIndices[k] + count) % historyLength;
    }

    return waiting;
}

//==============================================================================
void LimiterGraph::timerCallback()
{
    if (context == nullptr)
        return;

    const auto position = context->playHead.getPosition();

    // A play head that reports no position counts as stopped.
    if (position.hasValue() && position->getIsPlaying())
        repaint();
}

void LimiterGraph::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (w < 30 || h < 30)
        return;

    toggle.setBounds (5, 5, 20, 20);
    // Rescaling keeps the trail picture through a resize. Both images must match the component,
    // since paintTrail() draws them unscaled at its origin.
    previousFrame = previousFrame.rescaled (w, h);
    currentFrame = currentFrame.rescaled (w, h);
}

void LimiterGraph::paint (juce::Graphics& g)
{
    updateShiftedColours();

    if (isLaneView())
        paintLanes (g);
    else
        paintTrail (g);
}

void LimiterGraph::paintVignette (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The gradient is radial: clear at the top left, where the newest values are, and full black
    // at the far corner.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, 0.0f, juce::Colour (0xFF000000), w, h, true));
    g.fillAll();
}

void LimiterGraph::paintLanes (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (findColour (StyleSheet::listBackgroundColourId));
    drain();

    // Turns drawing order into signal numbers, since the rings hold gate at 2 and 3 and expand at
    // 4 and 5.
    static constexpr int order[numSignals] = { 0, 1, 4, 5, 2, 3 };
    auto c = stageColour (0);

    for (int p = 0; p < numSignals; ++p)
    {
        const auto lane = p / 2;
        auto& path = lanePaths[(size_t) p];
        path = buildLanePath (histories[(size_t) order[p]].data(), writeIndices[(size_t) order[p]]);

        if (p == 2)
            c = stageColour (1);
        else if (p == 4)
            c = stageColour (2);
        else
            c = c.withRotatedHue (0.05f);

        path.applyTransform (path.getTransformToScaleToFit (laneBox (lane, w, h), false));

        juce::ColourGradient gradient (juce::Colours::transparentBlack, 0.0f, 0.0f, juce::Colours::transparentBlack, (float) w, 0.0f, false);
        gradient.addColour (0.1, c);
        gradient.addColour (0.6, c.withAlpha ((juce::uint8) 84));

        // Even positions are a stage's input, filled faintly; odd ones are its output, stroked
        // over that area.
        if (p % 2 == 0)
        {
            const auto bottom = (float) ((lane + 1) * h / 3 - 4);
            path.lineTo ((float) w, bottom);
            path.lineTo (0.0f, bottom);
            path.closeSubPath();

            const auto faint = c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * 0.2f)));
            // Stops 1 and 2 are the ones added at 0.1 and 0.6; the outer two stay transparent, so
            // the area fades out at both sides.
            gradient.setColour (1, faint);
            gradient.setColour (2, faint);
            g.setGradientFill (gradient);
            g.fillPath (path);
        }
        else
        {
            g.setGradientFill (gradient);
            g.strokePath (path, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }
    }

    if (w - 3 > 3)
    {
        for (int r = 0; r < 3; ++r)
        {
            g.setColour (stageColour (r));
            // The mark is scaled into its own lane: at h 300, stage 1 with a threshold of 0.25
            // gives 75 + 100 = 175.
            const auto y = (int) ((1.0f - normalisedThreshold (r)) * (float) h / 3.0f + (float) (r * h / 3));
            g.fillRect (3, y, w - 6, 1);
        }
    }

    paintVignette (g);
}

void LimiterGraph::paintTrail (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto W = (float) previousFrame.getWidth(), H = (float) previousFrame.getHeight();
    const auto fh = (float) h;

    const auto c = drain();
    g.fillAll (juce::Colour (0xFF000000));

    std::array<juce::Path, numSignals> trails;

    if (c >= 1)
    {
        const auto shift = trailShift (1, W, H);

        for (size_t k = 0; k < (size_t) numSignals; ++k)
        {
            auto& path = trails[k];
            // Starting from the last paint's newest point joins this batch to the picture already
            // drawn.
            path.startNewSubPath (lastPoints[k]);

            for (int j = 0; j < c; ++j)
            {
                const auto index = ((writeIndices[k] - c + j) % historyLength + historyLength) % historyLength;
                const juce::Point<float> p (0.0f, trailY (histories[k][(size_t) index], fh));
                path.lineTo (p);

                // Each new value enters at x 0 after the path so far has aged one step. Of three
                // values, the first is shifted twice, the second once, and the newest stays at the
                // left edge and becomes the next start.
                if (j < c - 1)
                    path.applyTransform (shift);
                else
                    lastPoints[k] = p;
            }
        }
    }

    // The old picture ages by the same c - 1 steps as the starting point of each path, which keeps
    // the two aligned. With no value or a single one it stays put.
    const auto m = juce::jmax (0, c - 1);

    {
        juce::Graphics frame (currentFrame);
        frame.fillAll (juce::Colour (0xFF000000));
        frame.drawImageTransformed (previousFrame, trailShift (m, W, H));
        frame.setColour (juce::Colour (0xFF000000));
        // Blackens the strip that the shift leaves bare at the left, about 19.6 pixels for m 10
        // and W 400.
        frame.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (1.0f - std::pow (0.995f, (float) m)) * W, fh));

        if (c >= 1)
        {
            const auto expandOutline = trails[5];
            frame.setColour (stageColour (0).withAlpha ((juce::uint8) 128));
            frame.fillPath (closedBelow (trails[0], fh));
            frame.setColour (stageColour (2).withAlpha ((juce::uint8) 128));
            frame.fillPath (closedBelow (trails[1], fh));
            const auto expandArea = closedBelow (trails[5], fh);
            frame.setColour (stageColour (1).withAlpha ((juce::uint8) 128));
            frame.fillPath (expandArea);
            // The order of fills matters: the area under expand's input is painted opaque black
            // over everything drawn so far, and expand's output then goes on top as an outline and
            // a second, half-transparent fill.
            frame.setColour (juce::Colour (0xFF000000));
            frame.fillPath (closedBelow (trails[4], fh));

            frame.setColour (green);
            frame.strokePath (expandOutline, juce::PathStrokeType (2.7f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
            frame.setColour (green.withAlpha ((juce::uint8) 128));
            frame.fillPath (expandArea);
        }
    }

    g.drawImageAt (currentFrame, 0, 0);
    // The finished picture becomes the base of the next paint. Threshold marks and vignette are
    // drawn to the screen alone; in the picture they would be dragged along with the trail.
    juce::Graphics (previousFrame).drawImageAt (currentFrame, 0, 0);

    if (w - 3 > 3)
    {
        juce::ColourGradient fade (stageColour (0), 0.0f, 0.0f, juce::Colour (0xFF000000), (float) w, 0.0f, false);

        for (int s = 0; s < 3; ++s)
        {
            fade.setColour (0, stageColour (s));
            g.setGradientFill (fade);
            g.fillRect (3, (int) ((1.0f - normalisedThreshold (s)) * fh), w - 6, 1);
        }
    }

    paintVignette (g);
}
