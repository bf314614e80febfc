/*
 * Paints JUCE's standard widgets in the sheet's style, from scroll bars and buttons to sliders and
 * table headers. JUCE calls these overrides during painting, and most colours are looked up by id
 * at that moment, through the widget where its own setting should win and otherwise through the
 * sheet, so a new palette shows at the next repaint. Button bodies and combo box panels go to
 * shared painters. Several methods turn the hue slightly by position or size, with 15000 as the
 * divisor. drawDrawableButton and drawLabel also alter the widget they are given.
 */
#include "ui/toolkit/StyleSheet.h"

#include "ui/toolkit/PanelPainters.h"

#include <cmath>

namespace
{
// The component's name is the only thing that marks a password field, so such a label has to keep
// that word in its name, as in "UserPassword".
bool isPasswordField (const juce::Component& c) { return c.getName().containsIgnoreCase ("password"); }
} // namespace

//==============================================================================
int StyleSheet::getDefaultScrollbarWidth() { return 10; }

// Paints in layers: background, slot, a faint shadow along the slot's far side, thumb, a shade
// over half the thumb, and a thin outline. The gradients run across the bar's thickness, so the
// two orientations differ only in which pair of coordinates is filled in. Hovering and pressing
// change nothing.
void StyleSheet::drawScrollbar (juce::Graphics& g,
                                juce::ScrollBar& bar,
                                int x,
                                int y,
                                int width,
                                int height,
                                bool vertical,
                                int thumbStart,
                                int thumbSize,
                                bool,
                                bool)
{
    using juce::Colour;
    g.fillAll (bar.findColour (juce::ScrollBar::backgroundColourId));

    // The slot is always inset by one pixel and the thumb by two, however thin the bar.
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    juce::Path slot, thumb;
    float gx1 = 0.0f, gy1 = 0.0f, gx2 = 0.0f, gy2 = 0.0f;

    if (vertical)
    {
        // For a bar 10 pixels wide the slot is 8 wide with radius 4 and the thumb 6 wide with
        // radius 3, so both have fully round ends.
        slot.addRoundedRectangle (fx + 1.0f, fy + 1.0f, fw - 2.0f, fh - 2.0f, (fw - 2.0f) * 0.5f);
        // With a thumb size of zero the path stays empty, and the thumb steps further down then
        // draw nothing.
        if (thumbSize > 0)
            thumb.addRoundedRectangle (fx + 2.0f, (float) thumbStart + 2.0f, fw - 4.0f, (float) thumbSize - 4.0f, (fw - 4.0f) * 0.5f);
        gx1 = fx;
        gx2 = fx + fw * 0.7f;
    }
    else
    {
        slot.addRoundedRectangle (fx + 1.0f, fy + 1.0f, fw - 2.0f, fh - 2.0f, (fh - 2.0f) * 0.5f);
        if (thumbSize > 0)
            thumb.addRoundedRectangle ((float) thumbStart + 2.0f, fy + 2.0f, (float) thumbSize - 4.0f, fh - 4.0f, (fh - 4.0f) * 0.5f);
        gy1 = fy;
        gy2 = fy + fh * 0.7f;
    }

    const auto thumbColour = bar.findColour (juce::ScrollBar::thumbColourId);
    Colour track1, track2;
    // A track colour set on the bar or on this sheet is used flat, for both ends of the gradient.
    // applyColourScheme sets a transparent one, so unless the bar has its own, the first slot fill
    // adds nothing and only the shadow after it shows.
    if (bar.isColourSpecified (juce::ScrollBar::trackColourId) || isColourSpecified (juce::ScrollBar::trackColourId))
    {
        track1 = track2 = bar.findColour (juce::ScrollBar::trackColourId);
    }
    else
    {
        track1 = thumbColour.overlaidWith (Colour (0x44000000));
        track2 = thumbColour.overlaidWith (Colour (0x19000000));
    }

    g.setGradientFill (juce::ColourGradient (track1, gx1, gy1, track2, gx2, gy2, false));
    g.fillPath (slot);

    // The ramp moves to the far 40 per cent of the thickness: from 6 to 10 on a bar 10 wide, going
    // from clear to about 10 per cent black.
    if (vertical)
    {
        gx1 = fx + fw * 0.6f;
        gx2 = fx + fw;
    }
    else
    {
        gy1 = fy + fh * 0.6f;
        gy2 = fy + fh;
    }

    g.setGradientFill (juce::ColourGradient (Colour (0x00000000), gx1, gy1, Colour (0x19000000), gx2, gy2, false));
    g.fillPath (slot);

    g.setColour (thumbColour);
    g.fillPath (thumb);

    {
        // The clip limits the shade to the right or lower half of the thumb. It has to be undone
        // before the outline is stroked, or only half of the outline would appear; the end of this
        // scope does that. The clip rectangle may reach past the bar, since it is only intersected
        // with the current clip.
        juce::Graphics::ScopedSaveState state (g);
        if (vertical)
            g.reduceClipRegion (x + width / 2, y, width, height);
        else
            g.reduceClipRegion (x, y + height / 2, width, height);

        g.setGradientFill (juce::ColourGradient (Colour (0x10000000), gx1, gy1, Colour (0x00000000), gx2, gy2, false));
        g.fillPath (thumb);
    }

    g.setColour (Colour (0x4c000000));
    g.strokePath (thumb, juce::PathStrokeType (0.4f));
}

