/*
 * Turns mouse presses into changes of one MidiParam and paints the button from that parameter's
 * value object. A press goes first to the learn handling; otherwise it opens a gesture and writes
 * the new value, and the release closes the gesture. Changes come back by two routes: the
 * attachment repaints on a new value, and change messages run refresh, which resets glow and
 * colours. Apart from a placeholder made here, the parameter is not owned, so it has to outlive
 * the button or be replaced through setMidiParam first.
 */
#include "ui/toolkit/QM_Button.h"

#include "framework/ParameterAutomator.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// The display style number is taken as packed ARGB bits.
juce::Colour colourOf (const ParameterValueObject& vo) { return juce::Colour ((juce::uint32) vo.getDisplayStyle()); }
} // namespace

QM_Button::QM_Button (MidiParam* parameter)
{
    learnGlow.setGlowProperties (2.0f, juce::Colour (0xffffffff));

    if (parameter == nullptr)
    {
        placeholder = std::make_unique<MidiParam> ("button", juce::NormalisableRange<float> (0.0f, 1.0f));
        parameter = placeholder.get();
    }

    param = parameter;
    setName (param->getName (100));

    if (auto* vo = param->getValueObject())
    {
        const auto c = colourOf (*vo);
        // The cast picks the 0 to 255 overload of withAlpha, not the float one that expects 0 to
        // 1. An alpha of 200 becomes 100.
        setColour (juce::TextButton::buttonOnColourId, c.withAlpha ((juce::uint8) juce::roundToInt (c.getAlpha() * 0.5f)));
    }

    attach();
    setRepaintsOnMouseActivity (true);
    param->addChangeListener (this);
    refresh();

    // The menu answers later, when the button may be gone, so both lambdas hold a SafePointer and
    // the result is dropped if it is empty. The result goes to whichever parameter is bound at
    // that moment.
    showMenu = [safe = SafePointer<QM_Button> (this)] (juce::PopupMenu menu) {
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (safe.getComponent()), [safe] (int result) {
            if (auto* button = safe.getComponent())
                button->getMidiParam()->handleLearnMenuResult (result);
        });
    };
}

QM_Button::~QM_Button()
{
    if (gestureRunning)
        param->endGesture();

    param->removeChangeListener (this);
    // The component keeps a bare pointer to learnGlow, a member that is destroyed before the base
    // class is.
    setComponentEffect (nullptr);
    // Members are destroyed in reverse order of declaration, which would take the placeholder
    // before the attachment that listens to it, so the attachment goes first.
    attachment.reset();
}

void QM_Button::attach()
{
    // The callback ignores its value because paint reads the parameter itself. Replacing the
    // attachment also ends the listening to the previous parameter.
    attachment = std::make_unique<juce::ParameterAttachment> (
        *param, [this] (float) { repaint(); }, nullptr);
    attachment->sendInitialUpdate();
}

void QM_Button::setMidiParam (MidiParam* newParam)
{
    if (newParam == nullptr)
        return;

    param->removeChangeListener (this);
    param = newParam;
    setName (param->getName (100));
    param->addChangeListener (this);

    // A new parameter that is already momentary (2) stays so; any other mode becomes toggle (1).
    if (param->getLearnButtonMode() != 2)
        param->setLearnButtonMode (1);
    if (auto* vo = param->getValueObject())
        setColour (StyleSheet::panelColourId, colourOf (*vo));

    attach();
    repaint();
}

void QM_Button::setStyle (int newStyle)
{
    if (newStyle != style)
    {
        style = newStyle;
        repaint();
    }

    // Set even when the style is unchanged: a new button has style 12 but no property yet, so
    // setStyle (12) still has to write it.
    getProperties().set ("square", newStyle != 0);
}

// The mode is stored in the parameter, not in the button, unlike setPressesMomentary.
void QM_Button::setMomentary (bool momentary) { param->setLearnButtonMode (momentary ? 2 : 1); }

void QM_Button::setGlow (float radius, juce::Colour colour)
{
    glowRadius = radius;
    glowColour = colour;
    learnGlow.setGlowProperties (radius, colour);

    if (getComponentEffect() != &learnGlow)
        setComponentEffect (&learnGlow);
}

void QM_Button::refresh()
{
    auto* vo = param->getValueObject();
    if (vo == nullptr)
        return;

    // Learning outranks running automation: orange once mappings exist, green before that.
    if (param->isLearning())
        setGlow (3.0f, param->hasMappings() ? juce::Colour (0xffffa500) : juce::Colour (0xff008000));
    else if (auto* automator = param->getAutomator(); automator != nullptr && automator->isRunning())
        setGlow (3.0f, findColour (StyleSheet::outlineColourId).interpolatedWith (juce::Colour (0xff0000ff), 0.5f));
    else
        setGlow (0.0f, juce::Colour (0xff0000ff));

    setColour (juce::TextButton::buttonColourId, colourOf (*vo));
    setColour (StyleSheet::panelColourId, colourOf (*vo));

    // Without a linkable list the name stays as the constructor or setMidiParam set it.
    if (linkableParams != nullptr)
        setName (param->getName (100));

    repaint();
}

// True means the press must not change the value. While the parameter learns, a press with either
// mouse button also calls startLearning.
bool QM_Button::takesLearnClick (const juce::MouseEvent& e)
{
    if (param->isLearning())
    {
        param->startLearning();
        return true;
    }

    return e.mods.isPopupMenu();
}

