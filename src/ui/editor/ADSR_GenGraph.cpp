/*
 * Draws an envelope as one curve and lets the mouse reshape it. Each paint derives a fresh Shape
 * from the generator's parameters, builds the curve in full component coordinates, then insets it
 * and adds the running stage on top. The stage shares from that paint are kept for mouseMove,
 * which picks the stage under the pointer; mouseDown records the starting values and mouseDrag
 * writes changed ones back through the parameters. Timer ticks and generator changes only ask for
 * a repaint, so paint is where the picture is worked out.
 */
#include "ui/editor/ADSR_GenGraph.h"

#include "effects/motion/envelope/ADSR_Generator.h"
#include "ui/toolkit/PanelPainters.h"

#include <cmath>

namespace
{
float unitsOf (const ADSR_Generator& generator, int index)
{
    auto* p = generator.getParam (index);
    return p != nullptr ? p->getValueInUnits() : 0.0f;
}

float normalisedOf (const ADSR_Generator& generator, int index)
{
    auto* p = generator.getParam (index);
    return p != nullptr ? p->getNormalisedValue() : 0.0f;
}
} // namespace

// What the generator's parameters make of the graph: times, levels, slopes and the stage shares.
struct ADSR_GenGraph::Shape
{
    float attack = 0.0f, decay = 0.0f, release = 0.0f, total = 0.0f;
    float sustain = 0.0f, attackSlope = 0.0f, decaySlope = 0.0f, releaseSlope = 0.0f;
    bool decayOn = true;
    // In the order attack, decay, sustain, release; they add up to 1, or are all 0 when there is
    // no time to divide.
    std::array<float, 4> shares {};
};

ADSR_GenGraph::ADSR_GenGraph (ADSR_Generator* generatorToShow) : generator (generatorToShow)
{
    setName ("Envelope");
    setRepaintsOnMouseActivity (true);

    if (generator != nullptr)
        generator->addChangeListener (this);

    // At 50 ms the graph is redrawn about twenty times a second, which keeps the running point
    // moving without any edit.
    startTimer (timerIntervalMs);
    setSize (150, 200);
}

ADSR_GenGraph::~ADSR_GenGraph()
{
    if (generator != nullptr)
        generator->removeChangeListener (this);

    stopTimer();
}

ADSR_GenGraph::Shape ADSR_GenGraph::findShape() const
{
    Shape shape;
    if (generator == nullptr)
        return shape;

    const auto& gen = *generator;
    shape.attack = unitsOf (gen, ADSR_Generator::attackIndex);
    shape.decay = unitsOf (gen, ADSR_Generator::decayIndex);
    shape.release = unitsOf (gen, ADSR_Generator::releaseIndex);
    shape.sustain = normalisedOf (gen, ADSR_Generator::sustainIndex);
    shape.attackSlope = normalisedOf (gen, ADSR_Generator::attackSlopeIndex);
    shape.decaySlope = normalisedOf (gen, ADSR_Generator::decaySlopeIndex);
    shape.releaseSlope = normalisedOf (gen, ADSR_Generator::releaseSlopeIndex);
    shape.decayOn = gen.decayEnabled;

    // Sustain is a level without a time, so it adds nothing to the total.
    shape.total = shape.decayOn ? shape.attack + shape.decay + shape.release : shape.attack + shape.release;

    // no time at all has no proportions
    if (shape.total > 0.0f)
    {
        // Sustain gets a fixed fifth of the width and the timed stages divide the other 0.8.
        // Attack 100, decay 200 and release 100 give a total of 400 and shares of 0.2, 0.4, 0.2
        // and 0.2.
        if (shape.decayOn)
            shape.shares = { 0.8f * shape.attack / shape.total, 0.8f * shape.decay / shape.total, 0.2f, 0.8f * shape.release / shape.total };
        else
            shape.shares = { shape.attack / shape.total, 0.0f, 0.0f, shape.release / shape.total };
    }

    return shape;
}

