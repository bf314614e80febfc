/*
 * Shows and sets the tempo of the shared play head. Taps and typed text both go through setTempo,
 * which clamps and writes to the play head but leaves the label alone. The widget's timer then
 * reads the tempo back every 50 ms, so the label also follows changes made elsewhere. The beat
 * display reads the same play head on its own timer.
 */
#include "ui/editor/MetronomeWidget.h"

#include "platform/Clock.h"
#include "ui/toolkit/StyleSheet.h"

MetronomeDisplay::MetronomeDisplay (std::shared_ptr<EngineContext> c) : context (std::move (c)) { startTimer (50); }

MetronomeDisplay::~MetronomeDisplay() { stopTimer(); }

void MetronomeDisplay::paint (juce::Graphics& g)
{
    if (context == nullptr)
        return;

    const auto position = *context->playHead.getPosition();
    // A tempo of exactly 0 leaves the display blank; a position that reports no tempo is still
    // drawn.
    if (const auto bpm = position.getBpm(); bpm.hasValue() && *bpm == 0.0)
        return;

    const auto p = (int) (float) position.getPpqPosition().orFallback (0.0);
    const auto sig = position.getTimeSignature();
    const auto n = juce::jmax (1, sig.hasValue() ? sig->numerator : 4);
    // Beats count from 1, so the first segment is lit from the start of the bar. In 4/4 a position
    // of 6.7 becomes 6, 6 % 4 is 2, and three of four segments are filled.
    const auto beat = (p % n) + 1;
    const auto s = (float) getWidth() / (float) n;
    const auto light = getLookAndFeel().findColour (StyleSheet::seedTintColourId).getBrightness() >= 0.5f;

    auto c = findColour (StyleSheet::accentColourId);
    for (int i = 0; i < beat; ++i)
    {
        // The shift builds up from segment to segment, so each differs slightly from the one
        // before.
        c = c.withRotatedHue (0.02f).withMultipliedBrightness (0.95f);
        const juce::Rectangle<float> segment ((float) i * s, 0.0f, s - 1.0f, (float) getHeight());
        g.setColour (c);
        g.fillRect (segment);

        if (light)
        {
            g.setColour (c.withMultipliedBrightness (0.5f));
            g.drawRect (segment, 1.0f);
        }
    }
}

// The display must get its copy before c is moved from. That holds because the members are
// initialised in declaration order, where display precedes context.
MetronomeWidget::MetronomeWidget (std::shared_ptr<EngineContext> c) : display (c), context (std::move (c))
{
    addAndMakeVisible (tapButton);
    tapButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    tapButton.setColour (juce::TextButton::buttonColourId, findColour (StyleSheet::baseColourId));
    tapButton.setColour (juce::TextButton::textColourOffId, findColour (StyleSheet::textColourId));
    tapButton.addListener (this);

    addAndMakeVisible (display);

    addAndMakeVisible (tempoLabel);
    // Matches the initial shownTempo. The timer writes the label only when the tempo differs from
    // that value.
    tempoLabel.setText ("120", juce::dontSendNotification);
    tempoLabel.setEditable (true, false, false);
    tempoLabel.addListener (this);

    setSize (width, height);
    startTimer (50);
}

MetronomeWidget::~MetronomeWidget()
{
    stopTimer();
    tempoLabel.removeListener (this);
    tapButton.removeListener (this);
}

void MetronomeWidget::setTempo (double bpm)
{
    if (context != nullptr)
        context->playHead.setBpm ((float) juce::jlimit (minTempo, maxTempo, bpm));
}

void MetronomeWidget::showTapIdle()
{
    // Zero is what isTapPending tests, so this also ends the wait for a second tap.
    tapStartMs = 0.0;
    tapButton.setColour (juce::TextButton::buttonColourId, findColour (StyleSheet::blendColourId));
    tapButton.setColour (juce::TextButton::textColourOffId, findColour (StyleSheet::textColourId));
}

// Taps work in pairs: the first stores its time and turns the button gold, the second sets the
// tempo from the gap, so 500 ms gives 120. The pair is then over, and a third tap starts a new
// one.
void MetronomeWidget::buttonClicked (juce::Button*)
{
    const auto now = Clock::getMillisecondCounterHiRes();

    if (isTapPending())
    {
        // Two taps at the same instant count as the fastest tempo.
        const auto interval = now - tapStartMs;
        setTempo (interval > 0.0 ? 60000.0 / interval : maxTempo);
        showTapIdle();
        return;
    }

    tapStartMs = juce::jmax (now, 1.0); // 0 means no tap is pending
    tapButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffd700));
    tapButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));
}

// Text that is not a number reads as 0 and so sets the minimum tempo.
void MetronomeWidget::labelTextChanged (juce::Label*) { setTempo (tempoLabel.getText().getDoubleValue()); }

void MetronomeWidget::timerCallback()
{
    if (context != nullptr)
    {
        const auto bpm = context->playHead.getBpm();
        if (bpm != shownTempo)
        {
            shownTempo = bpm;
            // The label shows whole numbers only. Sending no notification matters:
            // labelTextChanged would otherwise write the truncated value back and turn 127.9 into
            // 127.
            tempoLabel.setText (juce::String ((int) bpm), juce::dontSendNotification);
        }
    }

    // A gap of 2000 ms is 30 BPM, so tapping reaches down to about that; slower tempos have to be
    // typed.
    if (isTapPending() && Clock::getMillisecondCounterHiRes() - tapStartMs > tapTimeoutMs)
        showTapIdle();
}

void MetronomeWidget::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::baseColourId));
    g.setColour (findColour (StyleSheet::blendColourId));
    g.drawRect (getLocalBounds(), 1);

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (11.0f, juce::Font::italic));
    g.drawText ("BPM", juce::Rectangle<int> (3, 0, 25, getHeight()), juce::Justification::centredLeft, true);
}

void MetronomeWidget::resized()
{
    const auto h = getHeight();
    tapButton.setBounds (25, 2, 30, h - 4);
    tempoLabel.setBounds (tapButton.getRight(), 3, 40, h - 6);
    // At the standard 130 x 18 the display starts at 95 and gets 32 x 10 pixels.
    display.setBounds (tempoLabel.getRight(), 4, getWidth() - tempoLabel.getRight() - 3, h - 8);
}
