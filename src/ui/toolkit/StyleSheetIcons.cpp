/*
 * Draws the style sheet's icons as vector paths and gives each numbered slot its stroke width,
 * stroke and fill. Shapes needed by several slots come from small builder functions, one-off
 * shapes are built in local blocks, and both end in setIcon, which writes into the drawables held
 * by the class. Most colours are fixed, but some are read from the palette and one outline comes
 * from a typeface, so both must be in place before rebuildIcons runs, and it must run again for a
 * palette change to show. Every path uses its own units with y growing downwards, so extents
 * differ between icons and some reach below zero.
 */
#include "ui/toolkit/StyleSheet.h"

#include <optional>

namespace
{
using juce::Colour;
using juce::Path;

constexpr float pi = juce::MathConstants<float>::pi;

// Colours are packed as alpha, red, green, blue. Passing transparent replaces a fill with nothing
// visible, which is not the same as passing nullopt, where the old fill stays.
const Colour white (0xffffffff), grey (0xff808080), gold (0xffffd700), lightBlue (0xffadd8e6), darkRed (0xff8b0000),
    green (0xff008000), yellowGreen (0xff9acd32), goldenrod (0xffdaa520), lightGrey (0xffd3d3d3),
    lightGreen (0xff90ee90), transparent (0x00000000);

// Sets an icon's shape and looks; a look left empty keeps what the drawable has.
void setIcon (juce::DrawablePath& icon,
              const Path& path,
              std::optional<float> thickness,
              std::optional<juce::FillType> stroke,
              std::optional<juce::FillType> fill)
{
    icon.setPath (path);
    // The test is whether a value is present, not whether it is non-zero, so a thickness of 0.0f
    // is still applied.
    if (thickness)
        icon.setStrokeThickness (*thickness);
    if (stroke)
        icon.setStrokeFill (*stroke);
    if (fill)
        icon.setFill (*fill);
}

// Each line is an open subpath of its own, so it encloses no area and shows only through the
// stroke. Lines that meet at a point are not joined there as corners of one outline.
void addLine (Path& p, float x1, float y1, float x2, float y2)
{
    p.startNewSubPath (x1, y1);
    p.lineTo (x2, y2);
}

// A point on a circle, the angle measured clockwise from twelve o'clock.
juce::Point<float> onCircle (float cx, float cy, float radius, float angle)
{
    // Sine goes with x and cosine is subtracted from y because y grows downwards: angle 0 gives
    // the top of the circle and half pi the right-hand side. The arc calls of juce::Path count
    // angles the same way, so the two can be mixed.
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

Path power()
{
    Path p;
    p.addEllipse (0.0f, 0.0f, 20.0f, 20.0f);
    // addLineSegment adds a thin closed rectangle, not a bare line, so the stroke runs round its
    // edge. With this width of 1 and a stroke of 4 the edges overlap and the bar looks solid, 5
    // wide.
    p.addLineSegment ({ 10.0f, -1.0f, 10.0f, 8.0f }, 1.0f);
    return p;
}

Path playTriangle()
{
    Path p;
    p.addTriangle (0.0f, 0.0f, 0.0f, 40.0f, 35.0f, 20.0f);
    return p;
}

Path bigCircle()
{
    Path p;
    p.addEllipse (0.0f, 0.0f, 45.0f, 45.0f);
    return p;
}

Path stopSquare()
{
    Path p;
    p.addRectangle (0.0f, 0.0f, 16.0f, 16.0f);
    return p;
}

// The tray is left open at the top so that the stroke draws only three sides. Both arrows cover y
// 0 to 7 and stay clear of the floor at 10; only the order of the end points decides where the
// head goes.
Path tray (bool up)
{
    Path p;
    p.startNewSubPath (0.0f, 7.0f);
    p.lineTo (0.0f, 10.0f);
    p.lineTo (10.0f, 10.0f);
    p.lineTo (10.0f, 7.0f);
    p.addArrow (up ? juce::Line<float> (5.0f, 7.0f, 5.0f, 0.0f) : juce::Line<float> (5.0f, 0.0f, 5.0f, 7.0f), 1.0f, 4.0f, 3.0f);
    return p;
}

// The outline is closed and its body spans y 5 to 17, which leaves room for the plus sign that one
// caller adds around y 11.
Path folder()
{
    Path p;
    p.startNewSubPath (0.0f, 2.0f);
    p.lineTo (7.0f, 2.0f);
    p.lineTo (9.0f, 5.0f);
    p.lineTo (20.0f, 5.0f);
    p.lineTo (20.0f, 17.0f);
    p.lineTo (0.0f, 17.0f);
    p.closeSubPath();
    return p;
}

Path circularArrows()
{
    Path p;
    // Two arcs of 0.7 pi start half a turn apart, which leaves a gap of 0.3 pi after each one for
    // its arrowhead.
    for (const auto start : { 0.15f * pi, 1.15f * pi })
    {
        const auto end = start + 0.7f * pi;
        p.addCentredArc (10.0f, 10.0f, 10.0f, 10.0f, 0.0f, start, end, true);
        // For the first arc the end angle is 0.85 pi, so the tip is near (14.5, 18.9) and the
        // direction near (-0.89, 0.45), left and down, as clockwise travel at the lower right must
        // be. The arrow starts 2 units before the arc's end and goes 3 beyond it, so head and arc
        // overlap without a break.
        const auto tip = onCircle (10.0f, 10.0f, 10.0f, end);
        const auto along = juce::Point<float> (std::cos (end), std::sin (end)); // clockwise tangent
        p.addArrow ({ tip - along * 2.0f, tip + along * 3.0f }, 0.5f, 6.0f, 4.0f);
    }
    return p;
}

Path disc()
{
    Path p;
    // The values are diameters, and half of each is taken off the centre (10, 10) to keep the
    // rings concentric: 12 gives a box starting at 4.
    for (const auto d : { 2.0f, 3.0f, 6.0f, 12.0f })
        p.addEllipse (10.0f - d * 0.5f, 10.0f - d * 0.5f, d, d);
    return p;
}

Path circleWithSlash()
{
    Path p;
    p.addEllipse (0.0f, 0.0f, 20.0f, 20.0f);
    // The ends lie on the circle itself: 10 minus 10 times the cosine of 45 degrees is 2.93, and
    // the opposite end is 17.07.
    addLine (p, 2.93f, 2.93f, 17.07f, 17.07f);
    return p;
}

Path rightTriangle()
{
    Path p;
    // Three separate lines rather than a closed triangle, so there is no area to fill and the
    // callers can leave the fill alone.
    addLine (p, 0.0f, 0.0f, 0.0f, 20.0f);
    addLine (p, 0.0f, 20.0f, 20.0f, 20.0f);
    addLine (p, 20.0f, 20.0f, 0.0f, 0.0f);
    return p;
}

Path doubleChevron (bool right)
{
    Path p;
    for (const auto x : { 0.0f, 10.0f })
    {
        p.startNewSubPath (x, 0.0f);
        p.lineTo (x + 8.0f, 10.0f);
        p.lineTo (x, 20.0f);
    }
    // Scaling by -1 alone would move the shape to negative x. The chevrons span 0 to 18, so adding
    // 18 afterwards maps x to 18 - x and keeps the same extent: a tip at 8 lands on 10.
    if (! right)
        p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (18.0f, 0.0f));
    return p;
}

Path list()
{
    Path p;
    for (const auto y : { 2.0f, 10.0f, 18.0f })
    {
        p.addEllipse (0.0f, y - 1.0f, 2.0f, 2.0f);
        addLine (p, 6.0f, y, 20.0f, y);
    }
    return p;
}

// The three pages are one path whose rectangles run the same way round, so a translucent fill
// covers their union evenly instead of growing denser where they overlap.
Path stackedPages()
{
    Path p;
    p.addRectangle (6.0f, 0.0f, 14.0f, 16.0f);
    p.addRectangle (3.0f, 2.0f, 14.0f, 16.0f);
    p.addRectangle (0.0f, 4.0f, 14.0f, 16.0f);
    return p;
}

Path arrow (float x1, float y1, float x2, float y2)
{
    Path p;
    p.addArrow ({ x1, y1, x2, y2 }, 2.0f, 10.0f, 8.0f);
    return p;
}

// The door is a notch in the single outline, from x 8 to 12 and up to y 14, so it stays unfilled
// without a second subpath or another winding rule.
Path house()
{
    Path p;
    p.startNewSubPath (10.0f, 0.0f);
    p.lineTo (20.0f, 9.0f);
    p.lineTo (17.0f, 9.0f);
    p.lineTo (17.0f, 20.0f);
    p.lineTo (12.0f, 20.0f);
    p.lineTo (12.0f, 14.0f);
    p.lineTo (8.0f, 14.0f);
    p.lineTo (8.0f, 20.0f);
    p.lineTo (3.0f, 20.0f);
    p.lineTo (3.0f, 9.0f);
    p.lineTo (0.0f, 9.0f);
    p.closeSubPath();
    return p;
}

Path magnifier (bool withPlus)
{
    Path p;
    p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
    // The rim crosses the diagonal at about 8.54, so a handle starting at 8 overlaps it slightly
    // and leaves no gap.
    p.addLineSegment ({ 8.0f, 8.0f, 15.0f, 15.0f }, 2.0f);
    if (withPlus)
    {
        addLine (p, 5.0f, 2.5f, 5.0f, 7.5f);
        addLine (p, 2.5f, 5.0f, 7.5f, 5.0f);
    }
    return p;
}

} // namespace

