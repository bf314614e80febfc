#include "ui/toolkit/DisplayWindow.h"
#include "ui/toolkit/StyleSheet.h"

DisplayWindow::DisplayWindow (const juce::String& t) : text (t)
{
    setSize (15 * text.length() + 80, 60);
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (false, false);

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
    {
        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        setCentrePosition (area.getCentre());
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        setVisible (true);
    }

    startTimer (timerIntervalMs);
}

DisplayWindow::~DisplayWindow() = default;

void DisplayWindow::paint (juce::Graphics& g)
{
    const auto& lf = getLookAndFeel();
    const auto background = lf.isColourSpecified (StyleSheet::baseColourId) ? lf.findColour (StyleSheet::baseColourId)
                                                                            : juce::Colours::black;
    const auto foreground = lf.isColourSpecified (StyleSheet::textColourId) ? lf.findColour (StyleSheet::textColourId)
                                                                            : juce::Colours::white;
    g.fillAll (background.withAlpha (0.9f));
    g.setColour (foreground);
    g.setFont (20.0f);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void DisplayWindow::timerCallback()
{
    ++ticks;
    if (ticks > holdTicks)
        setAlpha (juce::jmax (0.0f, 1.0f - (float) (ticks - holdTicks) / (float) fadeTicks));

    if (ticks >= holdTicks + fadeTicks)
    {
        stopTimer();
        delete this;
    }
}
