/*
 * Shows a slider's name and swaps in the parameter's value for a while after each change. The
 * parameter attachment calls showValue, which sets the text and starts the timer; timerCallback
 * then restores the name and stops. makeValueText does the formatting from its arguments alone.
 * The slider is held by reference and must outlive the label.
 */
#include "ui/toolkit/NameAndValueLabel.h"

#include "ui/toolkit/QM_Slider.h"

#include <cmath>

namespace
{
bool isPowerOfTwoAboveOne (double x)
{
    const auto n = (juce::int64) x;
    // Clearing the lowest set bit leaves 0 only for powers of two: 8 & 7 is 0, while 6 & 5 is 4.
    // The test for more than 1 keeps out 1, 0 and negative numbers.
    return n > 1 && (n & (n - 1)) == 0;
}
} // namespace

NameAndValueLabel::NameAndValueLabel (QM_Slider& s, const juce::String& labelName, const juce::String& text)
    : QM_Label (labelName, text), slider (s)
{
    setJustificationType (juce::Justification::centred);
    setInterceptsMouseClicks (false, false);

    setColour (juce::Label::outlineColourId, juce::Colour());
    setColour (juce::Label::backgroundColourId, juce::Colour());
    setColour (juce::TextEditor::textColourId, findColour (juce::TextEditor::textColourId));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour());

    setFont (juce::Font (getLookAndFeel().getTypefaceForFont (juce::Font (12.0f))));
    setWantsKeyboardFocus (false);
    // Fills nameText, which the base constructor does not set and the timer later writes back as
    // the caption.
    setName (labelName);
    setSize (50, 10);

    if (auto* param = slider.getMidiParam())
    {
        attachment = std::make_unique<juce::ParameterAttachment> (
            *param,
            [this] (float value) {
                if (std::isfinite (value))
                    showValue();
            },
            nullptr);
        // Runs the callback at once, so a label with a parameter starts by showing the value and
        // turns to its name when the timer fires. Without a parameter the given text stays.
        attachment->sendInitialUpdate();
    }
}

NameAndValueLabel::~NameAndValueLabel()
{
    stopTimer();
    // The callback captures this, so the attachment goes while the label's members still exist.
    attachment.reset();
}

void NameAndValueLabel::setName (const juce::String& newName)
{
    nameText = newName;
    QM_Label::setName (newName);
}

void NameAndValueLabel::timerCallback()
{
    // The timer keeps running here, so the name is restored at the first tick after editing ends.
    if (isBeingEdited())
        return; // the value stays until the editor has closed

    setText (nameText, juce::sendNotification);
    stopTimer();
}

void NameAndValueLabel::showValue()
{
    auto* param = slider.getMidiParam();
    if (param == nullptr)
        return;

    const auto* vo = param->getValueObject();
    const auto range = param->getNormalisableRange();
    const auto text = vo != nullptr ? makeValueText (vo->getValue(), vo->getUnits(), param->getDisplayFormat(), vo->getBeatType(), range.start, range.end)
                                    : makeValueText (0.0f, {}, {}, 0, range.start, range.end);

    // Listeners are not told of the passing value text; they are told when the timer puts the name
    // back.
    setText (text, juce::dontSendNotification);
    // Starting a running timer restarts its countdown, so the value stays up while changes keep
    // coming.
    startTimer (valueShownMs);
}