// Can be called repeatedly, since setPath replaces the old shape. Looks passed as nullopt are not
// reset, so those slots carry over whatever stroke or fill they had before the call.
void StyleSheet::rebuildIcons()
{
    const auto& colours = palette;
    // These are copies taken from the palette at the time of the call. Slots using them follow the
    // theme at the next rebuild, while the named constants above stay the same in every theme.
    const juce::FillType text (colours.text), base (colours.base), panel (colours.panel), accent (colours.accent);
    // The index is the icon's identity and the highest one used is 82, so icons needs at least 83
    // entries before this runs. Changing a number here changes which drawable gets the shape.
    auto at = [this] (int index) -> juce::DrawablePath& { return icons[(size_t) index]; };

    setIcon (at (0), power(), 4.0f, grey, transparent);
    // The cast selects the byte version of withAlpha, where 0x80 is 128 of 255, about half. A
    // plain integer would be ambiguous with the float version, which takes 0 to 1.
    setIcon (at (1), power(), 4.0f, gold, gold.withAlpha ((juce::uint8) 0x80));

    {
        Path p;
        p.startNewSubPath (5.0f, 0.0f);
        // The first point names its type so that the bare pairs after it are read as points too.
        // The same form is used in the other point lists below.
        for (const auto& pt : { juce::Point<float> (0, 11), { 6, 11 }, { 2, 25 }, { 12, 8 }, { 8, 8 }, { 10, 0 } })
            p.lineTo (pt);
        p.closeSubPath();
        setIcon (at (2), p, 2.0f, lightBlue, lightBlue.withAlpha ((juce::uint8) 0x4c));
    }

    setIcon (at (3), bigCircle(), 6.0f, darkRed, darkRed.withAlpha (0.5f));
    setIcon (at (4), bigCircle(), 6.0f, darkRed, Colour (0xffff0000));
    setIcon (at (5), bigCircle(), 8.0f, Colour (0xffaa0000), transparent);
    setIcon (at (6), bigCircle(), 8.0f, Colour (0xffff0000), Colour (0xff0000ff));

    {
        Path p;
        p.addQuadrilateral (10.0f, 0.0f, 0.0f, 5.0f, 10.0f, 10.0f, 20.0f, 5.0f);
        for (const auto y : { 9.0f, 13.0f })
        {
            p.startNewSubPath (0.0f, y);
            p.lineTo (10.0f, y + 5.0f);
            p.lineTo (20.0f, y);
        }
        setIcon (at (7), p, 2.0f, darkRed, Colour (0xffff0000).withAlpha (0.5f));
    }

    setIcon (at (8), playTriangle(), 3.0f, green, Colour (0xff006400));

    {
        Path p;
        // The bars are 2 wide and 10 apart; a stroke of 5 widens each to 7 and closes its middle,
        // which leaves a gap of 3 between them.
        p.addLineSegment ({ 5.0f, 0.0f, 5.0f, 20.0f }, 2.0f);
        p.addLineSegment ({ 15.0f, 0.0f, 15.0f, 20.0f }, 2.0f);
        setIcon (at (9), p, 5.0f, text, transparent);
    }

    setIcon (at (10), playTriangle(), 3.0f, green, lightGreen);
    setIcon (at (11), playTriangle(), 3.0f, lightGrey, transparent);

    {
        Path p;
        p.addArrow ({ 10.0f, 0.0f, 10.0f, 10.0f }, 2.0f, 4.0f, 4.0f);
        p.addLineSegment ({ 5.0f, 12.0f, 15.0f, 12.0f }, 1.0f);
        setIcon (at (12), p, 1.0f, Colour (0xffb8860b), goldenrod);
    }

    setIcon (at (13), stopSquare(), 3.0f, Colour (0xff0000ff), Colour (0xff00008b));

    {
        auto toEnd = playTriangle();
        addLine (toEnd, 35.0f, 0.0f, 35.0f, 40.0f);
        setIcon (at (14), toEnd, 5.0f, green, transparent);

        Path toStart;
        // The forward triangle mirrored by hand, x becoming 35 - x, so the tip at 35 moves to 0
        // and the bar moves with it.
        toStart.addTriangle (35.0f, 0.0f, 35.0f, 40.0f, 0.0f, 20.0f);
        addLine (toStart, 0.0f, 0.0f, 0.0f, 40.0f);
        setIcon (at (15), toStart, 5.0f, green, transparent);
    }

    setIcon (at (16), stopSquare(), 3.0f, Colour (0xff87ceeb), Colour (0xff0000ff));
    setIcon (at (17), tray (true), 1.0f, white, transparent);
    setIcon (at (18), tray (false), 1.0f, white, transparent);

    {
        auto p = folder();
        addLine (p, 14.0f, 8.0f, 14.0f, 14.0f);
        addLine (p, 11.0f, 11.0f, 17.0f, 11.0f);
        setIcon (at (19), p, 1.5f, white, transparent);
    }

    {
        Path p;
        for (const auto& c : { juce::Point<float> (3, 10), { 17, 3 }, { 17, 17 } })
            p.addEllipse (c.x - 3.0f, c.y - 3.0f, 6.0f, 6.0f);
        // The lines run from centre to centre, not from rim to rim, so they reach inside the
        // circles.
        addLine (p, 3.0f, 10.0f, 17.0f, 3.0f);
        addLine (p, 3.0f, 10.0f, 17.0f, 17.0f);
        setIcon (at (20), p, 1.0f, text, base);
    }

    {
        Path p;
        addLine (p, 0.0f, 0.0f, 25.0f, 25.0f);
        addLine (p, 25.0f, 0.0f, 0.0f, 25.0f);
        setIcon (at (21), p, 6.0f, text, std::nullopt);
    }

    setIcon (at (22), circularArrows(), 3.0f, Colour (0xff006400), transparent);
    setIcon (at (23), circularArrows(), 3.0f, text, transparent);
    setIcon (at (24), circularArrows(), 3.0f, yellowGreen, transparent);
    setIcon (at (25), disc(), 2.0f, white, transparent);
    setIcon (at (26), disc(), 2.0f, text, transparent);
    setIcon (at (27), disc(), 2.0f, yellowGreen, transparent);
    setIcon (at (28), circleWithSlash(), 4.0f, text, transparent);
    setIcon (at (29), circleWithSlash(), 3.0f, Colour (0xffff0000), transparent);
    setIcon (at (30), rightTriangle(), 4.0f, panel, std::nullopt);
    setIcon (at (31), rightTriangle(), 4.0f, goldenrod, std::nullopt);

    {
        Path p;
        p.addArrow ({ 0.0f, 6.0f, 20.0f, 6.0f }, 1.5f, 6.0f, 5.0f);
        p.addArrow ({ 20.0f, 14.0f, 0.0f, 14.0f }, 1.5f, 6.0f, 5.0f);
        // A linear gradient in path units, from y 0 to y 20. The upper arrow at 6 gets a
        // brightness of about 0.62 and the lower one at 14 about 0.38.
        const juce::ColourGradient fade (grey.withBrightness (0.8f), 0.0f, 0.0f, grey.withBrightness (0.2f), 0.0f, 20.0f, false);
        setIcon (at (32), p, 1.0f, juce::FillType (fade), std::nullopt);
    }

    setIcon (at (33), doubleChevron (true), 3.0f, text, std::nullopt);
    setIcon (at (34), doubleChevron (true), 3.0f, lightBlue, std::nullopt);
    setIcon (at (35), doubleChevron (false), 3.0f, text, std::nullopt);
    setIcon (at (36), doubleChevron (false), 3.0f, lightBlue, std::nullopt);

    {
        Path p;
        p.addRectangle (0.0f, 0.0f, 20.0f, 20.0f);
        p.addRectangle (5.0f, 5.0f, 10.0f, 10.0f);
        setIcon (at (37), p, 1.0f, text, transparent);
    }

    setIcon (at (38), list(), 4.0f, grey, transparent);
    setIcon (at (39), list(), 4.0f, gold, transparent);

    {
        Path p;
        // Here the stroke of 1.5 is thinner than the bars' width of 4, so each bar shows as a
        // hollow outline with about 2.5 clear inside.
        for (const auto y : { 2.0f, 10.0f, 18.0f })
            p.addLineSegment ({ 0.0f, y, 20.0f, y }, 4.0f);
        setIcon (at (40), p, 1.5f, lightBlue, transparent);
    }

    setIcon (at (41), stackedPages(), 2.0f, grey, grey.withAlpha (0.33f));
    setIcon (at (42), stackedPages(), 2.0f, Colour (0xfffffacd), Colour (0xfffffacd).withAlpha (0.5f));
    setIcon (at (43), arrow (10.0f, 20.0f, 10.0f, 0.0f), 5.0f, white, transparent);
    setIcon (at (44), arrow (0.0f, 10.0f, 20.0f, 10.0f), 5.0f, white, transparent);
    setIcon (at (45), arrow (10.0f, 20.0f, 10.0f, 0.0f), 5.0f, goldenrod, transparent);
    setIcon (at (46), arrow (10.0f, 0.0f, 10.0f, 20.0f), 5.0f, white, transparent);
    setIcon (at (47), arrow (10.0f, 0.0f, 10.0f, 20.0f), 5.0f, goldenrod, transparent);
    setIcon (at (48), house(), 2.0f, lightBlue, lightBlue.withAlpha (0.3f));
    setIcon (at (49), house(), 5.0f, gold, gold.withAlpha (0.3f));

    {
        Path p;
        p.addStar ({ 10.0f, 10.0f }, 7, 5.0f, 10.0f, 0.0f);
        setIcon (at (50), p, 2.0f, lightBlue, transparent);
    }

    {
        Path p;
        for (const auto x : { 0.0f, 8.0f, 16.0f })
            p.addRectangle (x, 0.0f, 8.0f, 15.0f);
        // The short bars straddle the borders between the rectangles, at x 8 and 16, and stop at 9
        // of the full height of 15.
        for (const auto x : { 8.0f, 16.0f })
            p.addLineSegment ({ x, 0.0f, x, 9.0f }, 3.0f);
        setIcon (at (51), p, 1.0f, lightGreen, transparent);
    }

    {
        Path p;
        p.startNewSubPath (0.0f, 6.0f);
        p.lineTo (5.0f, 6.0f);
        p.lineTo (11.0f, 0.0f);
        p.lineTo (11.0f, 20.0f);
        p.lineTo (5.0f, 14.0f);
        p.lineTo (0.0f, 14.0f);
        p.closeSubPath();
        // Both arcs share the centre (11, 10) and are balanced about half pi, the right-hand side.
        // Starting each as a new subpath keeps a line from being drawn to it from the body or from
        // the other arc.
        p.addCentredArc (11.0f, 10.0f, 5.0f, 5.0f, 0.0f, 0.25f * pi, 0.75f * pi, true);
        p.addCentredArc (11.0f, 10.0f, 8.5f, 8.5f, 0.0f, 0.2f * pi, 0.8f * pi, true);
        const auto salmon = Colour (0xfffa8072);
        setIcon (at (52), p, 1.5f, salmon, salmon.withBrightness (0.5f));
    }

    {
        Path p;
        for (const auto c : { 7.0f, 13.0f })
        {
            p.addLineSegment ({ c, 0.0f, c, 20.0f }, 0.5f);
            p.addLineSegment ({ 0.0f, c, 20.0f, c }, 0.5f);
        }
        setIcon (at (53), p, 1.0f, lightGrey, transparent);
    }

    {
        Path p;
        p.addLineSegment ({ 10.0f, 0.0f, 10.0f, 20.0f }, 2.0f);
        p.addLineSegment ({ 0.0f, 10.0f, 20.0f, 10.0f }, 2.0f);
        setIcon (at (54), p, 0.0f, accent, colours.accent.withAlpha (0.0f));
    }

    {
        Path p;
        addLine (p, 0.0f, 0.0f, 10.0f, 10.0f);
        addLine (p, 10.0f, 0.0f, 0.0f, 10.0f);
        setIcon (at (55), p, 2.0f, lightBlue, transparent);
    }

    setIcon (at (56), folder(), 1.5f, white, transparent);

    {
        Path p;
        p.startNewSubPath (0.0f, 0.0f);
        p.lineTo (10.0f, 0.0f);
        p.lineTo (15.0f, 5.0f);
        p.lineTo (15.0f, 20.0f);
        p.lineTo (0.0f, 20.0f);
        p.closeSubPath();
        // The fold needs only two sides, because the outline already has the diagonal from (10, 0)
        // to (15, 5).
        p.startNewSubPath (10.0f, 0.0f);
        p.lineTo (10.0f, 5.0f);
        p.lineTo (15.0f, 5.0f);
        setIcon (at (57), p, 1.0f, white, transparent);
    }

    {
        Path p;
        p.addRectangle (0.0f, 12.0f, 20.0f, 20.0f);
        // The arc runs from the left over the top to the right and ends at y 8, above the
        // rectangle's upper edge at 12.
        p.addArc (2.0f, 0.0f, 16.0f, 16.0f, -0.5f * pi, 0.5f * pi, true);
        setIcon (at (58), p, 2.0f, gold, gold.withAlpha (0.5f));
    }

    {
        juce::GlyphArrangement glyphs;
        // The typefaces pointer is used without a check, so the fonts must be loaded first. The
        // last argument is the baseline, so the glyph stands mostly at negative y.
        glyphs.addLineOfText (juce::Font (typefaces->semiBold).withHeight (25.0f), "$", 0.0f, 0.0f);
        Path p;
        glyphs.createPath (p);
        setIcon (at (59), p, std::nullopt, green, green);
    }

    {
        Path p;
        // The bars get their width from the segments and are filled, so the tick does not depend
        // on the stroke width, which is left as it was.
        p.addLineSegment ({ 0.0f, 5.0f, 5.0f, 10.0f }, 2.0f);
        p.addLineSegment ({ 5.0f, 10.0f, 10.0f, 0.0f }, 2.0f);
        setIcon (at (60), p, std::nullopt, green, green);
    }

    setIcon (at (61), magnifier (false), 1.0f, white, transparent);
    setIcon (at (62), magnifier (true), 1.0f, white, transparent);

    {
        Path p;
        p.startNewSubPath (0.0f, 0.0f);
        for (const auto& pt : { juce::Point<float> (0, 30), { 50, 30 }, { 50, 0 }, { 40, 0 }, { 35, -10 }, { 15, -10 }, { 10, 0 } })
            p.lineTo (pt);
        p.closeSubPath();
        // The circle is centred at (25, 15), the middle of the 50 by 30 body without the raised
        // part, which goes up to y -10.
        p.addEllipse (15.0f, 5.0f, 20.0f, 20.0f);
        p.setUsingNonZeroWinding (false); // the lens shows as a hole in the body
        setIcon (at (63), p, std::nullopt, std::nullopt, Colour (0xff00bfff).withSaturation (0.6f));
    }

    {
        Path p;
        p.startNewSubPath (4.0f, 16.0f);
        // These arcs continue the current subpath, so they must follow in this order: (4, 16)
        // round the left to (4, 8), over the top to (16, 8), a short line to (17, 6), then round
        // the right to (17, 16). Closing draws the flat base at y 16.
        p.addArc (0.0f, 8.0f, 8.0f, 8.0f, pi, 2.0f * pi);
        p.addArc (4.0f, 2.0f, 12.0f, 12.0f, 1.5f * pi, 2.5f * pi);
        p.addArc (12.0f, 6.0f, 10.0f, 10.0f, 0.0f, pi);
        p.closeSubPath();
        const auto beige = Colour (0xfff5f5dc);
        setIcon (at (64), p, 2.0f, beige, beige.withAlpha (0.6f));
    }

    {
        Path p;
        p.addQuadrilateral (0.0f, 2.0f, 9.0f, 4.0f, 9.0f, 20.0f, 0.0f, 18.0f);
        p.addQuadrilateral (11.0f, 4.0f, 20.0f, 2.0f, 20.0f, 18.0f, 11.0f, 20.0f);
        setIcon (at (65), p, 1.0f, white, transparent);
    }

    {
        Path p;
        p.addEllipse (3.0f, 1.0f, 6.0f, 7.0f);
        // This arc starts a new subpath, so closing it draws a straight base at y 15 from (12, 15)
        // back to (0, 15).
        p.addArc (0.0f, 9.0f, 12.0f, 12.0f, -0.5f * pi, 0.5f * pi, true);
        p.closeSubPath();
        setIcon (at (66), p, 1.0f, lightGrey, grey.withAlpha (0.5f));
    }

    {
        Path p;
        p.startNewSubPath (0.0f, 10.0f);
        for (const auto& pt : { juce::Point<float> (2.5f, 0), { 6, 5 }, { 10, 5 }, { 15, 10 } })
            p.lineTo (pt);
        setIcon (at (67), p, 1.0f, Colour (0xffffa500), transparent);
    }

    {
        Path p;
        // One height per slider, and the loop count must match the array. The knobs are 4 wide at
        // a spacing of 5, and neighbouring heights differ by at least 6, so they stay apart even
        // when the stroke thickens them.
        const float knobs[] = { 6.0f, 14.0f, 4.0f, 10.0f };
        for (int i = 0; i < 4; ++i)
        {
            const auto x = 2.0f + 5.0f * (float) i;
            addLine (p, x, 0.0f, x, 20.0f);
            p.addLineSegment ({ x - 2.0f, knobs[i], x + 2.0f, knobs[i] }, 2.0f);
        }
        setIcon (at (68), p, 2.0f, lightGrey, transparent);
    }

    {
        // Noise: drawn afresh at every rebuild.
        Path p;
        p.startNewSubPath (0.0f, 0.0f);
        auto& random = juce::Random::getSystemRandom();
        for (int i = 0; i < 40; ++i)
            p.lineTo ((float) i, random.nextFloat() * 200.0f - 100.0f);
        p.lineTo (41.0f, 0.0f);
        // Width and height are scaled separately, so the trace fills 200 by 100 whatever values
        // were drawn; the random range affects only its shape. The final point at 41 brings it
        // back to zero level.
        p.scaleToFit (0.0f, 0.0f, 200.0f, 100.0f, false);
        setIcon (at (69), p, std::nullopt, std::nullopt, std::nullopt);
    }

    {
        Path p;
        p.startNewSubPath (0.0f, 0.0f);
        // The last step, 19, reaches about 2.09 pi, so the curve ends just after one full cycle.
        for (int i = 0; i < 20; ++i)
            p.lineTo ((float) i, std::sin ((float) i * 2.2f * pi / 20.0f) * 10.0f);
        setIcon (at (70), p, 1.0f, white, transparent);
    }

    {
        Path p;
        p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
        const juce::ColourGradient redToBlue (Colour (0xffff0000), 0.0f, 0.0f, Colour (0xff0000ff), 10.0f, 10.0f, false);
        setIcon (at (71), p, 2.0f, juce::FillType (redToBlue), juce::FillType (redToBlue));
    }

    {
        // Gear: ten arcs round the centre, alternating radius 10 and 7 (five teeth), and a hub.
        Path p;
        p.startNewSubPath (10.0f, 0.0f);
        for (int i = 0; i < 10; ++i)
        {
            const auto r = (i % 2 == 0) ? 10.0f : 7.0f;
            // Joining each arc to the one before draws the straight flank between radius 10 and 7.
            // The last arc ends at (10, 3), and closing adds the final flank back to (10, 0).
            p.addCentredArc (10.0f, 10.0f, r, r, 0.0f, (float) i * 0.1f * 2.0f * pi, (float) (i + 1) * 0.1f * 2.0f * pi, false);
        }
        p.closeSubPath();
        p.addEllipse (7.5f, 7.5f, 5.0f, 5.0f);
        setIcon (at (72), p, 1.2f, grey, grey.withAlpha (0.6f));
    }

    {
        Path p;
        // The end is written as 2.5 pi, not 0.5 pi, so that the angle grows from the start and the
        // arc sweeps clockwise for 1.7 pi. It ends at (20, 10), where the triangle points down,
        // the way the arc is heading.
        p.addArc (0.0f, 0.0f, 20.0f, 20.0f, 0.8f * pi, 2.5f * pi, true);
        p.addTriangle (17.0f, 10.0f, 20.0f, 16.0f, 23.0f, 10.0f);
        setIcon (at (73), p, 4.0f, lightGreen, transparent);
    }

    {
        Path p;
        const float tops[] = { 5.0f, 2.0f, 3.0f, 6.0f };
        // Bars grow upwards from y 10, so a smaller value in tops makes a taller bar: 2 gives a
        // height of 8, and 6 gives 4.
        for (int i = 0; i < 4; ++i)
            p.addLineSegment ({ 2.0f * (float) i, 10.0f, 2.0f * (float) i, tops[i] }, 1.0f);
        setIcon (at (74), p, std::nullopt, std::nullopt, std::nullopt);
    }

    // 75 stays empty.

    {
        Path lowPass;
        lowPass.startNewSubPath (0.0f, 7.0f);
        lowPass.cubicTo (7.5f, 7.0f, 10.0f, 0.0f, 12.5f, 0.0f);
        lowPass.cubicTo (15.0f, 0.0f, 18.0f, 30.0f, 20.0f, 30.0f);
        lowPass.lineTo (30.0f, 30.0f);
        setIcon (at (76), lowPass, std::nullopt, std::nullopt, std::nullopt);

        // The high pass is the low pass flipped within a height of 20, then turned half round.
        auto highPass = lowPass;
        // The flip maps y to 20 - y and the half turn about the origin negates both axes, so (x,
        // y) becomes (-x, y - 20): the curve is mirrored left to right. The end (30, 30) lands on
        // (-30, 10), so the whole shape lies at negative x.
        highPass.applyTransform (juce::AffineTransform::verticalFlip (20.0f).rotated (pi));
        setIcon (at (77), highPass, std::nullopt, std::nullopt, std::nullopt);
    }

    {
        Path peak;
        peak.startNewSubPath (0.0f, 10.0f);
        peak.lineTo (5.0f, 10.0f);
        peak.cubicTo (10.0f, 10.0f, 15.0f, 0.0f, 20.0f, 0.0f);
        peak.cubicTo (25.0f, 0.0f, 30.0f, 10.0f, 35.0f, 10.0f);
        peak.lineTo (40.0f, 10.0f);
        setIcon (at (78), peak, std::nullopt, std::nullopt, std::nullopt);

        // Flipping within 30 turns the bump into a dip: the base line moves from y 10 to 20 and
        // the top from 0 to 30.
        peak.applyTransform (juce::AffineTransform::verticalFlip (30.0f));
        setIcon (at (79), peak, std::nullopt, std::nullopt, std::nullopt);
    }

    {
        Path shelf;
        shelf.startNewSubPath (0.0f, 0.0f);
        shelf.lineTo (10.0f, 0.0f);
        shelf.cubicTo (11.0f, 0.0f, 11.0f, 10.0f, 12.0f, 10.0f);
        shelf.lineTo (22.0f, 10.0f);
        setIcon (at (80), shelf, std::nullopt, std::nullopt, std::nullopt);

        // The original steps down from y 0 to 10. Flipped within 20 it steps up from 20 to 10.
        shelf.applyTransform (juce::AffineTransform::verticalFlip (20.0f));
        setIcon (at (81), shelf, std::nullopt, std::nullopt, std::nullopt);
    }

    {
        Path band;
        band.startNewSubPath (0.0f, 10.0f);
        band.lineTo (10.0f, 10.0f);
        // The two curves mirror each other about x 13.5, so the plateau from 12 to 15 sits in the
        // middle of the total width of 27.
        band.cubicTo (11.0f, 10.0f, 11.0f, 0.0f, 12.0f, 0.0f);
        band.lineTo (15.0f, 0.0f);
        band.cubicTo (16.0f, 0.0f, 16.0f, 10.0f, 17.0f, 10.0f);
        band.lineTo (27.0f, 10.0f);
        setIcon (at (82), band, std::nullopt, std::nullopt, std::nullopt);
    }
}
