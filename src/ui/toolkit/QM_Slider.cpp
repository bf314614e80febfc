/*
 * Lets the mouse, a typed number or a context menu change one MidiParam, shown as a knob or a bar
 * depending on the component's proportions. A plain press begins a gesture, remembers the starting
 * value and sends positions through setValueFromMouse until the release ends the gesture. Change
 * messages run refresh, which updates glow, name and enablement, while the attachment and a timer
 * only ask for repaints. Two things decide enablement: the owner's disabledByOwner flag and
 * whether the parameter reports itself held or in a gesture. All rebinding passes through bindTo
 * so that the listeners move together.
 */
#include "ui/toolkit/QM_Slider.h"

#include "framework/InternalPlugin.h"
#include "framework/ObjectWithParamArray.h"
#include "framework/ParameterAutomator.h"
#include "ui/effect_editors/QuantisationMenu.h"
#include "ui/toolkit/CustomMenuItem.h"
#include "ui/toolkit/NameAndValueLabel.h"
#include "ui/toolkit/ParameterEditor.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
const juce::Colour learnGreen (0xff008000), learnOrange (0xffffa500);

// Hands out a copy because the menu takes ownership of the drawable. Null, when there is no style
// sheet or icon, gives an item without a picture.
std::unique_ptr<juce::Drawable> iconCopy (int index)
{
    if (auto* style = StyleSheet::getCurrent())
        if (auto* icon = style->getIcon (index))
            return icon->createCopy();
    return {};
}

} // namespace

QM_Slider::QM_Slider (MidiParam* parameter)
{
    learnGlow.setGlowProperties (2.0f, juce::Colour (0xffffffff));

    if (parameter == nullptr)
    {
        // With a placeholder the rest of the class can use param without checking for null.
        placeholder = std::make_unique<MidiParam> ("none", juce::NormalisableRange<float> (0.0f, 1.0f));
        parameter = placeholder.get();
    }

    setName (parameter->getName (100));
    param = parameter;

    setRepaintsOnMouseActivity (true);
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setGlow (0.0f, juce::Colour (0xffadd8e6));

    attachment = std::make_unique<juce::ParameterAttachment> (
        *param, [this] (float) { repaint(); }, nullptr);
    attachment->sendInitialUpdate();
    dragStartValue = 0.0f;

    param->addChangeListener (this);
    startTimer (timerIntervalMs);

    if (param->getValueObject() != nullptr)
        refresh();
}

QM_Slider::~QM_Slider()
{
    stopTimer();
    if (gestureRunning)
        param->endGesture();

    param->removeChangeListener (this);
    // The component holds a bare pointer to learnGlow, which is destroyed before the base class.
    setComponentEffect (nullptr);
    nameLabel.reset();
    attachment.reset();
}

//==============================================================================
void QM_Slider::bindTo (MidiParam* newParam)
{
    // The gesture has to end on the parameter it began on; after the switch, mouseUp would end it
    // on the new one.
    if (gestureRunning)
    {
        param->endGesture();
        gestureRunning = false;
    }

    param->removeChangeListener (this);
    param = newParam;
    param->addChangeListener (this);
    // Callers have ruled out null. Assigning the new attachment destroys the old one and with it
    // the listening to the previous parameter.
    attachment = std::make_unique<juce::ParameterAttachment> (
        *param, [this] (float) { repaint(); }, nullptr);
    attachment->sendInitialUpdate();
}

void QM_Slider::setMidiParam (MidiParam* newParam)
{
    if (newParam == nullptr || newParam == param)
        return;

    bindTo (newParam);

    if (auto* vo = param->getValueObject())
    {
        param->attachValueObject (vo);
        refresh();
        setEnabled (! disabledByOwner);
    }
    else
    {
        setName ("none");
        showNameLabel();
    }

    refresh();
}

void QM_Slider::setValueObject (ParameterValueObject* valueObject)
{
    if (valueObject != nullptr)
    {
        param->attachValueObject (valueObject);
        refresh();
        // refresh may just have disabled the slider because the parameter is not held; this
        // enables it again unless the owner forbids it.
        setEnabled (! disabledByOwner);
    }
    else
    {
        setName ("none");
        showNameLabel();
    }
}

