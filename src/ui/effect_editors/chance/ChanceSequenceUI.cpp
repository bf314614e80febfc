/*
 * Turns stored step chances into bars and pointer positions back into chances. A press or drag
 * goes through setFromMouse() and stepAndChanceAt() into the sequence; painting goes the other
 * way, from chanceOfColumn() through getBarArea(). The view keeps no copy of the chances: each
 * paint reads the sequence and the shared play head afresh, so a change made elsewhere shows at
 * the next timer tick. A null sequence is allowed; the mouse then sets nothing.
 */
#include "ui/effect_editors/chance/ChanceSequenceUI.h"

#include "dsp/ChanceSequence.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
juce::Colour scaledBrightness (juce::Colour c, float factor)
{
    return c.withBrightness (juce::jmin (1.0f, c.getBrightness() * factor));
}
} // namespace

ChanceSequenceUI::ChanceSequenceUI (ChanceSequence* sequenceToShow) : sequence (sequenceToShow)
{
    setOpaque (true);
    startTimer (timerIntervalMs);
}

ChanceSequenceUI::~ChanceSequenceUI() { stopTimer(); }

bool ChanceSequenceUI::stepAndChanceAt (juce::Point<float> position, int& step, float& chance) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (sequence == nullptr || w <= 0.0f || h <= 0.0f || position.x < 0.0f || position.x > w)
        return false;

    // The 0.99 cap keeps the right edge inside the last step: with 16 steps, x = w gives 15.84 and
    // so step 15, where 1.0 would give 16, one past the end.
    step = (int) ((float) sequence->getNumSteps() * juce::jlimit (0.0f, 0.99f, position.x / w));
    // Height is clamped where x is rejected: a drag above the view sets 1, one below it 0.
    chance = juce::jlimit (0.0f, 1.0f, 1.0f - position.y / h);
    return true;
}

void ChanceSequenceUI::setFromMouse (juce::Point<float> position)
{
    int step = 0;
    float chance = 0.0f;

    if (stepAndChanceAt (position, step, chance))
        sequence->setChance (step, chance);
}

void ChanceSequenceUI::mouseDown (const juce::MouseEvent& e)
{
    setFromMouse (e.position);
    repaint();
}

void ChanceSequenceUI::mouseDrag (const juce::MouseEvent& e)
{
    setFromMouse (e.position);
    repaint();
}

void ChanceSequenceUI::mouseUp (const juce::MouseEvent&) { repaint(); }
void ChanceSequenceUI::mouseEnter (const juce::MouseEvent&) { repaint(); }
void ChanceSequenceUI::mouseExit (const juce::MouseEvent&) { repaint(); }

float ChanceSequenceUI::chanceOfColumn (int column) const
{
    if (sequence == nullptr)
        return 0.0f;

    const auto n = sequence->getNumSteps();
    // Columns map onto steps by proportion: with 16 steps column 15 is step 15, with 8 steps
    // columns 2 and 3 both show step 1. With no steps the test below yields 0.
    const auto step = (int) ((float) n * juce::jlimit (0.0f, 0.99f, (float) column * 0.0625f));
    return step < n ? sequence->getChance (step) : 0.0f;
}

juce::Rectangle<float> ChanceSequenceUI::getBarArea (int column) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto c = chanceOfColumn (column);
    const auto cw = (w - 8.0f) * 0.0625f;
    const auto x = cw * (float) column + 4.0f;
    // Capping the top at h - 3 leaves a chance of 0 a bar one pixel high. At h = 100 a chance of
    // 0.5 gives t = 50 and a height of 48, so the bar runs from 51 to 99.
    const auto t = juce::jmin ((1.0f - c) * h, (h - 2.0f) - 1.0f);
    const auto bh = juce::jmax ((h - 2.0f) - t, 1.0f);
    return { x + 1.0f, t + 1.0f, cw - 2.0f, bh };
}

int ChanceSequenceUI::getCursorX() const
{
    const auto& head = sharedData->playHead;
    const auto numerator = head.getTimeSigNumerator();
    // The fraction of the bar already played: in 4/4, position 6 gives 1.5 and so 0.5, half the
    // width. A negative position wraps below: -1 gives -0.25, then 0.75.
    auto p = numerator != 0 ? std::fmod (head.getPpqPosition() / (double) numerator, 1.0) : 0.0;

    if (! std::isfinite (p))
        p = 0.0;
    if (p < 0.0)
        p += 1.0;

    return (int) ((double) getWidth() * p);
}

void ChanceSequenceUI::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    if (w < minimumWidth)
        return;

    updateShiftedColours();

    const auto panel = findColour (StyleSheet::panelColourId);
    const auto lightPalette = getLookAndFeel().findColour (StyleSheet::seedTintColourId).getBrightness() >= 0.5f;
    const auto dark = panel.withBrightness (lightPalette ? 0.3f : 0.1f);
    const auto light = panel.withBrightness (lightPalette ? 0.45f : 0.25f);

    // four beat bands, each light at its left and dark at its right
    juce::ColourGradient bands (light, 0.0f, 0.0f, dark, (float) w, 0.0f, false);
    // Stops in close pairs make the colour jump from dark back to light instead of fading, which
    // draws the edges between the beats.
    for (const auto& [at, colour] : { std::pair { 0.25, dark }, { 0.2501, light }, { 0.5, dark }, { 0.501, light }, { 0.75, dark }, { 0.7501, light } })
        bands.addColour (at, colour);
    g.setGradientFill (bands);
    g.fillAll();

    const auto fired = sequence != nullptr ? sequence->getLastFiredStep() : -1;
    const auto barBase = light.withBrightness (lightPalette ? 0.3f : 0.6f);
    const auto accent = findColour (StyleSheet::accentColourId);

    for (int j = 0; j < 16; ++j)
    {
        const auto base = j == fired ? accent : barBase;
        const auto area = getBarArea (j);

        // The gradient spans the view, not the bar, so bars of different heights have the same
        // shade at the same y.
        g.setGradientFill (juce::ColourGradient (scaledBrightness (base, 0.85f), 0.0f, 0.0f, scaledBrightness (base, 0.33f), 0.0f, (float) h, false));
        g.fillRect (area);
        g.setGradientFill (juce::ColourGradient (scaledBrightness (base, 1.05f), 0.0f, 0.0f, scaledBrightness (base, 0.75f), 0.0f, (float) h, false));
        g.drawRect (area, 1.0f);
    }

    if (h - 2 > 2)
    {
        g.setColour (accent);
        g.fillRect (getCursorX(), 2, 1, h - 4);
    }

    paintPanelBackground (g, *this);
    paintGraphBackground (g, *this);

    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Italic", 12.0f));
    g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 0x99));
    g.drawText ("Measure", juce::Rectangle<int> (14, 5, 50, 12), juce::Justification::centredLeft, true);

    {
        const juce::Graphics::ScopedSaveState saved (g);
        // A quarter turn anticlockwise about (10, h) makes the text read upwards in the leftmost
        // 12 pixels, its end about 17 pixels below the top.
        g.addTransform (juce::AffineTransform::rotation (-1.57f, 10.0f, (float) h));
        g.drawText ("Chance", juce::Rectangle<int> (5, h - 10, h - 12, 12), juce::Justification::centredRight, true);
    }
}
