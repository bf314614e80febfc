/*
 * Derives a full set of interface colours from one seed colour, hands them to JUCE's widgets, and
 * looks up icons and the default sheet. Data runs one way: setSeedColour computes the colours,
 * stores them in the palette struct and under the program's own colour ids, has the icons rebuilt,
 * then calls applyColourScheme, which maps the palette onto widget ids. The palette has to be
 * filled before either of those last two steps. The icon getters read the array that the sheet
 * owns, and getOrCreate installs a sheet when the default look-and-feel is of another kind.
 */
#include "ui/toolkit/StyleSheet.h"
#include "framework/ParameterValueObject.h"

#include <juce_audio_utils/juce_audio_utils.h>

// The typefaces are fetched in the initialiser list because the body hands one of them to JUCE.
// The saturation of 1.0 given here is limited to 0.25 inside the calculation, while getSaturation
// still returns 1.0.
StyleSheet::StyleSheet() : typefaces (getSharedTypefaces())
{
    setSeedColour (getDefaultSeed(), 1.0f, 0.0f);
    rebuildIcons();
    setDefaultSansSerifTypeface (typefaces->semiBold);
}

StyleSheet::~StyleSheet() = default;

juce::Colour StyleSheet::getDefaultSeed()
{
    // The sky blue supplies hue and saturation only, about 0.548 and 0.43. Brightness 0.1 puts the
    // default on the dark side of the 0.5 test in setSeedColour, so its text comes out light.
    const auto sky = juce::Colour (0xff87ceeb);
    return juce::Colour (sky.getHue(), sky.getSaturation(), 0.1f, (juce::uint8) 0xff);
}

void StyleSheet::setSeedColour (juce::Colour seed, float newSaturation, float newContrast)
{
    saturation = newSaturation;
    contrast = newContrast;

    // Each colour is built as 8-bit ARGB from HSB; a later step reads the HSB of that colour back.
    const auto h = seed.getHue(), s = seed.getSaturation(), b = seed.getBrightness();
    // The seed's alpha goes into each colour that hsb builds, so a translucent seed gives
    // translucent panels and text. The fixed colours set further down, such as red and white, stay
    // opaque.
    const auto alpha = seed.getAlpha();
    const bool bright = b >= 0.5f;
    // The ceiling leaves room for the offsets below: panel adds 0.3, so at 0.7 it just reaches
    // full brightness.
    const auto bc = juce::jlimit (0.1f, 0.7f, b);
    const auto sc = juce::jlimit (0.05f, 0.25f, newSaturation);
    // Brighter seeds get greyer panels. With the default seed bc is about 0.1, so 0.25 - 0.02 =
    // 0.23 wins over sc = 0.25; at bc = 0.7 the first term falls to 0.11. A lower requested
    // saturation takes over, down to 0.05.
    const auto l = (float) std::min (0.25 - 0.2 * (double) bc, (double) sc); // saturation of the panels
    // The default seed gives about 0.8 here. A bright seed gives between 0 and 0.04, because bc
    // stops at 0.7.
    const auto v = bright ? juce::jlimit (0.0f, 0.5f, bc - 0.66f)            // text: near black on bright,
                          : juce::jlimit (0.7f, 1.0f, bc + 0.7f);            // near white on dark

    auto hsb = [alpha] (float hue, float sat, float bri) { return juce::Colour (hue, sat, bri, alpha); };

    const auto seedTint = hsb (h, sc, b);
    const auto base = hsb (h, l, b);
    const auto blend = hsb (h, s, bc + 0.1f).withSaturation (l);
    const auto panel = hsb (h, s, bc + 0.3f).withSaturation (l);
    const auto outlineStart = hsb (h, s, v);
    // The outline keeps only a trace of the seed's saturation: with l = 0.23 and 0.43 read back,
    // it gets about 0.11.
    const auto outline = outlineStart.withSaturation (std::min (1.1f * l * outlineStart.getSaturation(), 1.0f));
    // Half a turn of hue gives the complement, and a sum above 1.0 wraps, so 1.048 acts as 0.048.
    // This is the one step where the contrast has an effect: it is added to the panel saturation.
    // Gold is mixed in last, so the accent leans towards it whatever the seed's hue.
    const auto accent = panel.withHue (panel.getHue() + 0.5f)
                            .withSaturation (juce::jlimit (0.0f, 1.0f, l + newContrast))
                            .withBrightness (0.5f)
                            .interpolatedWith (juce::Colour (0xffffd700), 0.5f);
    const auto text = hsb (h, s, v).withSaturation (bright ? 0.05f : 0.07f);
    const auto accentBrightness = accent.getBrightness();
    // The shade follows the background: half as bright again on a bright seed, a third as bright
    // on a dark one. The cap keeps the product within the brightness range.
    const auto accentShade = bright ? accent.withBrightness (std::min (accentBrightness * 1.5f, 1.0f)).withSaturation (0.2f)
                                    : accent.withBrightness (std::min (accentBrightness * 0.33f, 1.0f)).withSaturation (0.6f);

    // The same colours are kept twice: applyColourScheme reads this struct, while findColour reads
    // the ids set below. A change to one set has to be made in the other, or widgets and custom
    // drawing will disagree.
    palette.seed = seed;
    palette.base = base;
    palette.blend = blend;
    palette.panel = panel;
    palette.outline = outline;
    palette.accent = accent;
    palette.text = text;
    palette.translucentText = text.withAlpha ((juce::uint8) 0xcc);
    palette.textAccent = text.interpolatedWith (accent, 0.5f);
    palette.strongTextAccent = text.interpolatedWith (accent, 0.75f);
    palette.listBackground = base.withMultipliedBrightness (bright ? 1.1f : 0.25f);

    setColour (seedColourId, seed);
    setColour (seedTintColourId, seedTint);
    setColour (baseColourId, base);
    setColour (blendColourId, blend);
    setColour (panelColourId, panel);
    setColour (outlineColourId, outline);
    setColour (accentColourId, accent);
    setColour (textColourId, text);
    setColour (dimTextColourId, text.withBrightness (0.75f));
    setColour (translucentTextColourId, palette.translucentText);
    setColour (textAccentColourId, palette.textAccent);
    setColour (strongTextAccentColourId, palette.strongTextAccent);
    setColour (whiteColourId, juce::Colour (0xffffffff));
    setColour (hyperlinkColourId, juce::Colour (0xffaaaaee).interpolatedWith (text, 0.3f));
    setColour (listBackgroundColourId, palette.listBackground);
    setColour (redColourId, juce::Colour (0xffff0000));
    setColour (orangeRedColourId, juce::Colour (0xffff4500));
    setColour (greenColourId, juce::Colour (0xff008000));
    setColour (blueColourId, juce::Colour (0xff0000ff));
    setColour (greyColourId, juce::Colour (0xff808080));
    setColour (muteColourId, juce::Colour (0xffffff00));
    setColour (soloColourId, juce::Colour (0xffadd8e6));
    setColour (accentShadeColourId, accentShade);
    setColour (accentMixColourId, accent.interpolatedWith (bright ? juce::Colour (0xff000000) : juce::Colour (0xffffffff), 0.55f));
    setColour (darkBlendColourId, blend.darker (0.4f));

    // Both calls read the palette, so they have to follow the assignments above.
    rebuildIcons();
    applyColourScheme();
}