//==============================================================================
void StyleSheet::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    // The colour JUCE passes in is ignored; the body depends on the button and its hover, press
    // and toggle states.
    paintButtonBody (g, button, highlighted, down, button.getToggleState());
}

juce::Font StyleSheet::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A button 20 pixels high gets 14-pixel text; from a height of 23 upwards the cap of 16
    // applies.
    return juce::Font (juce::jmin (0.7f * (float) buttonHeight, 16.0f));
}

void StyleSheet::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();
    // The text is inset by 4 pixels on each side, so a 12-pixel button leaves a 4-pixel box and
    // anything smaller is drawn without text.
    if (w <= 11 || h <= 11)
        return;

    // The "on" colour serves both toggle states, and applyColourScheme gives both ids the same
    // value. The hue turns with the button's place in its parent: at x = 300, y = 450 it shifts by
    // 750 / 15000 = 0.05 of a turn.
    auto colour = button.findColour (juce::TextButton::textColourOnId)
                      .withRotatedHue ((float) (button.getX() + button.getY()) / 15000.0f);
    if (! button.isEnabled())
        colour = colour.withAlpha ((juce::uint8) 0x80);

    g.setFont (getTextButtonFont (button, h));
    g.setColour (colour);
    g.drawFittedText (button.getButtonText(), 4, 4, w - 8, h - 8, juce::Justification::centred, 2, 0.0f);
}

// There is no tick box: the state shows only in the colour shared by the frame and the text, gold
// when on. When off, the text colour is used at about a third of full alpha and half its
// saturation.
void StyleSheet::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    juce::Colour colour;

    if (button.getToggleState())
    {
        colour = juce::Colour (0xffffd700);
    }
    else
    {
        const auto text = button.findColour (textColourId);
        colour = text.withAlpha ((juce::uint8) 84).withSaturation (text.getSaturation() * 0.5f);
    }

    g.setColour (colour);
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 5.0f, 0.7f);
    // The text is three quarters of the height up to 12 pixels, a cap reached at a height of 16.
    g.setFont (juce::Font (juce::jmin (0.75f * h, 12.0f)));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 10);
}

