/*
 * Draws the slider from the live state of its bound parameter, keeping no drawing state of its own
 * besides the three public shades. QM_Slider::paint first derives those shades from the style
 * sheet, the value object's colour, hover, enablement and MIDI learn, then hands over to one of
 * three painters by style and proportions, so the painters rely on paint having run first. The
 * knob and bar receive two 0..1 positions, v for the current value and b for the base, and show
 * the gap between them; the fader receives just b. Later fills cover earlier ones, so the order of
 * drawing is part of the look.
 */
#include "ui/toolkit/QM_Slider.h"

#include "framework/ParameterAutomator.h"
#include "platform/DisplayGuard.h"
#include "ui/toolkit/NameAndValueLabel.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
using juce::Colour;
constexpr float pi = juce::MathConstants<float>::pi;
// JUCE measures these angles clockwise from twelve o'clock, so the travel starts at the lower left
// and covers 270 degrees.
constexpr float travelStart = 1.25f * pi, travel = 1.5f * pi;

// Maps a 0..1 position to its angle: 0 gives 1.25 pi (lower left), 0.5 gives 2 pi (straight up)
// and 1 gives 2.75 pi (lower right). The result grows past 2 pi instead of wrapping, so a smaller
// position has a smaller angle and can serve as the start of an arc.
float angleOf (float x) { return travelStart + x * travel; }

// Multiplies the brightness, so a factor below 1 darkens, as the knob and bar use it too.
Colour brighter (Colour c, float factor) { return c.withMultipliedBrightness (factor); }

// Fills with whatever colour or gradient was set last. The inner proportion is the size of the
// hole: 0.8 leaves a thin ring, 0.1 nearly a full wedge.
void pie (juce::Graphics& g, juce::Rectangle<float> box, float from, float to, float inner)
{
    juce::Path p;
    p.addPieSegment (box, from, to, inner);
    g.fillPath (p);
}
} // namespace

void QM_Slider::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto w = getWidth(), h = getHeight();
    if (w < 5 || h < 5)
        return;

    const bool hover = isMouseOver (true) && isEnabled();
    const auto c = findColour (StyleSheet::panelColourId);
    // Ties the brightness to the panel's but keeps it between 0.65 and 0.85: a panel at 0.5 gives
    // 0.75, hence 0.375 for midColour and about 0.11 for dimColour.
    const auto e = juce::jlimit (0.65f, 0.85f, c.getBrightness() * 0.2f + 0.65f);
    auto* vo = param->getValueObject();
    const auto own = vo != nullptr ? Colour ((juce::uint32) vo->getDisplayStyle()) : Colour (0xffffffff);

    // Opaque white stands for "no colour of its own", which is also the result when there is no
    // value object. Another colour tints mainColour by half and midColour by a quarter, while
    // dimColour stays untinted.
    if (own != Colour (0xffffffff))
    {
        mainColour = c.interpolatedWith (own, 0.5f).withBrightness (e).withSaturation (0.75f);
        midColour = c.interpolatedWith (own, 0.25f).withBrightness (e * 0.5f);
    }
    else
    {
        mainColour = c.withBrightness (e);
        midColour = c.withBrightness (e * 0.5f);
    }
    dimColour = c.withBrightness (e * 0.15f);

    if (hover)
    {
        mainColour = brighter (mainColour, 1.3f);
        midColour = brighter (midColour, 1.3f);
        dimColour = brighter (dimColour, 1.3f);
    }

    if (! isEnabled() || isParentDisabled())
    {
        mainColour = mainColour.withAlpha ((juce::uint8) 128);
        midColour = midColour.withAlpha ((juce::uint8) 128);
        dimColour = dimColour.withAlpha ((juce::uint8) 128);
    }

    // Without a value object there is no position to show, so a plain half-transparent block is
    // drawn. This comes after the shades are set, so they are current even then.
    if (vo == nullptr)
    {
        g.setColour (findColour (StyleSheet::listBackgroundColourId).withAlpha ((juce::uint8) 128));
        g.fillRect (2, 2, w - 4, h - 4);
        return;
    }

    // Orange means a mapping exists already, green that the parameter is still waiting for one.
    if (param->isLearning())
    {
        const auto towards = param->hasMappings() ? Colour (0xffffa500) : Colour (0xff008000);
        mainColour = mainColour.interpolatedWith (towards, 0.3f);
        midColour = midColour.interpolatedWith (towards, 0.3f);
        dimColour = dimColour.interpolatedWith (towards, 0.3f);
    }

    const auto v = param->getValue();
    const auto b = param->getNormalisedValue();

    // The shape limits are not symmetrical: 90 by 60 is already a horizontal bar, whereas 60 by 90
    // is still a knob and 60 by 91 becomes a vertical bar. forceKnob counts under style 7 alone.
    if (style != 7)
        paintFader (g, b);
    else if (forceKnob)
        paintKnob (g, v, b);
    else if ((float) w >= 1.5f * (float) h)
        paintBar (g, v, b, false);
    else if ((float) h > 1.5f * (float) w)
        paintBar (g, v, b, true);
    else
        paintKnob (g, v, b);
}

