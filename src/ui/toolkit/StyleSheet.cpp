#include "ui/toolkit/StyleSheet.h"
#include "framework/ParameterValueObject.h"

namespace
{
juce::Colour withSaturation (juce::Colour c, float s)
{
    return juce::Colour (c.getHue(), juce::jlimit (0.0f, 1.0f, s), c.getBrightness(), c.getAlpha());
}
juce::Colour withBrightness (juce::Colour c, float b)
{
    return juce::Colour (c.getHue(), c.getSaturation(), juce::jlimit (0.0f, 1.0f, b), c.getAlpha());
}
} // namespace

StyleSheet::StyleSheet()
{
    setSeedColour (getDefaultSeed(), 1.0f, 0.0f);
}

StyleSheet::~StyleSheet() = default;

juce::Colour StyleSheet::getDefaultSeed()
{
    const auto sky = juce::Colour (0xff87ceeb);
    return juce::Colour (sky.getHue(), sky.getSaturation(), 0.1f, (juce::uint8) 0xff);
}

void StyleSheet::setSeedColour (juce::Colour seed, float newSaturation, float newContrast)
{
    saturation = newSaturation;
    contrast = newContrast;

    const auto h = seed.getHue();
    const auto s = seed.getSaturation();
    const auto b = seed.getBrightness();
    const bool bright = b >= 0.5f;
    const auto bc = juce::jlimit (0.1f, 0.7f, b);
    const auto sc = juce::jlimit (0.05f, 0.25f, newSaturation);
    const auto l = (float) std::min (0.25 - 0.2 * (double) bc, (double) sc);
    const auto v = bright ? juce::jlimit (0.0f, 0.5f, bc - 0.66f) : juce::jlimit (0.7f, 1.0f, bc + 0.7f);

    const auto panel = withSaturation (juce::Colour (h, s, juce::jlimit (0.0f, 1.0f, bc + 0.3f), 1.0f), l);
    const auto outline = juce::Colour (h, s, v, 1.0f);
    auto accent = juce::Colour (panel.getHue() + 0.5f, panel.getSaturation(), panel.getBrightness(), 1.0f);
    accent = withSaturation (accent, juce::jlimit (0.0f, 1.0f, l + newContrast));
    accent = withBrightness (accent, 0.5f).interpolatedWith (juce::Colour (0xffffd700), 0.5f);
    const auto text = withSaturation (juce::Colour (h, s, v, 1.0f), bright ? 0.05f : 0.07f);
    const auto base = juce::Colour (h, l, b, 1.0f);

    setColour (seedColourId, seed);
    setColour (seedTintColourId, juce::Colour (h, sc, b, 1.0f));
    setColour (baseColourId, base);
    setColour (blendColourId, withSaturation (juce::Colour (h, s, juce::jlimit (0.0f, 1.0f, bc + 0.1f), 1.0f), l));
    setColour (panelColourId, panel);
    setColour (outlineColourId, withSaturation (outline, std::min (1.1f * l * outline.getSaturation(), 1.0f)));
    setColour (accentColourId, accent);
    setColour (textColourId, text);
    setColour (listBackgroundColourId,
               withBrightness (base, std::min (1.0f, base.getBrightness() * (bright ? 1.1f : 0.25f))));
    setColour (muteColourId, juce::Colour (0xffffff00));
    setColour (soloColourId, juce::Colour (0xffadd8e6));

    setColour (juce::ResizableWindow::backgroundColourId, panel);
    setColour (juce::DocumentWindow::textColourId, text);
    setColour (juce::Label::textColourId, text);
    setColour (juce::TextEditor::backgroundColourId, base);
    setColour (juce::TextEditor::textColourId, text);

    rebuildIcons();
}

void StyleSheet::rebuildIcons()
{
    // Placeholder drawings: a recognisable shape per role, the rest a small square.
    for (int i = 0; i < numIcons; ++i)
    {
        juce::Path p;
        switch (i)
        {
            case recordIcon:
            case recordingIcon: p.addEllipse (0.0f, 0.0f, 45.0f, 45.0f); break;
            case playIcon:
            case playingIcon:
            case playInactiveIcon: p.addTriangle (0.0f, 0.0f, 0.0f, 40.0f, 35.0f, 20.0f); break;
            case stopIcon: p.addRectangle (0.0f, 0.0f, 16.0f, 16.0f); break;
            case addIcon:
                p.addLineSegment ({ 10.0f, 0.0f, 10.0f, 20.0f }, 2.0f);
                p.addLineSegment ({ 0.0f, 10.0f, 20.0f, 10.0f }, 2.0f);
                break;
            case 75: break; // never drawn
            default: p.addRectangle (0.0f, 0.0f, 20.0f, 20.0f); break;
        }
        icons[(size_t) i].setPath (p);
        icons[(size_t) i].setFill (juce::Colours::transparentBlack);
        icons[(size_t) i].setStrokeFill (findColour (textColourId));
        icons[(size_t) i].setStrokeThickness (2.0f);
    }
}

juce::Path StyleSheet::getIconPath (int index) const
{
    if (const auto* icon = getIcon (index))
        return icon->getPath();
    return {};
}

const juce::DrawablePath* StyleSheet::getIcon (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numIcons) ? &icons[(size_t) index] : nullptr;
}

StyleSheet* StyleSheet::getCurrent() { return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()); }

StyleSheet& StyleSheet::getOrCreate()
{
    if (auto* current = getCurrent())
        return *current;

    auto* sheet = new StyleSheet(); // owned by DeletedAtShutdown
    juce::LookAndFeel::setDefaultLookAndFeel (sheet);
    return *sheet;
}

juce::Path StyleSheet::getParameterIcon (const ParameterValueObject& value, bool second) const
{
    const auto own = second ? value.getSecondIcon() : value.getIcon();

    if (! own.isEmpty())
        return own;

    return getIconPath (second ? value.getSecondIconId() : value.getIconId());
}
