/*
 * Turns one activity number into a column of squares: the timer asks for a repaint and paint reads
 * the number afresh.
 */
#include "ui/toolkit/MidiLevelIndicator.h"

#include "framework/InternalPlugin.h"

MidiLevelIndicator::MidiLevelIndicator (InternalPlugin* processor) : source (processor)
{
    startTimer (timerIntervalMs);
}

MidiLevelIndicator::~MidiLevelIndicator() { stopTimer(); }

int MidiLevelIndicator::numSquaresFor (int width, int height)
{
    // 20 by 160 pixels give 8 squares. A width of 0 gives 12 without dividing.
    return juce::jlimit (4, 12, width > 0 ? height / width : 12);
}

float MidiLevelIndicator::getActivity() const { return source != nullptr ? source->midiInLevel : 0.0f; }

void MidiLevelIndicator::timerCallback()
{
    if (getActivity() >= 0.05f)
        repaint();
}

void MidiLevelIndicator::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto n = numSquaresFor (w, h);
    const auto f = (float) h / (float) n;
    const auto a = getActivity();
    const auto left = (float) (w / 2) - f / 2.0f + 0.5f;

    for (int i = 0; i < n; ++i)
    {
        const auto top = (float) h - f * (float) (i + 1) + 0.5f;
        // Each square shows its own share of the level: 0.6 over 8 squares is 4.8, so four are
        // fully lit, the fifth at 0.8 and the rest black.
        const auto t = juce::jlimit (0.0f, 1.0f, a * (float) n - (float) i);
        g.setColour (juce::Colour (0xffffff00).withBrightness (t));
        g.fillRect (left, top, f - 1.0f, f - 1.0f);
    }
}