void QM_Button::mouseDown (const juce::MouseEvent& e)
{
    auto* parent = getParentComponent();
    if (! isEnabled() || (parent != nullptr && ! parent->isEnabled()))
        return;

    if (takesLearnClick (e))
    {
        if (e.mods.isPopupMenu() && showMenu)
            showMenu (createLearnMenu (*param));
        return;
    }

    auto* vo = param->getValueObject();

    // A momentary button at 0 goes to 1 and leaves the return to mouseUp. At any other value the
    // press falls through to the flip below.
    if (isMomentary() && (vo == nullptr || vo->getValue() == 0.0f))
    {
        param->beginGesture();
        gestureRunning = true;
        param->setNormalisedValue (1.0f, false, 0.0);
        return;
    }

    const auto b = param->getNormalisedValue();
    param->beginGesture();
    gestureRunning = true;
    param->setNormalisedValue (b == 0.0f ? 1.0f : 0.0f, false, 0.0);
    repaint();
}

void QM_Button::mouseUp (const juce::MouseEvent& e)
{
    if (param->isLearning() || e.mods.isPopupMenu())
        return;

    // The return to 0 comes before endGesture so that it belongs to the same gesture as the press.
    if (isMomentary())
        if (auto* vo = param->getValueObject(); vo != nullptr && vo->getValue() != 0.0f)
            param->setNormalisedValue (0.0f, true, 0.0);

    // Clearing the flag while testing it keeps beginGesture and endGesture paired, also for a
    // release whose press began no gesture.
    if (std::exchange (gestureRunning, false))
        param->endGesture();

    repaint();
}

std::unique_ptr<juce::DrawablePath> QM_Button::createIconDrawable (const ParameterValueObject& vo, bool on)
{
    auto icon = std::make_unique<juce::DrawablePath>();
    const auto own = on ? vo.getSecondIcon() : vo.getIcon();

    if (! own.isEmpty())
    {
        icon->setPath (own);
        // Fills 0 and 1 are the fill and stroke of the off icon, 2 and 3 those of the on icon.
        icon->setFill (vo.getFill (on ? 2 : 0));
        icon->setStrokeFill (vo.getFill (on ? 3 : 1));
    }
    else if (auto* style = StyleSheet::getCurrent())
    {
        icon->setPath (style->getParameterIcon (vo, on));
        if (auto* shared = style->getIcon (on ? vo.getSecondIconId() : vo.getIconId()))
        {
            icon->setFill (shared->getFill());
            icon->setStrokeFill (shared->getStrokeFill());
        }
    }

    icon->setStrokeType (juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    return icon;
}

bool QM_Button::isLit() const
{
    if (litWhen)
        return litWhen();

    auto* vo = param->getValueObject();
    return vo != nullptr && vo->getValue() > 0.0f;
}

void QM_Button::paint (juce::Graphics& g)
{
    updateShiftedColours();

    auto* vo = param->getValueObject();
    if (vo == nullptr)
        return;

    const bool lit = isLit();
    auto icon = createIconDrawable (*vo, false);
    if (lit)
    {
        auto onIcon = createIconDrawable (*vo, true);
        // A parameter without an on icon keeps its off icon while lit.
        if (! onIcon->getPath().isEmpty())
            icon = std::move (onIcon);
    }

    paintButtonBody (g, *this, isMouseOver (true), isMouseButtonDown(), lit);

    const bool outlined = icon->getPath().getLength() > 0.0f;
    auto n = colourOf (*vo);
    if (n.getAlpha() == 0)
        n = outlined ? icon->getStrokeFill().colour : findColour (StyleSheet::textColourId);

    const bool brightTheme = findColour (StyleSheet::seedTintColourId).getBrightness() >= 0.5f;
    // Keeps the ink in contrast with the theme: a brightness of 0.6 becomes 0.25 on a bright theme
    // and 0.75 on a dark one.
    auto c = n.withBrightness (brightTheme ? juce::jlimit (0.0f, 0.25f, n.getBrightness()) : juce::jlimit (0.75f, 1.0f, n.getBrightness()));
    if (! outlined)
        c = c.withSaturation (juce::jmin (0.25f, c.getSaturation()));
    // A saturation of 0.4 becomes 0.8 when lit and 0.2 when not.
    c = c.withSaturation (lit ? juce::jmin (1.0f, c.getSaturation() * 2.0f) : c.getSaturation() * 0.5f);
    if (param->isModeSwitch() && ! lit)
        c = c.withRotatedHue (0.1f).withBrightness (0.8f); // the other mode, not "off"

    const auto w = getWidth(), h = getHeight();
    // The margin is a fifth of the shorter side: a 40 by 20 button has a margin of 4, leaving 32
    // by 12 for the icon.
    const auto m = juce::jmin (h / 5, w / 5);

    if (outlined)
    {
        icon->setStrokeFill (c.interpolatedWith (icon->getStrokeFill().colour, 0.5f));
        icon->setFill (c.interpolatedWith (icon->getFill().colour, 0.5f).withAlpha ((juce::uint8) 76));
        icon->setStrokeType (juce::PathStrokeType (1.0f, juce::PathStrokeType::curved));
        icon->drawWithin (g, juce::Rectangle<int> (m, m, w - 2 * m, h - 2 * m).toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    else if (w > 9 && h > 9)
    {
        g.setColour (c.withBrightness (findColour (StyleSheet::textColourId).getBrightness()));
        g.setFont (juce::Font (10.0f));
        g.drawFittedText (param->getName (100), m / 2, m / 2, w - m, h - m, juce::Justification::centred, 1);
    }
}