// The body is painted here, while the image is a child component that paints itself afterwards.
// Its colours are therefore changed on the drawable, not through the graphics context. The button
// holds its own copy of the image, so the sheet's icons stay as they are.
void StyleSheet::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    const bool on = button.getToggleState();
    paintButtonBody (g, button, button.isMouseOver (false), button.isMouseButtonDown (false), on);

    // The image is recoloured for its next paint: outlines and fills in brightnesses that read on the body.
    auto* shape = dynamic_cast<juce::DrawableShape*> (button.getNormalImage());
    // Only a single shape can be recoloured; a missing image, a composite or a bitmap keeps its
    // look.
    if (shape == nullptr)
        return;

    // The wrap at 1.0 turns a bright base into a dark outline. A base brightness of 0.1 gives
    // 0.43, then an outline of 0.544 when off or 0.658 when on; the fill lies half the range away,
    // at about 0.235 or 0.326. The final scaling keeps fills at 0.2 or above.
    const auto base = std::fmod (findColour (baseColourId).getBrightness() + 0.33f, 1.0f);
    const auto strokeBrightness = on ? base * 0.6f + 0.4f : base * 0.8f + 0.2f;
    const auto fillBrightness = std::fmod (strokeBrightness + 0.5f, 1.0f) * 0.8f + 0.2f;

    // Brightness is set to a fixed value and not scaled, so painting again gives the same colour
    // instead of drifting. Gradient and image fills are left alone.
    if (auto stroke = shape->getStrokeFill(); stroke.isColour())
        shape->setStrokeFill (stroke.colour.withBrightness (strokeBrightness));
    shape->setStrokeThickness (1.5f);
    if (auto fill = shape->getFill(); fill.isColour())
        shape->setFill (fill.colour.withBrightness (fillBrightness));
}

//==============================================================================
void StyleSheet::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    // The lookup goes through the editor, so a background set on one editor wins over the sheet's.
    // A disabled editor takes the blend colour instead.
    g.fillAll (editor.isEnabled() ? editor.findColour (juce::TextEditor::backgroundColourId) : editor.findColour (blendColourId));
}

void StyleSheet::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    juce::Colour colour;
    // Being disabled outranks focus, and a read-only editor keeps the plain outline even when
    // focused, so the focus colour marks a field that accepts typing.
    if (! editor.isEnabled())
        colour = editor.findColour (juce::TextEditor::outlineColourId).withAlpha ((juce::uint8) 0x80);
    else if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
        colour = editor.findColour (juce::TextEditor::focusedOutlineColourId);
    else
        colour = editor.findColour (juce::TextEditor::outlineColourId);

    g.setColour (colour);
    g.drawRect (0, 0, width, height, 1);
}

//==============================================================================
void StyleSheet::drawTreeviewPlusMinusBox (juce::Graphics& g,
                                           const juce::Rectangle<float>& area,
                                           juce::Colour backgroundColour,
                                           bool isOpen,
                                           bool isMouseOver)
{
    // A triangle: pointing down when open, right when closed.
    juce::Path triangle;
    if (isOpen)
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

    // The triangle is confined to the middle half of the height, in whole pixels: an area 16 by 20
    // gives a box 12 by 10, offset by 2 and 5. The lower limits stop a very narrow area from
    // giving a negative size.
    const juce::Rectangle<float> box (area.getX() + 2.0f,
                                      area.getY() + (float) ((int) area.getHeight() / 4),
                                      juce::jmax (area.getWidth() - 4.0f, 0.0f),
                                      juce::jmax ((float) ((int) area.getHeight() / 2), 0.0f));
    // Proportions are kept, so the unit triangle takes the shorter side of the box and is centred
    // along the longer one.
    triangle.applyTransform (triangle.getTransformToScaleToFit (box, true, juce::Justification::centred));

    // Brightness is fixed at 0.5 whatever the background; hovering shows only as the higher alpha.
    g.setColour (backgroundColour.contrasting (1.0f).withAlpha (isMouseOver ? 0.8f : 0.5f).withBrightness (0.5f));
    g.fillPath (triangle);
}

void StyleSheet::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window, const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    // The base class does the layout and drawing; the style comes from the AlertWindow colour ids
    // that applyColourScheme fills.
    LookAndFeel_V4::drawAlertBox (g, window, textArea, layout);
}

//==============================================================================
float StyleSheet::getPopupMenuHueOffset (int width, int height) noexcept
{
    // A menu of 200 by 400 gives 600 * 1.1 / 15000 = 0.044 of a turn, about 16 degrees.
    return (float) (width + height) * 1.1f / 15000.0f;
}