// JUCE stores colour values, not references to the palette, so this has to run again after each
// palette change. It repaints nothing; components on screen keep their old look until their next
// paint.
void StyleSheet::applyColourScheme()
{
    using juce::Colour;
    const auto transparent = Colour (0x00000000);
    const auto& p = palette;
    // Darkening by 0.4 divides each channel by 1.4, so 0x80 becomes about 0x5b. Alpha 0xd9 is
    // about 85 per cent.
    const auto translucentDarker = [] (Colour c) { return c.darker (0.4f).withAlpha ((juce::uint8) 0xd9); };

    setColour (juce::ResizableWindow::backgroundColourId, p.panel);
    setColour (juce::DocumentWindow::textColourId, p.text);
    setColour (juce::AlertWindow::backgroundColourId, p.base);
    setColour (juce::AlertWindow::textColourId, p.text);
    setColour (juce::AlertWindow::outlineColourId, p.panel);
    setColour (juce::ProgressBar::backgroundColourId, p.base);
    setColour (juce::CaretComponent::caretColourId, p.text);
    setColour (juce::TextEditor::backgroundColourId, p.base);
    setColour (juce::TextEditor::textColourId, p.text);
    setColour (juce::TextEditor::highlightColourId, p.text.withAlpha ((juce::uint8) 0x66));
    setColour (juce::TextEditor::highlightedTextColourId, p.text);
    setColour (juce::TextEditor::outlineColourId, p.panel);
    setColour (juce::TextEditor::focusedOutlineColourId, p.outline);
    setColour (juce::ListBox::backgroundColourId, p.listBackground);
    setColour (juce::ListBox::outlineColourId, p.outline);
    setColour (juce::ListBox::textColourId, p.text);
    setColour (juce::FileSearchPathListComponent::backgroundColourId, p.panel);
    setColour (juce::FileChooserDialogBox::titleTextColourId, p.text);
    setColour (juce::TreeView::backgroundColourId, p.blend);
    // The two opposite offsets set neighbouring rows 0.04 of a turn apart in hue.
    setColour (juce::TreeView::oddItemsColourId, p.blend.withRotatedHue (0.02f));
    setColour (juce::TreeView::evenItemsColourId, p.blend.withRotatedHue (-0.02f));
    setColour (juce::TreeView::selectedItemBackgroundColourId, p.panel);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, p.blend);
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, p.text.withBrightness (0.8f));
    setColour (juce::ScrollBar::backgroundColourId, transparent);
    // Setting this id, even to transparent, makes drawScrollbar use it as the track colour instead
    // of shading the thumb colour.
    setColour (juce::ScrollBar::trackColourId, transparent);
    setColour (juce::ScrollBar::thumbColourId, p.panel);
    setColour (juce::ComboBox::backgroundColourId, p.listBackground);
    setColour (juce::ComboBox::textColourId, p.text.withBrightness (0.8f));
    setColour (juce::ComboBox::outlineColourId, p.outline);
    setColour (juce::ComboBox::buttonColourId, p.outline);
    setColour (juce::ComboBox::arrowColourId, p.panel);
    setColour (juce::TabbedButtonBar::tabOutlineColourId, p.blend);
    setColour (juce::TabbedButtonBar::tabTextColourId, p.text);
    setColour (juce::TabbedButtonBar::frontOutlineColourId, p.blend.withMultipliedBrightness (1.3f));
    setColour (juce::TabbedButtonBar::frontTextColourId, p.accent);
    setColour (juce::TabbedComponent::backgroundColourId, transparent);
    setColour (juce::TabbedComponent::outlineColourId, transparent);
    setColour (juce::Label::backgroundColourId, p.base);
    setColour (juce::Label::textColourId, p.text);
    setColour (juce::Label::outlineColourId, transparent);
    setColour (juce::PopupMenu::backgroundColourId, transparent); // the menu background is drawn
    setColour (juce::PopupMenu::textColourId, p.text);
    setColour (juce::PopupMenu::headerTextColourId, p.text.brighter (0.4f));
    setColour (juce::PopupMenu::highlightedTextColourId, p.text.brighter (0.4f));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p.outline.withAlpha ((juce::uint8) 0x80));
    setColour (juce::Slider::thumbColourId, p.base.withBrightness (0.8f));
    setColour (juce::Slider::trackColourId, p.base.withBrightness (0.66f));
    setColour (juce::Slider::rotarySliderFillColourId, p.blend.brighter (0.4f));
    setColour (juce::Slider::rotarySliderOutlineColourId, p.blend.brighter (0.4f));
    setColour (juce::Slider::textBoxBackgroundColourId, translucentDarker (p.base));
    setColour (juce::Slider::textBoxTextColourId, translucentDarker (p.text));
    setColour (juce::Slider::textBoxHighlightColourId, translucentDarker (p.text));
    setColour (juce::Slider::textBoxOutlineColourId, translucentDarker (p.panel));
    setColour (juce::TextButton::buttonColourId, p.panel.withAlpha ((juce::uint8) 0x54));
    setColour (juce::TextButton::buttonOnColourId, p.panel.withAlpha ((juce::uint8) 0xa8));
    setColour (juce::TextButton::textColourOffId, p.text);
    setColour (juce::TextButton::textColourOnId, p.text);
    setColour (juce::MidiKeyboardComponent::whiteNoteColourId, p.panel.withBrightness (0.75f));
    setColour (juce::MidiKeyboardComponent::blackNoteColourId, p.panel.withBrightness (0.1f));
    setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, p.listBackground.withAlpha ((juce::uint8) 0x80));
    setColour (juce::MidiKeyboardComponent::shadowColourId, p.listBackground.withAlpha ((juce::uint8) 0x80));
    setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, p.accent);
    setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, p.accent.withAlpha ((juce::uint8) 0xa8));
    setColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId, p.blend);
    setColour (juce::KeyboardComponentBase::upDownButtonArrowColourId, p.text);
    setColour (juce::TooltipWindow::backgroundColourId, p.base);
    setColour (juce::TooltipWindow::textColourId, p.text);
    setColour (juce::TooltipWindow::outlineColourId, p.text);
    // The palette struct has no field for this colour, so it is read back by id and has to be set
    // before this method runs.
    setColour (juce::HyperlinkButton::textColourId, findColour (hyperlinkColourId));
}