juce::String QM_Slider::getUnits() const
{
    const auto* vo = param->getValueObject();
    return vo != nullptr ? vo->getUnits() : juce::String();
}

juce::String QM_Slider::getDisplayFormat() const { return param->getValueObject() != nullptr ? param->getDisplayFormat() : juce::String(); }

void QM_Slider::setSkew (float skew) { param->setSkew (skew); }

float QM_Slider::getRangeEnd() const { return param->getNormalisableRange().end; }

void QM_Slider::setDefaultValue (float valueInUnits)
{
    const auto range = param->getNormalisableRange();
    const auto span = range.end - range.start;
    // Converts units to a linear proportion of the range: 25 in a range of 0 to 100 gives 0.25. An
    // empty range gives 0 instead of a division by zero.
    param->setDefaultValue (span != 0.0f ? (valueInUnits - range.start) / span : 0.0f, true);
}

//==============================================================================
void QM_Slider::setGlow (float radius, juce::Colour colour)
{
    glowRadius = radius;
    glowColour = colour;
    learnGlow.setGlowProperties (radius, colour);

    if (getComponentEffect() != &learnGlow)
        setComponentEffect (&learnGlow);
}

void QM_Slider::refresh()
{
    if (param == nullptr || param->getValueObject() == nullptr)
        return;

    // Orange means the learning parameter already has mappings, green that it has none yet. Radius
    // 0 removes the glow.
    if (param->isLearning())
        setGlow (3.0f, param->hasMappings() ? learnOrange : learnGreen);
    else
        setGlow (0.0f, juce::Colour (0xff0000ff));

    // Only a slider with a linkable list rereads its name here.
    if (linkableParams != nullptr)
    {
        setName (param->getName (100));
        showNameLabel();
    }

    // Enablement is left alone while a mouse button is down: mouseDrag ignores a disabled slider,
    // so a change message in mid-drag would freeze it.
    if (! isMouseButtonDown (true))
        setEnabled (! disabledByOwner && param->isHeldOrInGesture());

    repaint();
}

void QM_Slider::changeListenerCallback (juce::ChangeBroadcaster*) { refresh(); }

void QM_Slider::setDisabledByOwner (bool shouldBeDisabled)
{
    disabledByOwner = shouldBeDisabled;
    setEnabled (! disabledByOwner && param->isHeldOrInGesture());
}

void QM_Slider::timerCallback()
{
    if (param->getValueObject() == nullptr)
        return;

    // Polls for running automation and repaints on each tick, so that the drawn value keeps
    // moving.
    if (auto* automator = param->getAutomator(); automator != nullptr && automator->isRunning())
        repaint();
}

//==============================================================================
void QM_Slider::showNameLabel()
{
    const auto text = param != nullptr ? getName() : juce::String ("Test");

    // Made on first use and then reused. The slider listens to it so that editorHidden receives
    // typed values.
    if (nameLabel == nullptr)
    {
        nameLabel = std::make_unique<NameAndValueLabel> (*this, "SliderName-nameLabel", text);
        nameLabel->addListener (this);
        addAndMakeVisible (*nameLabel);
    }

    nameLabel->setJustificationType (juce::Justification::centred);
    nameLabel->setVisible (true);
    nameLabel->setWantsKeyboardFocus (false);
    nameLabel->setName (text);
    // A label that is showing the value keeps its text; only one showing the name is rewritten.
    if (! nameLabel->isShowingValue())
        nameLabel->setText (text, juce::dontSendNotification);

    copyAllExplicitColoursTo (*nameLabel);
    nameLabel->setVisible (true);
    // Places the label, which has no bounds when it was just created.
    resized();
}

void QM_Slider::hideNameLabel()
{
    if (nameLabel != nullptr)
        nameLabel->setVisible (false);
}

void QM_Slider::setVisible (bool shouldBeVisible)
{
    ColorShiftingComponent::setVisible (shouldBeVisible);

    // The label is made or hidden along with the slider, so showing the slider also brings back a
    // label hidden by hideNameLabel.
    if (shouldBeVisible)
        showNameLabel();
    else
        hideNameLabel();
}