void StyleSheet::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto d = getPopupMenuHueOffset (width, height);
    const auto w = (float) width, h = (float) height;
    const auto outline = findColour (outlineColourId);

    // Both gradients are radial: centred on the top left corner, they reach their end colour at
    // the distance of the bottom right corner. Fill and outline use the same hue offset, so they
    // shift together.
    g.setGradientFill (juce::ColourGradient (findColour (blendColourId), 0.0f, 0.0f, findColour (baseColourId).darker (0.4f).withRotatedHue (d), w, h, true));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setGradientFill (juce::ColourGradient (outline, 0.0f, 0.0f, outline.withRotatedHue (d), w, h, true));
    // The half-pixel inset centres the one-pixel line on whole pixels and keeps it inside the
    // menu.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f, 1.0f);
}

void StyleSheet::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    // The hue shift follows the header's position, with each coordinate halved as an integer
    // first: x = 0, y = 300 gives 150 / 15000 = 0.01.
    const auto d = (float) (area.getX() / 2 + area.getY() / 2) / 15000.0f;

    g.setColour (findColour (blendColourId).withRotatedHue (d));
    g.fillRect (area);
    g.setFont (getPopupMenuFont().boldened());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId).withRotatedHue (d));
    // The text sits at the bottom of the upper four fifths, so a 25-pixel header leaves 5 pixels
    // below it. The margins are 12 pixels on the left and 4 on the right.
    g.drawFittedText (sectionName,
                      area.getX() + 12,
                      area.getY(),
                      area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft,
                      1);
}

//==============================================================================
void StyleSheet::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    // The order matters: the arrows are drawn before the two panel painters, which therefore paint
    // over them. The positions JUCE passes in are ignored, and the painters take what they need
    // from the box itself.
    g.fillAll (box.findColour (listBackgroundColourId).withAlpha ((juce::uint8) 0xa8));
    drawComboBoxArrows (g, box);
    paintRoundedPanel (g, box);
    paintGraphBackground (g, box);
}

//==============================================================================
juce::String StyleSheet::getDrawnLabelText (const juce::Label& label)
{
    // Only the drawn text is replaced; the label keeps its real one. "abc" gives "***" and an
    // empty field gives an empty string. A label on which the flag was never set counts as not
    // showing a prompt and is masked.
    const auto text = label.getText();
    // A password field never shows what was typed, whatever the text holds; only its prompt is shown.
    if (isPasswordField (label) && ! (bool) label.getProperties().getWithDefault (promptFlag, false))
        return juce::String::repeatedString ("*", text.length());
    return text;
}

// Draws the outline and the text but does not fill the label's background colour, so whatever lies
// behind shows through. The editor colour is set before the size test, so even a label too small
// to draw gets it, and it replaces any such colour set on the label earlier.
void StyleSheet::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The label's editor takes the look-and-feel's text colour.
    label.setColour (juce::TextEditor::textColourId, findColour (juce::TextEditor::textColourId));

    const auto w = label.getWidth(), h = label.getHeight();
    // With 3 pixels of inset on each side, a label 10 wide leaves 4 pixels for text; narrower ones
    // are skipped.
    if (w <= 9)
        return;

    g.setColour (label.findColour (juce::Label::outlineColourId));
    g.drawRect (0, 0, w, h, 1);

    // While editing, the label's editor shows the text, so drawing it here too would double it.
    // The outline above is still drawn.
    if (label.isBeingEdited())
        return;

    const auto text = getDrawnLabelText (label);

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.25f));
    g.setFont (getLabelFont (label));
    // The line limit is the inner height in pixels, 18 for a label 24 high, so the space runs out
    // before the limit does. The lower bound of 1 covers labels of 7 pixels or less.
    g.drawFittedText (text,
                      3,
                      3,
                      w - 6,
                      h - 6,
                      label.getJustificationType(),
                      juce::jmax (1, h - 6),
                      label.getMinimumHorizontalScale());
}

