/*
 * Measures nothing itself: a 40 ms timer requests repaints, and paint() pulls both levels through
 * readLevel(), converts them to dB and maps floor..ceiling onto 0..1 of the height. Painting also
 * moves the falling markers kept in shown, so it changes state. The constructors differ in the
 * source they fill in, and readLevel() tries the node first, then the atomic pointers, then the
 * plain ones. resized() rebuilds the gradient and places the gain slider, which is why both slider
 * setters end by calling it.
 */
#include "ui/toolkit/AudioLevelIndicator.h"

#include "framework/AudioNode.h"
#include "framework/MidiParam.h"
#include "ui/toolkit/QM_Slider.h"

#include <cmath>

AudioLevelIndicator::AudioLevelIndicator (AudioNode* nodeToShow, const juce::String& name, bool showOutput)
    : node (nodeToShow), readsOutput (showOutput)
{
    // Has to come before attachGainSlider(), which copies this name onto the slider.
    setName (name);
    setWantsKeyboardFocus (false);

    if (node != nullptr)
        attachGainSlider (node->volume.get(), true);

    startTimer (timerIntervalMs);
}

AudioLevelIndicator::AudioLevelIndicator (const float* left, const float* right)
{
    setName ("Volume");
    sources[0] = left;
    sources[1] = right;
    startTimer (timerIntervalMs);
}

AudioLevelIndicator::AudioLevelIndicator (const std::atomic<float>* left, const std::atomic<float>* right)
{
    setName ("Volume");
    atomicSources[0] = left;
    atomicSources[1] = right;
    startTimer (timerIntervalMs);
}

AudioLevelIndicator::~AudioLevelIndicator()
{
    stopTimer();
    gainSlider.reset();
}

void AudioLevelIndicator::attachGainSlider (MidiParam* param, bool takeRange)
{
    // The old slider is destroyed before the new one is built, so a pointer obtained earlier from
    // getGainSlider() is no longer valid after this call.
    gainSlider.reset();
    gainSlider = std::make_unique<QM_Slider> (param);
    addAndMakeVisible (*gainSlider);

    gainSlider->setName (getName());
    gainSlider->showNameLabel();
    gainSlider->style = 1;
    gainSlider->setDefaultValue (0.0f);

    if (takeRange && param != nullptr)
    {
        const auto range = param->getOuterRange();
        floor = range.start;
        ceiling = range.end;
        if (range.start > range.end)
            floor = range.end;
    }

    // Attaching overrides an earlier setShowGainSlider (false).
    showGainSlider = true;
    resized();
}

void AudioLevelIndicator::setShowGainSlider (bool shouldShow)
{
    showGainSlider = shouldShow;
    resized();
}

float AudioLevelIndicator::readLevel (int channel) const
{
    if (node != nullptr)
    {
        // the node adds its channel entries on its first measured block
        const auto& levels = readsOutput ? node->outputRMS : node->inputRMS;
        return levels[channel];
    }

    // Relaxed order is enough because each level stands alone and no other data is read on the
    // strength of it.
    if (const auto* atomic = atomicSources[channel])
        return atomic->load (std::memory_order_relaxed);

    const auto* source = sources[channel];
    return source != nullptr ? *source : 0.0f;
}

void AudioLevelIndicator::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (gainSlider != nullptr)
    {
        gainSlider->setBounds (0, 0, w, h);
        gainSlider->setVisible (showGainSlider && w > 10 && h > 30);
    }

    auto shade = [] (juce::uint32 argb) { return juce::Colour (argb).withBrightness (0.9f).withSaturation (0.9f); };

    // Position 0 is the bottom edge and 1 the top, so the stops are fractions of the height. On
    // the default -80..0 dB scale the stop at 0.6 lies at -32 dB and the one at 0.8 at -16 dB.
    gradient = juce::ColourGradient (juce::Colour (0xff006400).withSaturation (0.9f).withAlpha ((juce::uint8) 0),
                                     0.0f,
                                     (float) h,
                                     shade (0xffff0000),
                                     0.0f,
                                     0.0f,
                                     false);
    gradient.addColour (0.45, shade (0xff008000));
    gradient.addColour (0.6, shade (0xffffff00));
    gradient.addColour (0.8, shade (0xffffa500));
}

void AudioLevelIndicator::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto span = ceiling - floor;
    float heights[2] { 0.0f, 0.0f };

    // When disabled, the bars have zero height and the markers stay where they last were.
    if (isEnabled())
    {
        for (int i = 0; i < 2; ++i)
        {
            const auto level = readLevel (i);
            // Silence gives -100 dB, which the clamp below turns into 0 on the default scale. A
            // gain of 0.1 is -20 dB, and (-20 + 80) / 80 puts the bar at 0.75.
            const auto dB = juce::Decibels::gainToDecibels (level, -100.0f);
            const auto p = span != 0.0f ? juce::jlimit (0.0f, 1.0f, (dB - floor) / span) : 0.0f;

            heights[i] = p;
            // The marker jumps up at once but falls by a tenth of the remaining gap per paint:
            // after a peak of 1.0, silence gives 0.9, then 0.81. Repaints from other causes also
            // advance it.
            shown[i] = p > shown[i] ? p : shown[i] * 0.9f + p * 0.1f;
        }
    }

    for (int i = 0; i < 2; ++i)
    {
        const auto x = i == 0 ? 0.25f * w : 0.75f * w;

        g.setGradientFill (gradient);
        g.drawLine (x, h, x, (1.0f - heights[i]) * h, 0.5f * w - 1.0f);

        const auto markerColour = gradient.getColourAtPosition ((double) shown[i])
                                      .withBrightness (juce::jlimit (0.0f, 1.0f, shown[i] * 1.5f));
        const auto y = (1.0f - shown[i]) * h;
        g.setColour (markerColour);
        g.drawLine (x, y, x, y + 2.0f, 0.5f * w);
    }
}
