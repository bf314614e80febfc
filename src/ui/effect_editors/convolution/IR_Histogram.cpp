/*
 * Repaints a plain panel from a timer that runs from construction to destruction; the processor
 * pointer is kept but not read here.
 */
#include "ui/effect_editors/convolution/IR_Histogram.h"

#include "ui/toolkit/PanelPainters.h"

IR_Histogram::IR_Histogram (ConvolutionProcessor* processorToShow) : processor (processorToShow)
{
    startTimer (refreshIntervalMs);
}

IR_Histogram::~IR_Histogram()
{
    stopTimer();
}

void IR_Histogram::paint (juce::Graphics& g)
{
    paintRoundedPanel (g, *this);
}

void IR_Histogram::timerCallback()
{
    repaint();
}