//==============================================================================
void StyleSheet::drawLinearSlider (juce::Graphics& g,
                                   int x,
                                   int y,
                                   int width,
                                   int height,
                                   float sliderPos,
                                   float minSliderPos,
                                   float maxSliderPos,
                                   juce::Slider::SliderStyle style,
                                   juce::Slider& slider)
{
    // Only the two-value styles are drawn here; all others go to the base class unchanged.
    if (style != juce::Slider::TwoValueHorizontal && style != juce::Slider::TwoValueVertical)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // Both two-value styles are drawn across.
    const auto text = slider.findColour (textColourId);
    // The band fills the middle half of the height: with y = 0 and a height of 20 it runs from 5
    // to 15.
    const auto top = (float) (y + height / 4), band = (float) (height / 2);

    g.setColour (slider.findColour (listBackgroundColourId).withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle ((float) x, top, (float) width, band, 4.0f);

    g.setColour (text.withAlpha ((juce::uint8) (slider.isEnabled() ? 0x80 : 0x40)));
    // Taking the smaller position and the absolute distance keeps the width from going negative,
    // whichever end is further along.
    g.fillRoundedRectangle (juce::jmin (minSliderPos, maxSliderPos), top, std::abs (maxSliderPos - minSliderPos), band, 4.0f);

    g.setColour (slider.isEnabled() ? text : text.withMultipliedBrightness (0.5f));
    // The two end marks come last and span the full height, so they stay visible on top of the
    // band.
    g.drawLine (minSliderPos, (float) y, minSliderPos, (float) (y + height), 3.0f);
    g.drawLine (maxSliderPos, (float) y, maxSliderPos, (float) (y + height), 3.0f);
}

void StyleSheet::drawLinearSliderBackground (juce::Graphics& g,
                                             int x,
                                             int y,
                                             int width,
                                             int height,
                                             float,
                                             float,
                                             float,
                                             juce::Slider::SliderStyle style,
                                             juce::Slider& slider)
{
    // The groove is 2 pixels thinner than the thumb radius: a radius of 10 gives a groove 8 thick.
    const auto r = (float) (getSliderThumbRadius (slider) - 2);
    const auto track = slider.findColour (juce::Slider::trackColourId);
    const auto dark = track.overlaidWith (juce::Colours::black.withAlpha (slider.isEnabled() ? 0.5f : 0.13f));
    const auto light = track.overlaidWith (juce::Colour (0x14000000));
    // Styles not listed here, including the vertical two- and three-value ones, get an upright
    // groove.
    const bool across = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
                        || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;

    juce::Path groove;
    if (across)
    {
        // The groove is centred across the slider and extends half its thickness past each end.
        // With y = 0, height 20 and r = 8 it covers 6 to 14, and it starts 4 pixels before x.
        const auto iy = (float) y + (float) height * 0.5f - r * 0.5f;
        g.setGradientFill (juce::ColourGradient::vertical (dark, iy, light, iy + r));
        groove.addRoundedRectangle ((float) x - r * 0.5f, iy, (float) width + r, r, 5.0f);
    }
    else
    {
        const auto ix = (float) x + (float) width * 0.5f - r * 0.5f;
        g.setGradientFill (juce::ColourGradient::horizontal (dark, ix, light, ix + r));
        groove.addRoundedRectangle (ix, (float) y - r * 0.5f, r, (float) height + r, 5.0f);
    }

    g.fillPath (groove);
    g.setColour (slider.findColour (outlineColourId));
    g.strokePath (groove, juce::PathStrokeType (0.5f));
}

// Draws a grip with ridges for the horizontal style and a two-part fader cap for every other
// style. The hue shift depends on the slider's x position, so sliders in a row differ slightly: x
// = 500 gives 550 / 15000, about 0.037 of a turn. Drawing uses the slider's own coordinates, so
// the x and y passed in are ignored.
void StyleSheet::drawLinearSliderThumb (juce::Graphics& g,
                                        int,
                                        int,
                                        int width,
                                        int height,
                                        float sliderPos,
                                        float,
                                        float,
                                        juce::Slider::SliderStyle style,
                                        juce::Slider& slider)
{
    const auto f = (float) slider.getX() * 1.1f / 15000.0f;
    const auto c0 = slider.findColour (baseColourId).withRotatedHue (f);
    const auto c1 = slider.findColour (blendColourId).withRotatedHue (f);
    const auto c20 = slider.findColour (panelColourId).withRotatedHue (f);
    const auto c6 = slider.findColour (textColourId).withRotatedHue (f);

    if (style == juce::Slider::LinearHorizontal)
    {
        const auto h = (float) height;
        const auto q = h / 4.0f;
        // The centre stays a quarter of the height away from each end so that the grip is not cut
        // off. At height 24 and width 200 it is held between 6 and 194. The inner maximum keeps
        // the upper limit from falling below the lower one on a very narrow slider.
        const auto a = juce::jlimit (q, juce::jmax (q, (float) slider.getWidth() - q), sliderPos);

        juce::ColourGradient body (c20, a, 0.0f, c1, a, h, false);
        body.addColour (0.3, c0);
        body.addColour (0.6, c0);
        g.setGradientFill (body);
        g.fillRoundedRectangle (a - q, 0.0f, h / 2.0f, h, 6.0f);

        g.setGradientFill (juce::ColourGradient (c0, 0.0f, 4.0f, c20, 0.0f, h - 4.0f, false));
        // The five ridges are a twelfth of the height apart: at height 24 they lie within 4 pixels
        // of the centre, inside a grip that reaches 6 to each side.
        const auto step = h / 12.0f;
        for (int i = -2; i <= 2; ++i)
            g.drawLine (a + (float) i * step, 4.0f, a + (float) i * step, h - 4.0f, 0.7f);

        g.setGradientFill (juce::ColourGradient (c6, a + q, 0.0f, c0, a + q, h, true));
        g.drawRoundedRectangle (a - q, 1.0f, h / 2.0f, h - 2.0f, 6.0f, 0.5f);
        return;
    }

    const auto w = (float) width;
    // The cap is at most 35 pixels wide and centred: a width of 50 gives v = 35, q = 8.75 and e =
    // 7.5.
    const auto v = juce::jmin (w, 35.0f);
    const auto q = v / 4.0f;
    const auto e = w / 2.0f - v / 2.0f;
    const auto sliderHeight = (float) slider.getHeight();
    // The cap is 2q high, so a slider no higher than that has no room for it to move and the
    // limits below would meet or cross.
    if (q >= sliderHeight - q)
        return;

    // The place comes from the slider's value, not from the position passed in. The proportion is
    // inverted because y grows downwards: the maximum puts the centre at q and the minimum at the
    // height less q.
    const auto proportion = (float) slider.valueToProportionOfLength (slider.getValue());
    // Dropping the fraction puts the seam between the two halves on a whole pixel, which keeps it
    // sharp.
    const auto c = (float) (int) juce::jlimit (q, sliderHeight - q, (1.0f - proportion) * sliderHeight);

    g.setGradientFill (juce::ColourGradient::vertical (c6, c - q, c0, c));
    g.fillRoundedRectangle (e, c - q, v, q, 4.0f);
    g.setGradientFill (juce::ColourGradient::vertical (c0, c, c1, c + q));
    g.fillRoundedRectangle (e, c, v, q, 4.0f);
    g.setColour (c0);
    g.drawRoundedRectangle (e + 3.0f, c - q / 2.0f, v - 6.0f, q, 4.0f, 1.0f);
}

//==============================================================================
void StyleSheet::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    // Two thin lines run from the top and left edges towards the middle and stop 2 pixels short of
    // it. At 16 by 16 they lie at x = 8 and y = 8 and each ends at 6.
    g.setColour (findColour (textColourId));
    g.drawLine ((float) (w / 2), 0.0f, (float) (w / 2), (float) (h / 2 - 2), 0.5f);
    g.drawLine (0.0f, (float) (h / 2), (float) (w / 2 - 2), (float) (h / 2), 0.5f);
}

