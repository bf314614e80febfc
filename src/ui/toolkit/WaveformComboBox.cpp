/*
 * Draws one picture per wave by sampling a phase for each pixel column and turning it into five
 * values at once. The phase passes through offset, pitch ratio and skew before the wave shapes are
 * computed, so all the icons show the same oscillator settings. In stereo a mirrored copy is
 * appended to each path before the paths become icons.
 */
#include "ui/toolkit/WaveformComboBox.h"

#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;
} // namespace

WaveformComboBox::WaveformComboBox (const juce::String& name) : QM_IconComboBox (name) { rebuildIcons(); }

WaveformComboBox::~WaveformComboBox() = default;

void WaveformComboBox::resized()
{
    QM_IconComboBox::resized();

    // Icons already drawn are kept on later size changes; this covers the constructor's call,
    // which finds no size and draws nothing.
    if (icons.isEmpty())
        rebuildIcons();

    repaint();
}

void WaveformComboBox::rebuildIcons()
{
    const auto w = getWidth(), h = getHeight();
    if (w == 0 || h == 0)
        return;

    icons.clear();

    const auto skew = iconOscillator.skew;
    const auto target = iconOscillator.phaseOffset.getTargetValue();
    // Twelve steps double the rate: an offset of 12 gives 2, and -12 gives 0.5.
    const auto ratio = std::pow (2.0f, iconOscillator.getToneOffset() / 12.0f);

    enum
    {
        sine,
        fallingSaw,
        risingSaw,
        triangle,
        square,
        numWaves
    };
    juce::Path waves[numWaves];

    for (int x = 0; x < w; ++x)
    {
        // Four cycles across the width.
        const auto p0 = std::fmod (std::fmod ((float) x / (float) w * 25.132742f + target, twoPi) * ratio, twoPi);
        float p;
        if (skew != 0.0f)
        {
            // fmod keeps the sign of its first argument, hence the lift below. With p0 = pi and
            // skew = 4 the sum is -0.86, which becomes 5.42.
            p = std::fmod (p0 + skew * std::cos (p0), twoPi);
            if (p < 0.0f)
                p += twoPi;
        }
        else
        {
            p = p0 + target;
        }

        if (p < 0.0f)
            p += twoPi;
        if (p > twoPi)
            p -= twoPi;

        // Adding pi puts the jump at half a cycle: phase 0 gives 0, pi/2 gives 0.5 and pi gives
        // -1.
        const auto saw = std::fmod (p + pi, twoPi) / pi - 1.0f;
        // The order must match the enum above, which in turn fixes the icon order.
        const float values[numWaves] = { sineFromTable (p), -saw, saw, triangleFromPhase (p), p < pi ? 1.0f : -1.0f };

        for (int i = 0; i < numWaves; ++i)
        {
            // Screen y grows downwards, so the value is negated to draw positive values upwards.
            const juce::Point<float> point ((float) x, -(float) h * values[i]);
            if (x == 0)
                waves[i].startNewSubPath (point);
            else
                waves[i].lineTo (point);
        }
    }

    if (iconOscillator.stereo)
    {
        // The second channel upside down below the first.
        const auto below = 1.2f * waves[sine].getBounds().getHeight();
        for (int i = 0; i < numWaves; ++i)
        {
            const bool offset = i == fallingSaw || i == risingSaw || i == triangle;
            const auto dx = offset ? 0.1f : 0.0f, d = offset ? below + 0.1f : below;
            const auto firstChannel = waves[i];
            waves[i].addPath (firstChannel, juce::AffineTransform (1.0f, 0.0f, dx, 0.0f, -1.0f, d));
        }
    }

    for (const auto& wave : waves)
    {
        juce::DrawablePath icon;
        icon.setPath (wave);
        addIcon (icon);
    }

    // The random walk is the style sheet's noise icon.
    const auto* style = StyleSheet::getCurrent();
    const auto* noise = style != nullptr ? style->getIcon (StyleSheet::noiseIcon) : nullptr;
    // An empty path still takes the sixth place when there is no style sheet or noise icon.
    addIcon (noise != nullptr ? *noise : juce::DrawablePath());

    repaint();
}