void ADSR_GenGraph::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (findColour (10034));

    const auto shape = findShape();
    // Stored before the early return, so mouseMove also sees the zero shares of an empty envelope.
    stageWidths = shape.shares;

    if (generator == nullptr || shape.total <= 0.0f || w <= 0.0f || h <= 0.0f)
        return;

    const auto [a, d, s, r] = shape.shares;
    // y grows downwards: a sustain of 0.75 in a height of 200 lies at y 50. Without a decay the
    // release falls from the peak, at y 0.
    const auto sustainY = shape.decayOn ? (1.0f - shape.sustain) * h : 0.0f;

    const juce::Point<float> start (0.0f, h), attackEnd (a * w, 0.0f);
    const juce::Point<float> decayEnd ((a + d) * w, sustainY), sustainEnd ((a + d + s) * w, sustainY);
    const auto releaseStart = shape.decayOn ? sustainEnd : attackEnd;
    const juce::Point<float> end (w, h);

    // Each control point sits midway across its stage, and the slope moves it between the stage's
    // upper and lower level. A slope of 0.5 gives a straight line: with h 200 and sustainY 50 the
    // release control lies at y 125, halfway down. Lower slopes bow the curve up, higher ones make
    // it sag.
    const juce::Point<float> attackControl (a * w / 2.0f, shape.attackSlope * h);
    const juce::Point<float> decayControl ((attackEnd.x + decayEnd.x) / 2.0f, shape.decaySlope * sustainY);
    const juce::Point<float> releaseControl ((releaseStart.x + end.x) / 2.0f, h + (shape.releaseSlope - 1.0f) * (h - sustainY));

    juce::Path curve;
    curve.startNewSubPath (start);
    curve.quadraticTo (attackControl, attackEnd);
    if (shape.decayOn)
    {
        curve.quadraticTo (decayControl, decayEnd);
        curve.lineTo (sustainEnd);
    }
    curve.quadraticTo (releaseControl, end);

    // The running stage, read as the audio thread last left it.
    const int stage = generator->state;
    const auto stageTime = (float) generator->stageTime;
    // Kept within 0 to 1 because brightness, hue and glow radius are all computed from it.
    const auto level = juce::jlimit (0.0f, 1.0f, (float) generator->level.load());

    juce::Path progress;
    float stageLength = 0.0f;

    // Only a timed stage sets stageLength. Sustain therefore traces its line without a glowing
    // point, and an idle generator leaves progress empty.
    switch (stage)
    {
        case ADSR_Generator::attack:
            progress.startNewSubPath (start);
            progress.quadraticTo (attackControl, attackEnd);
            stageLength = shape.attack;
            break;
        case ADSR_Generator::decay:
            progress.startNewSubPath (attackEnd);
            progress.quadraticTo (decayControl, decayEnd);
            stageLength = shape.decay;
            break;
        case ADSR_Generator::sustain:
            if (shape.decayOn)
            {
                progress.startNewSubPath (decayEnd);
                progress.lineTo (sustainEnd);
            }
            break;
        case ADSR_Generator::release:
            progress.startNewSubPath (releaseStart);
            progress.quadraticTo (releaseControl, end);
            stageLength = shape.release;
            break;
        default:
            break;
    }

    // a stage of no time has no way to go, so no point along it
    const auto proportion = stageLength > 0.0f ? stageTime / stageLength : 0.0f;

    // Insets the drawing by 4 at the left, right and bottom and by 8 at the top. Both paths are
    // moved before stroking and measuring, so line widths stay unscaled and the glow lands on the
    // visible curve.
    const auto toArea = juce::AffineTransform::scale ((w - 8.0f) / w, (h - 12.0f) / h).translated (4.0f, 8.0f);
    curve.applyTransform (toArea);
    progress.applyTransform (toArea);

    // Longer envelopes shift the hue further: a total of 2000 gives 0.03 of a turn, 20000 gives
    // 0.3.
    const auto m = shape.total * 0.3f / 20000.0f;
    const auto accent = findColour (10005), light = findColour (10020);
    juce::ColourGradient fill (accent.withRotatedHue (m / 2.0f), w / 2.0f, 0.0f, light.withRotatedHue (m).withBrightness (0.0f), w, h, true);
    fill.addColour (0.66, light.withRotatedHue (0.8f * m));
    fill.addColour (0.8, light.withRotatedHue (m));

    g.setGradientFill (fill);
    g.strokePath (curve, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    // Filling closes the path along the bottom edge, so the area under the curve is coloured. The
    // second fill, black at 80 percent, then dims it to a faint tint.
    g.fillPath (curve);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    g.fillPath (curve);

    const auto running = accent.withBrightness (0.5f + 0.5f * level).withRotatedHue (0.1f * level);
    g.setColour (running);
    g.strokePath (progress, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    if (proportion != 0.0f && std::isfinite (proportion))
    {
        // The share of time becomes a share of path length: 30 out of 120 puts the point a quarter
        // of the way along the line, not a quarter of the way across.
        const auto distance = proportion * progress.getLength ({}, 0.6f);
        const auto point = progress.getPointAlongPath (distance, {}, 0.36f);
        const auto centre = running.withRotatedHue (0.1f * level);
        const auto glowColour = centre.withBrightness (juce::jmin (1.0f, centre.getBrightness() * (1.0f + 0.3f * level)));
        const auto radius = 7.0f * level + 4.0f;

        // The gradient is fully transparent from the radius outwards, so filling the whole
        // component paints just a spot, 4 to 11 pixels in radius depending on the level.
        g.setGradientFill (juce::ColourGradient (glowColour, point, glowColour.withAlpha (0.0f), point.translated (radius, 0.0f), true));
        g.fillAll();
    }

    if (isMouseOverOrDragging() && dragTarget != none)
    {
        // stage boundaries in the inset drawing area; decay and sustain only while there is a decay
        const auto inner = w - 8.0f;
        const auto edge = [inner] (float share) { return 4.0f + share * inner; };
        float from = 0.0f, to = 0.0f;
        bool shown = true;

        switch (dragTarget)
        {
            case attackTarget:
                from = edge (0.0f);
                to = edge (a);
                break;
            case decayTarget:
                from = edge (a);
                to = edge (a + d);
                shown = shape.decayOn;
                break;
            case sustainTarget:
                from = edge (a + d);
                to = edge (a + d + s);
                shown = shape.decayOn;
                break;
            case releaseTarget:
                from = edge (a + d + s);
                to = edge (a + d + s + r);
                break;
            default: shown = false; break;
        }

        if (shown)
        {
            g.setColour (findColour (10006).withAlpha (0.13f));
            g.fillRect (from, 4.0f, to - from, h - 8.0f);
        }
    }

    paintGraphBackground (g, *this);
    paintPanelBackground (g, *this);
}

void ADSR_GenGraph::mouseMove (const juce::MouseEvent& e)
{
    // by the full width, not the inset drawing area
    const auto x = e.position.x, w = (float) getWidth();
    const auto [a, d, s, r] = stageWidths;

    // The tests run left to right on running sums. With the decay off, d and s are 0, so the decay
    // and sustain tests repeat the attack test and the pointer falls through to release. JUCE
    // sends no mouseMove while a button is held, so a drag keeps its target.
    if (x <= a * w)
        dragTarget = attackTarget;
    else if (x <= (a + d) * w)
        dragTarget = decayTarget;
    else if (x <= (a + d + s) * w)
        dragTarget = sustainTarget;
    else if (x <= (a + d + s + r) * w)
        dragTarget = releaseTarget;

    repaint();
}

void ADSR_GenGraph::mouseDown (const juce::MouseEvent&)
{
    if (generator == nullptr)
        return;

    // mouseDrag reads these by position: attack slope, decay slope, sustain, release slope.
    dragStartValues = { normalisedOf (*generator, ADSR_Generator::attackSlopeIndex), normalisedOf (*generator, ADSR_Generator::decaySlopeIndex),
                        normalisedOf (*generator, ADSR_Generator::sustainIndex), normalisedOf (*generator, ADSR_Generator::releaseSlopeIndex) };
}

void ADSR_GenGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (generator == nullptr)
        return;

    // Measured from the press and added to the starting value, so repeated drag events don't
    // accumulate. Dragging 25 pixels down takes a slope of 0.5 to 0.75; dragging 30 up takes a
    // sustain of 0.5 to 0.8.
    const auto v = (float) juce::roundToInt (e.position.y - e.mouseDownPosition.y) / 100.0f;
    const auto set = [this] (int index, float value) {
        if (auto* p = generator->getParam (index))
            p->setNormalisedValue (juce::jlimit (0.0f, 1.0f, value), true, 0.0);
    };

    switch (dragTarget)
    {
        case attackTarget: set (ADSR_Generator::attackSlopeIndex, dragStartValues[0] + v); break;
        case decayTarget: set (ADSR_Generator::decaySlopeIndex, dragStartValues[1] + v); break;
        // up raises the level
        case sustainTarget: set (ADSR_Generator::sustainIndex, dragStartValues[2] - v); break;
        case releaseTarget: set (ADSR_Generator::releaseSlopeIndex, dragStartValues[3] + v); break;
        default: break;
    }

    repaint();
}