void QM_Slider::paintKnob (juce::Graphics& g, float v, float b)
{
    const auto fw = (float) getWidth(), fh = (float) getHeight();
    // A NaN value has no angle, so nothing is drawn for it, nor for a knob too small to read.
    if (getHeight() < 20 || getWidth() < 12 || std::isnan (v))
        return;

    // A visible caption takes its height off the top. At 60 by 60 with a 14 pixel caption the
    // radius is min (23, 30) - 2 = 21 and the centre lies at y = 38, so the circle runs from 17 to
    // 59, below the caption.
    const auto labelHeight = nameLabel != nullptr && nameLabel->isVisible() ? nameLabel->getHeight() : 0;
    const auto r = juce::jmin ((fh - (float) labelHeight) * 0.5f, fw * 0.5f) - 2.0f;
    const auto cx = fw * 0.5f, cy = (float) (labelHeight / 2) + fh * 0.5f + 1.0f;
    const auto a = angleOf (v);
    const juce::Rectangle<float> box (cx - r, cy - r, 2.0f * r, 2.0f * r);

    // The cap leans away from the middle of the screen.
    const auto monitor = DisplayGuard::userAreaFor (*this);
    const auto screen = getScreenPosition();
    const auto dx = (monitor.getX() + monitor.getWidth() / 2) - (screen.x + getWidth() / 2);
    const auto dy = (monitor.getY() + monitor.getHeight() / 2) - (screen.y + getHeight() / 2);
    // At least 1, because both are divisors below.
    const auto halfW = juce::jmax (1, monitor.getWidth() / 2), halfH = juce::jmax (1, monitor.getHeight() / 2);
    const auto list = findColour (StyleSheet::listBackgroundColourId);

    // From a radius of 12 there is room for the range, automation and modulation arcs; the smaller
    // knob further down leaves them out and shows the pointer alone.
    if (r >= 12.0f)
    {
        // A knob at the left edge of the screen has dx equal to halfW, so lx is -3 and the cap
        // moves 4.5 pixels further left.
        const auto lx = -3.0f * (float) dx / (float) halfW, ly = -2.0f * (float) dy / (float) halfH;

        const auto c2 = list.withAlpha ((juce::uint8) 178).interpolatedWith (mainColour, 0.1f + 0.6f * b);
        juce::ColourGradient track (c2, cx, cy, list.withAlpha ((juce::uint8) 178), cx + 0.75f * r, cy + 0.75f * r, true);
        track.addColour (0.5, c2);
        g.setGradientFill (track);
        pie (g, box, travelStart, 2.75f * pi, 0.6f);

        const auto inner = box.reduced (r / 10.0f);
        g.setColour (mainColour.withBrightness (0.5f + 0.5f * b));
        pie (g, inner, travelStart, a, 0.8f);

        const auto full = param->getNormalisableRange();
        const auto current = param->getCurrentRange();
        // Shown when the parameter is limited to part of its full range. With a linear full range
        // of 0 to 10 and a current one of 2 to 5, the arc runs from position 0.2 to 0.5, that is
        // from 1.55 pi to 2 pi.
        if (current.start != full.start || current.end != full.end)
        {
            g.setColour (Colour (0xffffff00).withAlpha ((juce::uint8) 76));
            pie (g, inner, angleOf (full.convertTo0to1 (current.start)), angleOf (full.convertTo0to1 (current.end)), 0.8f);
        }

        if (auto* automator = param->getAutomator(); automator != nullptr && automator->isRunning())
        {
            g.setColour (mainColour.withAlpha ((juce::uint8) 191));
            // The value may lie on either side of the base, so the smaller angle goes first: v =
            // 0.7 and b = 0.4 give an arc from 1.85 pi to 2.3 pi.
            pie (g, box, juce::jmin (a, angleOf (b)), juce::jmax (a, angleOf (b)), 0.6f);
        }

        // -1 lies outside the 0..1 positions and marks that there is no modulation base, so the
        // exact comparison is intended.
        if (const auto pending = param->getModulationBase(); pending != -1.0f)
        {
            g.setColour (mainColour.withSaturation (0.5f).withBrightness (0.7f));
            pie (g, box, juce::jmin (a, angleOf (pending)), juce::jmax (a, angleOf (pending)), 0.6f);
        }

        const auto k = dimColour.withAlpha (1.0f).withRotatedHue (0.1f).withSaturation (1.0f);
        const auto shade = k.withBrightness (k.getBrightness() * 0.5f);
        const auto o = juce::jmin (fh - 7.5f - cy - r / 5.0f, fw - cx - r / 5.0f);
        g.setGradientFill (juce::ColourGradient (shade.withBrightness (0.0f), cx + r / 5.0f, cy + r / 5.0f, shade.withAlpha (0.0f), cx + o, cy + o, true));
        // Filling the whole component is harmless, since the radial gradient ends fully
        // transparent and leaves the rest as it was.
        g.fillAll();

        const auto body = box.reduced (r / 3.0f);
        juce::ColourGradient bodyFill (midColour, 0.0f, 0.0f, dimColour, b * fw, 0.0f, false);
        // The middle stop moves from 0.2 at b = 0 to 0.99 at b = 1, staying short of the end stop.
        bodyFill.addColour (juce::jlimit (0.0, 1.0, 0.2 + 0.79 * (double) b), dimColour);
        g.setGradientFill (bodyFill);
        g.fillEllipse (body);

        g.setGradientFill (juce::ColourGradient (brighter (midColour, 0.7f + 0.4f * b), 0.0f, 0.0f, brighter (midColour, 0.7f + 0.7f * b), fw, 0.0f, false));
        // Drawn before the cap, which has the same size, so under an opaque cap it shows just
        // where the cap has shifted aside.
        pie (g, body, travelStart, a, 0.1f);

        const auto cap = body.translated (1.5f * lx, 1.5f * ly);
        g.setColour (midColour);
        g.fillEllipse (cap);

        g.setGradientFill (juce::ColourGradient (mainColour, cap.getX(), cap.getY(), dimColour.withAlpha ((juce::uint8) 128), 0.6f * fw + lx, 0.6f * fh + ly, true));
        pie (g, cap, 0.0f, 2.0f * pi, 0.85f);

        g.setColour (mainColour.withSaturation (mainColour.getSaturation() * 0.5f));
        // The pointer is a wedge of 0.18 radians, about 10 degrees, centred on the value's angle.
        pie (g, cap, a - 0.09f, a + 0.09f, 0.5f);
        return;
    }

    const auto lx = -4.0f * (float) dx / (float) halfW, ly = -3.0f * (float) dy / (float) halfH;
    const auto t = dimColour.withBrightness (0.05f);
    g.setGradientFill (juce::ColourGradient (t.withAlpha (1.0f), 0.7f * fw, 0.7f * fh, t.withAlpha (0.0f), fw, fh, true));
    pie (g, box, 0.0f, 2.0f * pi, 0.7f);

    const auto body = box.reduced (r / 2.0f);
    g.setGradientFill (juce::ColourGradient (dimColour.withBrightness (0.35f), 0.0f, 0.0f, dimColour.withBrightness (0.01f), fw, fh, true));
    g.fillEllipse (body);

    const auto cap = body.translated (lx, ly);
    g.setColour (dimColour);
    g.fillEllipse (cap);
    g.setColour (mainColour);
    pie (g, cap, a - 0.05f, a + 0.05f, 0.5f);
}