void QM_Slider::lookAndFeelChanged()
{
    if (nameLabel != nullptr)
        copyAllExplicitColoursTo (*nameLabel);
    repaint();
}

void QM_Slider::enablementChanged() { repaint(); }

void QM_Slider::focusLost (FocusChangeType)
{
    // A drag cut short by a loss of focus still closes its gesture. The cleared flag stops
    // mouseDrag from writing further values and mouseUp from ending the gesture twice.
    if (std::exchange (gestureRunning, false))
        param->endGesture();
}

QM_Slider::Shape QM_Slider::getShape() const noexcept
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (forceKnob)
        return Shape::knob;
    // One side has to be at least one and a half times the other to make a bar: 90 by 60 is
    // horizontal, 80 by 60 a knob.
    if (w >= 1.5f * h)
        return Shape::horizontal;
    if (h >= 1.5f * w)
        return Shape::vertical;
    return Shape::knob;
}

void QM_Slider::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (style == 7)
    {
        if (h < 14)
        {
            // setSize calls resized again with the new height, and that call places the label.
            setSize (w, 14);
            return;
        }

        if (nameLabel == nullptr)
            return;

        if (getShape() != Shape::knob)
        {
            nameLabel->setBounds (getLocalBounds());
            return;
        }

        // On the knob's top edge.
        const auto centreY = (float) h * 0.5f + 7.5f;
        // For a 60 by 60 knob centreY is 37.5 and the radius min (22, 30) - 2 = 20, so the label
        // starts at 37.5 - 20 - 12, cut to 5.
        const auto radius = juce::jmin ((h - 15) / 2, w / 2) - 2;
        nameLabel->setBounds (0, (int) (centreY - (float) radius - 12.0f), w, 12);
        return;
    }

    if (nameLabel != nullptr)
        nameLabel->setBounds (0, 0, w, 12);
}

//==============================================================================
bool QM_Slider::isParentDisabled() const
{
    auto* parent = getParentComponent();
    return parent != nullptr && ! parent->isEnabled();
}

// Bars take the value from the pointer's absolute position, so a press jumps there. Knobs add the
// distance dragged to dragStartValue, so a press alone changes nothing. Both work on the 0 to 1
// scale.
void QM_Slider::setValueFromMouse (const juce::MouseEvent& e)
{
    const auto w = (float) juce::jmax (1, getWidth()), h = (float) juce::jmax (1, getHeight());
    const auto pos = e.getPosition();
    float p;

    // Style 1 reads the height whatever the shape; the bottom edge is 0 and the top edge 1.
    if (style == 1)
    {
        p = (h - (float) pos.y) / h;
    }
    else
    {
        switch (getShape())
        {
            case Shape::horizontal: p = (float) pos.x / w; break;
            case Shape::vertical: p = (h - (float) pos.y) / h; break;
            case Shape::knob:
            default:
            {
                // Right and up increase the value; 300 pixels span the range.
                const auto offset = e.getOffsetFromDragStart();
                // y grows downwards, so it is subtracted: 30 pixels right and 30 up add 60 / 300 =
                // 0.2.
                p = (float) (offset.x - offset.y) / 300.0f + dragStartValue;
                break;
            }
        }
    }

    // The pointer can leave the component during a drag, which would give values outside 0 to 1.
    p = juce::jlimit (0.0f, 1.0f, p);

    // Fine adjustment moves a tenth of the way: from a start of 0.5, a pointer at 0.8 gives 0.53.
    // Coming after the clamp, it still stays within 0 to 1, since it lies between the start and
    // the clamped value.
    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
        p = (p - dragStartValue) / 10.0f + dragStartValue;

    param->setNormalisedValue (p, true, 0.0);
    repaint();
}