void StyleSheet::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border)
{
    if (border.isEmpty())
        return;

    // The line is drawn just outside the content: a 300 by 200 window with a border of 4 has its
    // content at 4, 4, and the rectangle starts at 3, 3 with a size of 294 by 194. Excluding the
    // inner area keeps the frame off the content, and the saved state restores the clip
    // afterwards.
    const auto inner = border.subtractedFrom (juce::Rectangle<int> (w, h));
    juce::Graphics::ScopedSaveState state (g);
    g.excludeClipRegion (inner);
    g.setColour (findColour (baseColourId));
    g.drawRect (inner.getX() - 1, inner.getY() - 1, juce::jmax (0, inner.getWidth() + 2), juce::jmax (0, inner.getHeight() + 2), 1);
}

//==============================================================================
int StyleSheet::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    const auto textWidth = (int) std::ceil (juce::Font ((float) tabDepth * 0.6f).getStringWidthFloat (button.getButtonText().trim()));
    const auto width = textWidth + 2 * getTabButtonOverlap (tabDepth);
    // The extra 20 pixels are added after the limits, so at a depth of 30 the result lies between
    // 80 and 260; a measured width of 72 gives 92.
    return juce::jlimit (2 * tabDepth, 8 * tabDepth, width) + 20;
}

//==============================================================================
juce::String StyleSheet::capitaliseFirst (const juce::String& text)
{
    if (text.isEmpty())
        return {};

    // Only the first character changes: "user_name" becomes "User_name". The test above keeps an
    // empty string from being indexed.
    return juce::String::charToString (text[0]).toUpperCase() + text.substring (1);
}