void QM_Slider::paintBar (juce::Graphics& g, float v, float b, bool vertical)
{
    const auto fw = (float) getWidth(), fh = (float) getHeight();
    g.fillAll (findColour (StyleSheet::listBackgroundColourId));

    // At least one percent is filled, so a bar at zero keeps a visible sliver. The band below uses
    // the unclamped v.
    const auto o = juce::jlimit (0.01f, 1.0f, v);
    const auto centreY = (float) (int) ((1.0f - o) * (fh - 4.0f));
    juce::ColourGradient gradient (brighter (midColour, 0.9f), fw / 2.0f, centreY, midColour, fw / 2.0f, fh, true);

    // Y grows downwards, so a vertical bar starts lower for smaller values: at a height of 106 and
    // v = 0.25 it begins at y = 78, is 25 high and ends at 103.
    const auto fill = vertical ? juce::Rectangle<float> (3.0f, 3.0f + (fh - 6.0f) * (1.0f - o), fw - 6.0f, (fh - 6.0f) * o)
                               : juce::Rectangle<float> (3.0f, 3.0f, (fw - 6.0f) * o, fh - 6.0f);
    g.setGradientFill (gradient);
    g.fillRect (fill);

    // Recolours the two existing stops by index, so the outline keeps the geometry of the fill.
    gradient.setColour (0, brighter (midColour, 1.1f));
    gradient.setColour (1, brighter (midColour, 1.3f));
    g.setGradientFill (gradient);
    g.drawRect (fill, 1.0f);

    if (v != b)
    {
        // The span between the value the host sees and the parameter's own base.
        const auto span = std::abs (v - b);
        const auto q = mainColour.withSaturation (0.75f).withMultipliedBrightness (0.75f).withAlpha ((juce::uint8) 115).withRotatedHue (0.25f * span);
        // The band starts at whichever value comes first on screen. At a width of 106 with v = 0.3
        // and b = 0.7 it begins at x = 33 and is 40 wide.
        const auto band = vertical ? juce::Rectangle<float> (3.0f, 3.0f + (fh - 6.0f) * juce::jmin (1.0f - v, 1.0f - b), fw - 6.0f, (fh - 6.0f) * span)
                                   : juce::Rectangle<float> (3.0f + (fw - 6.0f) * juce::jmin (v, b), 3.0f, (fw - 6.0f) * span, fh - 6.0f);
        g.setColour (q);
        g.fillRect (band);
        g.setColour (q.withAlpha ((juce::uint8) 230));
        g.drawRect (band, 1.0f);
    }

    paintRoundedPanel (g, *this);
}