juce::String NameAndValueLabel::makeValueText (float f, juce::String units, juce::String format, int beatType, float rangeStart, float rangeEnd)
{
    if (beatType == 6) // "all ints"
        f = (float) juce::roundToInt (f);

    if (units == "meas")
        format = beatType != 0 ? "1/" : "";

    if (format == "1/" || format == "1:")
    {
        if (f < 0.0f)
        {
            format = "-" + format;
            f = -f;
        }

        // Only fractions between about 0.0001 and 0.9999 are turned into a reciprocal; the small
        // margin lets a rounding error near 0 or 1 still count as a plain number.
        if (f < 0.0001f || f + 0.0001f > 1.0f)
        {
            format = {}; // whole measures and zero as plain numbers
        }
        else
        {
            // The reciprocal becomes the number after the prefix: 0.25 gives "1/4". For 1/12 it is
            // 12, and as 12 / 3 = 4 is a power of two, the text becomes "1/8 trip".
            units = {};
            f = 1.0f / f;
            if (isPowerOfTwoAboveOne (std::round (f / 3.0f)))
            {
                f = std::round (2.0f * f / 3.0f);
                units = "trip";
            }
            if (isPowerOfTwoAboveOne (std::round (3.0f * f)))
            {
                f = std::round (1.5f * f);
                units = "dot";
            }
        }
    }

    if (format == ":1")
    {
        // The value is a compression amount from which the ratio follows: 0.75 gives 1 / 0.25 and
        // so "4.0:1". At exactly 1 the division gives infinity, which is shown as its sign.
        // Setting f to 1 supplies the digit after the colon.
        const auto w = 1.0 / (1.0 - (double) f);
        format = (std::isfinite (w) ? juce::String (w, 1) : juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"))) + ":";
        f = 1.0f;
    }
    else if (f >= 1000.0f)
    {
        // 1500 ms becomes 1.5 s, and other units get a k in front. Ratios never come here, as they
        // took the branch above.
        units = units == "ms" ? juce::String ("s") : "k" + units;
        f /= 1000.0f;
    }

    // A range that starts at 0 or higher and ends above 24 is read as note numbers, not as an
    // interval, so 60 shows as C4. Numbers outside 0 to 127 give an empty text.
    if (units == "semis" && rangeStart >= 0.0f && rangeEnd > 24.0f)
    {
        const auto note = (int) f;
        return juce::isPositiveAndBelow (note, 128) ? juce::MidiMessage::getMidiNoteName (note, false, true, 4) : juce::String();
    }

    juce::String number;
    // Digits shrink as the size grows: 0.25 keeps two decimals, 3.14 becomes 3.1, and 12.7 is cut,
    // not rounded, to 12. The sign does not affect the choice.
    const auto magnitude = std::abs (f);
    if (f == std::floor (f))
        number = juce::String ((juce::int64) f);
    else if (magnitude > 10.0f)
        number = juce::String ((juce::int64) f);
    else if (magnitude > 1.0f)
        number = juce::String (f, 1);
    else
        number = juce::String (f, 2);

    // The space is added even without units, so such a text ends in a blank.
    return format + number + " " + units;
}

void NameAndValueLabel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const bool disabled = ! isEnabled() || (getParentComponent() != nullptr && ! getParentComponent()->isEnabled());
    auto text = getText();

    // A password field never shows its text.
    if (getName().containsIgnoreCase ("password"))
        text = juce::String::repeatedString ("*", text.length());

    if ((float) h >= 1.5f * (float) w && ! slider.forceKnob)
    {
        // Along a vertical bar: the caption turned to read upwards.
        const auto m = (float) juce::jmin (15, w);
        auto colour = findColour (juce::Label::textColourId);
        if (disabled)
            colour = colour.withSaturation (juce::jmin (1.0f, colour.getSaturation() * 0.5f)).withAlpha ((juce::uint8) 102);

        juce::Graphics::ScopedSaveState state (g);
        // The turn is a quarter circle anticlockwise about a point near the bottom, which makes
        // the horizontal text box below run upwards. At 20 by 100 pixels, m is 15 and the pivot
        // (10, 92.5), so the 97 pixel box covers y = 100 up to y = 3.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, (float) w / 2.0f, (float) h - m / 2.0f));
        g.setColour (colour);
        g.setFont (juce::Font (m));
        g.drawText (text, juce::Rectangle<float> ((float) (w / 2) - m / 2.0f, (float) h - m, (float) (h - 3), m).toNearestInt(), juce::Justification::centred, false);
        return;
    }

    // During editing the text editor shows the text, so drawing it here as well would double it.
    if (w < 10 || isBeingEdited())
        return;

    g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (disabled ? 0.25f : 1.0f));
    g.setFont (getFont());
    g.drawFittedText (text, 3, 3, w - 6, h - 6, getJustificationType(), juce::jmax (1, h - 6), getMinimumHorizontalScale());
}
