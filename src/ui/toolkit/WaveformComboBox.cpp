#include "ui/toolkit/WaveformComboBox.h"

namespace
{
const char* const waveNames[] = { "Sine", "Falling Saw", "Rising Saw", "Triangle", "Square" };
constexpr int iconWidth = 40, iconHeight = 20;
} // namespace

WaveformComboBox::WaveformComboBox (const juce::String& name) : juce::ComboBox (name)
{
    rebuildIcons();
    setSelectedItemIndex (0, juce::dontSendNotification);
}

WaveformComboBox::~WaveformComboBox() = default;

void WaveformComboBox::rebuildIcons()
{
    const auto selected = getSelectedItemIndex();
    const auto ownType = iconOscillator.getWaveType();
    auto* menu = getRootMenu();
    menu->clear();

    for (int type = 0; type < numWaves; ++type)
    {
        iconOscillator.setWaveType (type);
        juce::Image image (juce::Image::ARGB, iconWidth, iconHeight, true);
        juce::Graphics g (image);
        juce::Path wave;

        for (int x = 0; x < iconWidth; ++x)
        {
            const auto phase = iconOscillator.applySkew (juce::MathConstants<float>::twoPi * (float) x / (float) iconWidth);
            const auto y = (1.0f - iconOscillator.getWaveValue (phase)) * 0.5f * (float) (iconHeight - 2) + 1.0f;
            if (x == 0)
                wave.startNewSubPath (0.0f, y);
            else
                wave.lineTo ((float) x, y);
        }

        g.setColour (findColour (juce::ComboBox::textColourId));
        g.strokePath (wave, juce::PathStrokeType (1.5f));
        icons[type] = image;

        menu->addItem (type + 1, waveNames[type], true, false, image);
    }

    iconOscillator.setWaveType (ownType);

    if (selected >= 0)
        setSelectedItemIndex (selected, juce::dontSendNotification);
}