// The checks run in order of precedence: the owner's veto, typing a value, the context menu,
// learning, and only then a drag. Just the last one begins a gesture, which is why the drag and
// release handlers test gestureRunning.
void QM_Slider::mouseDown (const juce::MouseEvent& e)
{
    if (disabledByOwner)
        return;

    if (! isEnabled())
        setEnabled (true); // a press on a slider whose parameter is inactive still works

    if (param->getValueObject() == nullptr || isParentDisabled())
        return;

    // The label becomes a text field holding the plain number without units, and editorHidden
    // reads it back. The command key is Ctrl on Windows and Linux, so with a visible label a fine
    // drag by Ctrl has to press the key after the mouse button.
    if (e.mods.isCommandDown() && nameLabel != nullptr && nameLabel->isVisible())
    {
        nameLabel->setText (juce::String (param->getValueInUnits()), juce::dontSendNotification);
        nameLabel->showEditor();
        return;
    }

    if (e.mods.isPopupMenu())
    {
        createContextMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                                           [safe = SafePointer<QM_Slider> (this)] (int result) {
                                               // The menu is asynchronous, so the slider may be
                                               // gone by the time it answers.
                                               if (auto* slider = safe.getComponent())
                                                   slider->handleMenuResult (result);
                                           });
        return;
    }

    // Comes after the popup check, so the menu can still be opened while the parameter learns.
    if (param->isLearning())
    {
        param->startLearning();
        return;
    }

    param->beginGesture();
    gestureRunning = true;
    // Has to be stored before setValueFromMouse, which uses it for knobs and for fine adjustment.
    dragStartValue = param->getValue();
    setValueFromMouse (e);
}

void QM_Slider::mouseDrag (const juce::MouseEvent& e)
{
    if (gestureRunning && param->getValueObject() != nullptr && isEnabled() && ! isParentDisabled())
        setValueFromMouse (e);
}

void QM_Slider::mouseUp (const juce::MouseEvent&)
{
    if (! param->isHeldOrInGesture())
        setEnabled (false);

    // Presses that opened the menu or the text field began no gesture, so there is none to end.
    if (std::exchange (gestureRunning, false))
        param->endGesture();
}

// JUCE calls this after the second mouseUp, when the gesture of that press has already ended, so
// the reset needs a gesture of its own.
void QM_Slider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled() || isParentDisabled())
        return;

    // The default is kept as a proportion; getDefaultValue answers it on the skewed scale.
    param->beginGesture();
    param->setNormalisedValue (param->getDefaultValue(), true, 0.0);
    param->endGesture();
    repaint();
}

void QM_Slider::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    const auto text = editor.getText().trim();
    // Empty text, or text with anything but digits, points and minus signs, such as a unit, leaves
    // the parameter unchanged.
    if (text.isEmpty() || ! text.containsOnly ("0123456789.-"))
        return;

    const auto x = text.getFloatValue();
    // With the ":1" format a ratio is typed but its slope reduction is stored: 4 becomes 1 - 1 / 4
    // = 0.75.
    param->setValueInUnits (getDisplayFormat() == ":1" ? 1.0f - 1.0f / x : x);
}

