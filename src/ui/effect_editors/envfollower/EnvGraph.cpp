/*
 * Keeps level and envelope in two ring buffers and turns them into two stroked curves. The timer
 * just requests a repaint; paint() pulls new values from the processor's FIFOs, moves the write
 * indices on and rebuilds both paths, so the history advances when the component is painted. The
 * mouse handlers write to the threshold parameter, whose value comes back into the drawing as the
 * floor of the level curve.
 */
#include "ui/effect_editors/envfollower/EnvGraph.h"

#include "effects/motion/envfollower/EnvFollowerProcessor.h"

namespace
{
// The shared panel frame and graph background belong to the program's look; until it provides them
// the graph draws none.
void paintPanelBackground (juce::Graphics&, juce::Component&, bool, juce::Colour) {}
void paintGraphBackground (juce::Graphics&, juce::Component&) {}

float verticalSpan (const juce::Path& p)
{
    return p.getBounds().getHeight();
}
} // namespace

EnvGraph::EnvGraph (EnvFollowerProcessor* processorToShow, MidiParam* thresholdToSet)
    : processor (processorToShow), threshold (thresholdToSet)
{
    startTimer (40);
}

EnvGraph::~EnvGraph()
{
    stopTimer();
}

void EnvGraph::timerCallback()
{
    repaint();
}

float EnvGraph::getLevelHistory (int ago) const noexcept
{
    // levelIndex is the slot written next, so the newest value sits one before it. Adding
    // historyLength brings a negative remainder back into range: with levelIndex 0 and ago 0, -1
    // becomes 299.
    return levelHistory[(size_t) (((levelIndex - 1 - ago) % historyLength + historyLength) % historyLength)];
}

float EnvGraph::getEnvelopeHistory (int ago) const noexcept
{
    return envelopeHistory[(size_t) (((envelopeIndex - 1 - ago) % historyLength + historyLength) % historyLength)];
}

void EnvGraph::setThresholdFrom (const juce::MouseEvent& e)
{
    if (threshold == nullptr || getHeight() <= 0)
        return;

    // The top edge is 1 and the bottom 0: in a height of 200, y = 50 gives 0.75. A drag can leave
    // the component, hence the clamp.
    const auto v = juce::jlimit (0.0f, 1.0f, 1.0f - (float) e.y / (float) getHeight());
    threshold->setNormalisedValue (v, true, 0.0);
}

void EnvGraph::mouseDown (const juce::MouseEvent& e)
{
    setThresholdFrom (e);
}

void EnvGraph::mouseDrag (const juce::MouseEvent& e)
{
    setThresholdFrom (e);
}

void EnvGraph::paint (juce::Graphics& g)
{
    g.fillAll (findColour (10034));

    if (processor != nullptr)
    {
        levelIndex = (levelIndex + processor->levelFifo.readLatest (levelHistory.data(), historyLength, levelIndex)) % historyLength;
        envelopeIndex = (envelopeIndex + processor->envelopeFifo.readLatest (envelopeHistory.data(), historyLength, envelopeIndex)) % historyLength;
    }

    // Levels are negated because y grows downwards. A threshold of -20 gives a floor of 35, so a
    // level of -60 is drawn at 35; without a threshold the floor is 100.
    const auto floorDb = threshold != nullptr ? -juce::jlimit (-100.0f, 0.0f, threshold->getValueInUnits() - 15.0f) : 100.0f;

    juce::Path level, envelope;
    level.startNewSubPath (0.0f, 0.0f);
    level.lineTo (0.0f, floorDb);
    // These two points make the bounds span at least 0..1, so a flat envelope is not stretched to
    // full height.
    envelope.startNewSubPath (0.0f, 0.0f);
    envelope.lineTo (0.0f, 1.0f);

    for (int i = 0; i < historyLength; ++i)
    {
        const auto k = (size_t) ((levelIndex + i + 1) % historyLength);
        level.lineTo ((float) i, juce::jmin (-levelHistory[k], floorDb));
        const auto e = (size_t) ((envelopeIndex + i + 1) % historyLength);
        envelope.lineTo ((float) i, envelopeHistory[e]);
    }

    level.lineTo ((float) historyLength - 1.0f, floorDb);
    level.closeSubPath();
    envelope.lineTo ((float) historyLength - 1.0f, 1.0f);

    const auto w = (float) getWidth(), h = (float) getHeight();

    // place() divides by the path's height, so a flat path must not reach it. A threshold of 15 or
    // more makes the floor 0, which can flatten the level curve.
    if (verticalSpan (level) >= 0.01f && verticalSpan (envelope) >= 0.01f && w > 8.0f && h > 0.0f)
    {
        const auto place = [] (juce::Path& p, float x0, float x1, float y0, float y1) {
            const auto b = p.getBounds();
            // Scaling works about the origin, so the bounds are moved there first and to (x0, y0)
            // last.
            p.applyTransform (juce::AffineTransform::translation (-b.getX(), -b.getY())
                                  .scaled ((x1 - x0) / juce::jmax (1.0e-6f, b.getWidth()), (y1 - y0) / b.getHeight())
                                  .translated (x0, y0));
        };

        place (level, 4.0f, w - 4.0f, h / 3.0f, h - 8.0f);
        place (envelope, 4.0f, w - 4.0f, 8.0f, 8.0f + h / 3.0f);

        const auto levelColour = findColour (10006);
        const auto envelopeColour = findColour (10005);
        g.setColour (juce::Colour::fromHSV (levelColour.getHue(), levelColour.getSaturation(), 0.4f, 1.0f));
        g.strokePath (level, juce::PathStrokeType (0.7f));
        g.setColour (juce::Colour::fromHSV (envelopeColour.getHue(), envelopeColour.getSaturation(), 0.4f, 1.0f));
        g.strokePath (envelope, juce::PathStrokeType (1.1f));

        paintPanelBackground (g, *this, false, juce::Colour (0x00000000));
        paintGraphBackground (g, *this);
    }
}