juce::Path StyleSheet::getIconPath (int index) const
{
    if (const auto* icon = getIcon (index))
        return icon->getPath();
    return {};
}

const juce::DrawablePath* StyleSheet::getIcon (int index) const
{
    // The pointer refers to the sheet's own array, so it must not outlive the sheet. An index such
    // as -1 or numIcons gives null, which callers have to test for.
    return juce::isPositiveAndBelow (index, (int) numIcons) ? &icons[(size_t) index] : nullptr;
}

juce::Path StyleSheet::getParameterIcon (const ParameterValueObject& value, bool second) const
{
    // A path supplied by the value wins over its icon id. With no path and an id outside the set,
    // getIconPath supplies the empty result.
    const auto own = second ? value.getSecondIcon() : value.getIcon();

    if (! own.isEmpty())
        return own;

    return getIconPath (second ? value.getSecondIconId() : value.getIconId());
}

StyleSheet* StyleSheet::getCurrent() { return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()); }

StyleSheet& StyleSheet::getOrCreate()
{
    if (auto* current = getCurrent())
        return *current;

    // JUCE does not take ownership of a default look-and-feel, so the sheet's DeletedAtShutdown
    // base is what frees it. Once installed, it is what getCurrent finds on later calls, and no
    // second sheet is made while it stays the default.
    auto* sheet = new StyleSheet(); // deleted at shutdown
    juce::LookAndFeel::setDefaultLookAndFeel (sheet);
    return *sheet;
}