juce::String StyleSheet::getTableHeaderText (const juce::String& columnName)
{
    const auto text = capitaliseFirst (columnName);
    // The comparison is exact and follows the capitalising, so "user_Name" and "User_Name" both
    // show as "User", while "user_name" shows as "User_name".
    return text == "User_Name" ? juce::String ("User") : text;
}

void StyleSheet::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto w = (float) header.getWidth(), h = (float) header.getHeight();
    const auto blend = header.findColour (blendColourId);

    g.setGradientFill (juce::ColourGradient::vertical (blend, 0.0f, header.findColour (panelColourId), h));
    g.fillAll();
    g.setColour (blend);
    g.drawLine (0.0f, h, w, h, 1.0f);
}

void StyleSheet::drawTableHeaderColumn (juce::Graphics& g,
                                        juce::TableHeaderComponent& header,
                                        const juce::String& columnName,
                                        int,
                                        int width,
                                        int height,
                                        bool,
                                        bool,
                                        int columnFlags)
{
    const auto w = (float) width, h = (float) height;

    // getTypefaceForFont decides which face is drawn; the style name given here asks for the
    // italic one.
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Italic", 13.0f));
    g.setColour (header.findColour (textColourId).withMultipliedAlpha (0.5f));
    g.drawText (getTableHeaderText (columnName), 4, 4, width - 8, height - 8, juce::Justification::centredLeft, false);

    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards)
    {
        // One value flips the arrow, as its base lies at h - t and its tip at t. At a height of
        // 20, forwards puts the base at 13 and the tip at 7, pointing up; backwards swaps them.
        // The arrow spans from one height to half a height before the right edge.
        const auto t = forwards ? 0.35f * h : 0.65f * h;
        juce::Path arrow;
        arrow.addTriangle (w - h, h - t, w - 0.75f * h, t, w - 0.5f * h, h - t);
        g.setColour (header.findColour (accentColourId));
        g.fillPath (arrow);
    }

    // The separator leaves 3 pixels free above and below, so a header of 6 pixels or less has no
    // room for it and the fill height would not be positive.
    if (height - 3 > 3)
    {
        g.setColour (header.findColour (blendColourId));
        g.fillRect (width - 1, 3, 1, height - 6);
    }
}