//==============================================================================
juce::PopupMenu QM_Slider::createContextMenu()
{
    juce::PopupMenu menu;
    auto* vo = param->getValueObject();

    if (linkableParams != nullptr)
    {
        const auto params = ObjectWithParamArray::createParamMenu (linkableParams, param);
        bool hasItems = false;
        // Looks for at least one real entry, so that a list holding only separators adds no
        // submenu.
        for (juce::PopupMenu::MenuItemIterator it (params); it.next();)
            hasItems = hasItems || ! it.getItem().isSeparator;
        if (hasItems)
            menu.addSubMenu ("Parameter", params, true, iconCopy (StyleSheet::gearIcon));
    }

    menu.addSubMenu ("Midi Learn", createLearnMenu (*param), true, iconCopy (StyleSheet::pianoIcon));

    const bool beat = vo != nullptr && vo->getModeRanges (ParameterValueObject::Beat).configured;
    const bool pitch = vo != nullptr && vo->getModeRanges (ParameterValueObject::Pitch).configured;

    // The title names the kind of quantisation only when both kinds are offered and would
    // otherwise look alike.
    if (beat)
        menu.addSubMenu (pitch ? "Beat Quantization" : "Quantization", createQuantisationMenu (vo->getBeatType(), false), true, iconCopy (StyleSheet::gridIcon));

    if (pitch)
    {
        menu.addSubMenu (beat ? "Pitch Quantization" : "Quantization", createQuantisationMenu (vo->getScaleMask(), true), true, iconCopy (StyleSheet::gridIcon));

        // Offered only within pitch quantisation, for value objects that allow a base key. The
        // current key is ticked, and each key's hue moves on by 0.02.
        if (vo->getModeRanges (ParameterValueObject::Pitch).baseKeySelectable)
        {
            static const char* const keys[] = { "C ", "C#", "D ", "Eb", "E ", "F ", "F#", "G ", "Ab", "A ", "Bb", "B " };
            juce::PopupMenu baseKey;
            for (int i = 0; i < 12; ++i)
                baseKey.addColouredItem (firstBaseKeyId + i, keys[i], juce::Colour (0xffadd8e6).withRotatedHue (0.02f * (float) i), true, vo->getBaseKey() == i);
            menu.addSubMenu ("Base Key", baseKey);
        }
    }

    if (getName().equalsIgnoreCase ("Crossfade"))
    {
        menu.addItem (menuInvertId, "Hamster Style (inverted)", true, param->isInverted());
    }
    else if (auto* style = StyleSheet::getCurrent())
    {
        menu.addCustomItem (menuInvertId,
                            std::make_unique<CustomMenuItem> (*style->getIcon (StyleSheet::exchangeIcon), "Invert", param->isInverted()),
                            nullptr,
                            "Invert");
    }
    else
    {
        menu.addItem (menuInvertId, "Invert", true, param->isInverted());
    }

    menu.addItem (menuEditParameterId, "Edit Parameter");
    return menu;
}

// The id's range selects the action and the offset within the range is its argument: 30005 links
// to parameter 5, 50003 sets beat quantisation 3 and 40002 pitch quantisation 2. An id that
// matches no branch does nothing.
void QM_Slider::handleMenuResult (int id)
{
    auto* vo = param->getValueObject();

    if (id == MidiLearner::addTriggerItemId)
    {
        param->startLearning();
    }
    else if (id == MidiLearner::clearShortcutsItemId)
    {
        param->clearMidiMap();
    }
    else if (id >= 30000 && id < 40000)
    {
        // getParamOrCreate may answer null, and then no link is made. The flag given to linkTo is
        // false for a parameter whose name starts with "Mod".
        if (linkableParams != nullptr)
            if (auto* target = linkableParams->getParamOrCreate (id - 30000))
                param->linkTo (target, ! param->getName (100).startsWith ("Mod"));
        refresh();
    }
    else if (id >= 50000 && id < 60000)
    {
        if (vo != nullptr)
            param->setBeatQuantisation (id - 50000);
        refresh();
    }
    else if (id >= 40000 && id < 50000)
    {
        if (vo != nullptr)
            param->setPitchQuantisation (id - 40000);
        refresh();
    }
    else if (id >= 60000 && id < 70000)
    {
        // 59988 is 60000 less 12, so the remainder counts keys from 60000: id 60003 gives 15 % 12
        // = 3.
        if (vo != nullptr)
            param->setBaseKey ((id - 59988) % 12);
    }
    else if (id == menuInvertId)
    {
        param->setInverted (! param->isInverted());
        repaint();
    }
    else if (id == menuEditParameterId)
    {
        openParameterEditor();
    }
}

void QM_Slider::openParameterEditor()
{
    // The owner is the processor whose editor shows the slider, else the list it links within.
    InternalPlugin* owner = nullptr;
    // Either cast can give null, since the editor may belong to another kind of processor and the
    // list need not be a plug-in. The window is then opened with a null owner.
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        owner = dynamic_cast<InternalPlugin*> (editor->getAudioProcessor());
    if (owner == nullptr)
        owner = dynamic_cast<InternalPlugin*> (linkableParams);

    SettingsWindow::open ("Parameter", std::make_unique<ParameterEditor> (param), owner);
}
