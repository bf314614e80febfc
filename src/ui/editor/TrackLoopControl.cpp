/*
 * Turns clicks and drags on a strip of cells into writes to two parameters and paints the strip
 * from the values read back. cellsFor is the single source of geometry, so painting and hit
 * testing agree as long as both use it. Margin presses change only baseLength, which shifts the
 * whole row; cell presses and drags write the length, and the trigger stays on from a press on a
 * cell until the release. Parameter changes from elsewhere arrive as change messages and cause a
 * repaint.
 */
#include "ui/editor/TrackLoopControl.h"

#include <cmath>

namespace
{
// Lengths pass the parameter's 0..1 scale on their way back, so "equal" allows for its rounding.
bool sameLength (float a, float b) noexcept { return std::abs (a - b) <= 1.0e-4f * juce::jmax (std::abs (a), std::abs (b)); }
} // namespace

// Both parameters are kept by reference, so they must outlive the strip; the destructor
// unregisters from them.
TrackLoopControl::TrackLoopControl (MidiParam& lengthParam, MidiParam& triggerParam) : length (lengthParam), trigger (triggerParam)
{
    length.addChangeListener (this);
    trigger.addChangeListener (this);
    setRepaintsOnMouseActivity (true);
    setOpaque (true);
}

TrackLoopControl::~TrackLoopControl()
{
    trigger.removeChangeListener (this);
    length.removeChangeListener (this);
}

// A cell is at least 30 pixels wide: a strip of 320 has 300 usable pixels and 10 cells of 30,
// while one of 680 stops at 11 cells of 60. Eleven is also the number of doublings shown from 1/64
// to 16, both included.
TrackLoopControl::Cells TrackLoopControl::cellsFor (int stripWidth) noexcept
{
    Cells cells;
    cells.usable = stripWidth - 2 * margin;
    cells.count = juce::jmax (0, juce::jmin (cells.usable / 30, 11));
    // no cells, no width: nothing divides by it
    cells.width = cells.count > 0 ? (float) cells.usable / (float) cells.count : 0.0f;
    return cells;
}

juce::String TrackLoopControl::labelFor (float measures)
{
    static const char* const labels[] = { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16" };
    auto l = shortestLength;

    for (const auto* label : labels)
    {
        // The candidate is doubled from 1/64, which floats hold exactly, so the tolerance is
        // needed only for the value passed in.
        if (sameLength (l, measures))
            return label;
        l *= 2.0f;
    }

    return {};
}

void TrackLoopControl::mouseDown (const juce::MouseEvent& e)
{
    const auto x = e.getPosition().x, w = getWidth();
    const auto cells = cellsFor (w);

    if (x < margin)
    {
        // Halving moves the row one step toward shorter lengths and stops at 1/64.
        if (baseLength > shortestLength)
            baseLength *= 0.5f;
    }
    else if (x <= w - margin)
    {
        if (cells.count > 0)
        {
            trigger.setValueInUnits (1.0f);
            // In a strip of 320, x = 105 gives index 3, and with a base of 1/64 the length is
            // 8/64, or 1/8.
            length.setValueInUnits (baseLength * std::pow (2.0f, (float) cells.indexAt (x)));
        }
    }
    else if (baseLength * std::pow (2.0f, (float) (cells.count - 1)) < longestLength)
    {
        // the last cell never goes beyond the longest length
        baseLength *= 2.0f;
    }

    repaint();
}

void TrackLoopControl::mouseDrag (const juce::MouseEvent& e)
{
    // Only the length is written; the trigger keeps the state mouseDown left it in.
    const auto cells = cellsFor (getWidth());

    if (cells.count > 0)
        length.setValueInUnits (baseLength * std::pow (2.0f, (float) cells.indexAt (e.getPosition().x)));

    repaint();
}

void TrackLoopControl::mouseUp (const juce::MouseEvent&) { trigger.setValueInUnits (0.0f); }

void TrackLoopControl::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    if (w < 30 || h < 30)
        return;

    const auto fw = (float) w, mid = (float) (h / 2);
    g.fillAll (findColour (10000));

    const auto accent = findColour (10005), ink = findColour (10006);
    g.setColour (ink);
    juce::Path arrows;
    arrows.addArrow ({ (float) margin, mid, 0.0f, mid }, 0.0f, 10.0f, 10.0f);
    arrows.addArrow ({ fw - (float) margin, mid, fw, mid }, 0.0f, 10.0f, 10.0f);
    g.fillPath (arrows);

    const bool over = isMouseOver();
    if (over)
    {
        const auto mouseX = getMouseXYRelative().x;
        g.setColour (ink.withAlpha ((juce::uint8) 0x4c));
        if (mouseX <= margin)
            g.fillRect (0, 0, margin, h);
        else if (mouseX > w - margin)
            g.fillRect (w - margin, 0, margin, h);
    }

    const auto cells = cellsFor (w);
    const bool on = triggerIsOn();
    const auto current = length.getValueInUnits();
    g.setFont (11.0f);

    for (int i = 0; i < cells.count; ++i)
    {
        const auto l = baseLength * std::pow (2.0f, (float) i);
        const juce::Rectangle<int> cell ((int) cells.left (i), 4, (int) cells.width, h - 8);
        auto labelColour = ink;

        // The parameter's length need not be on the row: after a shift no cell may match, and then
        // none is marked.
        if (sameLength (l, current))
        {
            const auto colour = on ? accent.withBrightness (0.1f) : ink.withAlpha ((juce::uint8) 0x4c);
            g.setColour (colour);

            if (over || on)
            {
                g.fillRoundedRectangle (cell.toFloat(), 6.0f);

                if (on)
                {
                    g.setColour (accent.withBrightness (1.0f));
                    g.drawRoundedRectangle (cell.toFloat(), 6.0f, 1.0f);
                    labelColour = accent;
                }
            }
            else
            {
                g.drawRoundedRectangle (cell.toFloat(), 6.0f, 1.0f);
            }
        }

        g.setColour (labelColour);
        g.drawFittedText (labelFor (l), cell.getX(), 0, cell.getWidth(), h, juce::Justification::centred, 1, 1.0f);
    }

    g.setColour (findColour (10002));
    g.drawRect (0, 0, w, h, 1);
}