void QM_Slider::paintFader (juce::Graphics& g, float b)
{
    const auto w = getWidth(), h = getHeight();
    const auto fw = (float) w, fh = (float) h;
    // Inversion is applied here and not in the knob or bar painters: b = 0.2 puts an inverted
    // thumb at 0.8.
    const auto u = param->isInverted() ? 1.0f - b : b;
    const auto list = findColour (StyleSheet::listBackgroundColourId);
    const auto base = findColour (StyleSheet::baseColourId);
    const auto blend = findColour (StyleSheet::blendColourId);
    const auto panel = findColour (StyleSheet::panelColourId);

    if (w > h)
    {
        const juce::Rectangle<float> groove (2.0f, (float) (h / 2 - 5), fw - 4.0f, 10.0f);
        g.setColour (list.withAlpha ((juce::uint8) 191));
        g.fillRoundedRectangle (groove, 5.0f);
        g.setGradientFill (juce::ColourGradient::vertical (base, groove.getY(), blend, groove.getY() + 10.0f));
        g.drawRoundedRectangle (groove, 5.0f, 1.0f);

        // Keeps the 12 pixel thumb inside: at a width of 100 its left edge runs from 0 to 88. The
        // inner jmax keeps the upper limit from falling below the lower one on a fader narrower
        // than 12.
        const auto x = juce::jlimit (6.0f, juce::jmax (6.0f, fw - 6.0f), fw * u) - 6.0f;
        const juce::Rectangle<float> thumb (x, 1.0f, 12.0f, fh - 2.0f);
        g.setColour (base);
        g.fillRoundedRectangle (thumb, 5.0f);
        g.setGradientFill (juce::ColourGradient::vertical (panel, groove.getY(), list, groove.getY() + 10.0f));
        g.drawRoundedRectangle (thumb, 5.0f, 1.0f);
        g.setGradientFill (juce::ColourGradient::vertical (list, groove.getY(), panel, groove.getY() + 10.0f));
        g.drawRoundedRectangle (x + 1.0f, 2.0f, 10.0f, fh - 4.0f, 4.0f, 1.0f);
        return;
    }

    if (h - 4 < 6)
        return;

    const juce::Rectangle<float> groove ((float) (w / 2 - 3), 2.0f, 6.0f, fh - 4.0f);
    g.setColour (list.withAlpha ((juce::uint8) 191));
    g.fillRoundedRectangle (groove, 5.0f);
    // Wraps brightness round at 1 instead of clamping, so a light groove gets a dark edge: 0.9 +
    // 0.2 becomes 0.1.
    const auto wrap = [] (float x) { return x - std::floor (x); };
    g.setGradientFill (juce::ColourGradient (list.withBrightness (wrap (list.getBrightness() + 0.2f)),
                                             groove.getX(),
                                             groove.getY(),
                                             list.withBrightness (wrap (list.getBrightness() + 0.5f)),
                                             (float) (w / 2 + 3),
                                             fh - 2.0f,
                                             false));
    g.drawRoundedRectangle (groove, 3.0f, 1.3f);

    const auto t = (float) juce::jmax (10, h / 20), f = t / 2.0f;
    // The top is the maximum, hence 1 - u. At a height of 100 the thumb is 10 high and its centre
    // stays between 6 and 94, one pixel clear of either end.
    const auto y = juce::jlimit (f + 1.0f, juce::jmax (f + 1.0f, fh - f - 1.0f), fh * (1.0f - u));
    const juce::Rectangle<float> thumb (1.0f, y - f, fw - 2.0f, t);
    const auto corner = (fh - 4.0f) / 3.0f;
    g.setGradientFill (juce::ColourGradient::vertical (dimColour.withAlpha ((juce::uint8) 178), y, base.withAlpha ((juce::uint8) 178), y + t));
    g.fillRoundedRectangle (thumb, corner);
    g.setGradientFill (juce::ColourGradient::vertical (panel, y, list, y + t));
    g.drawRoundedRectangle (thumb, corner, 1.0f);
    g.setGradientFill (juce::ColourGradient::vertical (list, y, panel, y + t));
    g.drawRoundedRectangle (2.0f, y - f + 1.0f, fw - 4.0f, t - 2.0f, corner, 1.0f);
}
