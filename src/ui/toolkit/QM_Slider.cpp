#include "QM_Slider.h"

#include <cmath>

QM_Slider::QM_Slider (MidiParam* parameter)
{
    if (parameter == nullptr)
    {
        placeholder = std::make_unique<MidiParam> ("none", juce::NormalisableRange<float> (0.0f, 1.0f));
        parameter = placeholder.get();
    }

    param = parameter;
    setName (param->getName (100));
    setRepaintsOnMouseActivity (true);
    setOpaque (false);
    setWantsKeyboardFocus (false);

    attachment = std::make_unique<juce::ParameterAttachment> (
        *param, [this] (float) { repaint(); }, nullptr);
    attachment->sendInitialUpdate();
    param->addChangeListener (this);
}

QM_Slider::~QM_Slider()
{
    if (gestureRunning)
        param->endGesture();

    param->removeChangeListener (this);
    attachment.reset();
}

QM_Slider::Shape QM_Slider::getShape() const noexcept
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (forceKnob)
        return Shape::knob;
    if (w >= 1.5f * h)
        return Shape::horizontal;
    if (h >= 1.5f * w)
        return Shape::vertical;
    return Shape::knob;
}

void QM_Slider::showNameLabel()
{
    const auto text = getName();

    if (nameLabel == nullptr)
    {
        nameLabel = std::make_unique<juce::Label> ("SliderName-nameLabel", text);
        nameLabel->setInterceptsMouseClicks (false, false);
        nameLabel->setFont (juce::Font (11.0f));
        addAndMakeVisible (*nameLabel);
    }

    nameLabel->setJustificationType (juce::Justification::centred);
    nameLabel->setText (text, juce::dontSendNotification);
    nameLabel->setVisible (true);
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

    if (shouldBeVisible)
        showNameLabel();
    else
        hideNameLabel();
}

void QM_Slider::resized()
{
    if (nameLabel == nullptr)
        return;

    const auto w = getWidth(), h = getHeight();

    if (getShape() != Shape::knob)
    {
        nameLabel->setBounds (getLocalBounds());
        return;
    }

    // The label sits on the knob's top edge.
    const auto centreY = (float) h * 0.5f + 7.5f;
    const auto radius = juce::jmin ((h - 15) / 2, w / 2) - 2;
    nameLabel->setBounds (0, (int) (centreY - (float) radius - 12.0f), w, 12);
}

void QM_Slider::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto value = juce::jlimit (0.0f, 1.0f, param->getValue());
    const auto style = param->getValueObject() != nullptr ? param->getValueObject()->getDisplayStyle() : -1;
    const auto main = juce::Colour ((juce::uint32) style).withAlpha (isEnabled() ? 1.0f : 0.4f);
    const auto dim = main.withMultipliedBrightness (0.3f).withAlpha (0.6f);
    const auto bounds = getLocalBounds().toFloat().reduced (1.0f);

    switch (getShape())
    {
        case Shape::horizontal:
            g.setColour (dim);
            g.fillRoundedRectangle (bounds, 2.0f);
            g.setColour (main);
            g.fillRoundedRectangle (bounds.withWidth (bounds.getWidth() * value), 2.0f);
            break;

        case Shape::vertical:
            g.setColour (dim);
            g.fillRoundedRectangle (bounds, 2.0f);
            g.setColour (main);
            g.fillRoundedRectangle (bounds.withTrimmedTop (bounds.getHeight() * (1.0f - value)), 2.0f);
            break;

        case Shape::knob:
        {
            const auto centre = juce::Point<float> (bounds.getCentreX(), (float) getHeight() * 0.5f + 7.5f);
            const auto radius = juce::jmax (2.0f, juce::jmin (((float) getHeight() - 15.0f) * 0.5f, bounds.getWidth() * 0.5f) - 2.0f);
            const auto start = juce::MathConstants<float>::pi * 1.25f;
            const auto end = juce::MathConstants<float>::pi * 2.75f;
            const auto angle = start + value * (end - start);

            juce::Path track, arc;
            track.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start, end, true);
            arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start, angle, true);
            g.setColour (dim);
            g.strokePath (track, juce::PathStrokeType (3.0f));
            g.setColour (main);
            g.strokePath (arc, juce::PathStrokeType (3.0f));
            g.drawLine (centre.x,
                        centre.y,
                        centre.x + radius * 0.8f * std::sin (angle),
                        centre.y - radius * 0.8f * std::cos (angle),
                        2.0f);
            break;
        }
    }
}

void QM_Slider::setValueFromMouse (const juce::MouseEvent& e)
{
    const auto w = (float) juce::jmax (1, getWidth()), h = (float) juce::jmax (1, getHeight());
    const auto pos = e.getPosition();
    float p;

    switch (getShape())
    {
        case Shape::horizontal: p = (float) pos.x / w; break;
        case Shape::vertical: p = (h - (float) pos.y) / h; break;
        case Shape::knob:
        default:
        {
            const auto offset = e.getOffsetFromDragStart();
            p = (float) (offset.x - offset.y) / 300.0f + dragStartValue;
            break;
        }
    }

    p = juce::jlimit (0.0f, 1.0f, p);

    // Fine adjustment while a modifier key is held.
    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
        p = (p - dragStartValue) / 10.0f + dragStartValue;

    param->setNormalisedValue (p, true, 0.0);
    repaint();
}

void QM_Slider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || param->getValueObject() == nullptr)
        return;

    param->beginGesture();
    gestureRunning = true;
    dragStartValue = param->getValue();
    setValueFromMouse (e);
}

void QM_Slider::mouseDrag (const juce::MouseEvent& e)
{
    if (gestureRunning && isEnabled())
        setValueFromMouse (e);
}

void QM_Slider::mouseUp (const juce::MouseEvent&)
{
    if (gestureRunning)
        param->endGesture();

    gestureRunning = false;
}

void QM_Slider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    param->beginGesture();
    param->setNormalisedValue (param->getDefaultValue(), true, 0.0);
    param->endGesture();
    repaint();
}

void QM_Slider::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}
