/*
 * Draws the load as a bar whose length, opacity and colour follow a smoothed value. That value
 * advances inside paint(), so the timer's repaints set the pace of its fall.
 */
#include "ui/editor/CPU_Monitor.h"

#include "framework/InternalPlugin.h"
#include "ui/toolkit/StyleSheet.h"

CPU_Monitor::CPU_Monitor (InternalPlugin& processorToWatch) : processor (processorToWatch)
{
    setSize (width, height);
    startTimer (100);
}

CPU_Monitor::~CPU_Monitor() { stopTimer(); }

juce::Colour CPU_Monitor::barColourFor (float load, float smoothed)
{
    const auto green = juce::Colour (0xff008000);
    // The smoothed load decides whether red is mixed in, the current load how much: 0.75 gives an
    // even blend. A current load under 0.5 stays green even while the smoothed one is still high.
    return smoothed > 0.5f ? green.interpolatedWith (juce::Colour (0xffff0000), (load - 0.5f) * 2.0f) : green;
}

void CPU_Monitor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::listBackgroundColourId));

    const auto load = processor.processLoad.load();
    // A NaN let through would stick in smoothedLoad, since comparisons with it fail.
    if (std::isnan (load))
        return;

    // Falling from 0.8 toward 0.2, one paint gives 0.8 * 0.95 + 0.2 * 0.05 = 0.77.
    smoothedLoad = load > smoothedLoad ? load : (float) ((double) smoothedLoad * 0.95 + (double) load * 0.05);
    smoothedLoad = juce::jlimit (0.0f, 1.0f, smoothedLoad);

    const auto colour = barColourFor (load, smoothedLoad);
    const auto alpha = smoothedLoad <= 0.0f ? 0 : smoothedLoad >= 1.0f ? 255
                                                                       : juce::roundToInt (smoothedLoad * 255.0f);
    g.setColour (colour.withAlpha ((juce::uint8) alpha));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth() * smoothedLoad, (float) getHeight()));

    const auto light = getLookAndFeel().findColour (StyleSheet::seedTintColourId).getBrightness() >= 0.5f;
    // The text darkens as the bar behind it grows more opaque.
    const auto textBrightness = light ? (1.0f - smoothedLoad) * 0.3f : 1.0f - smoothedLoad;
    g.setColour (colour.withBrightness (textBrightness));
    g.drawText (juce::String ((int) (smoothedLoad * 100.0f)) + "%", getLocalBounds(), juce::Justification::centred, true);

    g.setColour (findColour (StyleSheet::panelColourId));
    g.drawRect (getLocalBounds(), 1);
}
