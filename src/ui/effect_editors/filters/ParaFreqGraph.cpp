/*
 * Shows the combined response of an equaliser's enabled bands in decibels and lets the user drag
 * each band's handle. A timer copies the band designs, multiplies their magnitudes per pixel
 * column and stores the curve in pixels, which paint only strokes. A press chooses the band and
 * tells the listeners; the drag that follows writes that band's "Freq" and "Gain". Mouse handling
 * and handle drawing share one mapping from parameter values to positions, so they must be changed
 * together.
 */
#include "ui/effect_editors/filters/ParaFreqGraph.h"

#include "effects/tone/parametriceq/ParametricEQProcessor.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
constexpr double lowestFrequency = 10.0, frequencySpan = 2204.0; // 10 Hz to 22040 Hz

juce::Colour scaledRGB (juce::Colour c, float factor)
{
    return juce::Colour::fromFloatRGBA (c.getFloatRed() * factor, c.getFloatGreen() * factor, c.getFloatBlue() * factor, c.getFloatAlpha());
}
} // namespace

ParaFreqGraph::ParaFreqGraph (ParametricEQProcessor* processorToShow) : processor (processorToShow)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    if (processor != nullptr)
    {
        // The graph owns the view it is given, and works without one.
        analyserView.reset (processor->analyser.createUI());

        if (analyserView != nullptr)
        {
            analyserView->setInterceptsMouseClicks (false, false);
            addAndMakeVisible (*analyserView);
        }
    }

    startTimer (50);
}

ParaFreqGraph::~ParaFreqGraph()
{
    stopTimer();
    analyserView.reset();
}

// Looks a parameter up by identifier, so its place in the band's list does not matter. The result
// is null when the band has no such parameter, and callers have to check.
MidiParam* ParaFreqGraph::getBandParam (DynFilterProcessor& band, const char* identifier)
{
    for (int i = 0; i < band.getNumParams(); ++i)
        if (auto* param = band.getParam (i); param != nullptr && param->getIdentifier().toString() == identifier)
            return param;

    return nullptr;
}

double ParaFreqGraph::frequencyAt (double p) noexcept
{
    // Equal steps in p multiply the frequency equally: 0 gives 10 Hz, 0.5 about 469 Hz and 1 gives
    // 22040 Hz.
    return lowestFrequency * std::pow (frequencySpan, p);
}

double ParaFreqGraph::positionOf (double frequency) noexcept
{
    // The inverse of frequencyAt, for frequencies above 0; 1000 Hz lies at about 0.598.
    return std::log (frequency / lowestFrequency) / std::log (frequencySpan);
}

void ParaFreqGraph::timerCallback()
{
    rebuildResponsePath();
    repaint();
}

void ParaFreqGraph::resized()
{
    if (analyserView != nullptr)
        analyserView->setBounds (getLocalBounds());
}

//==============================================================================
void ParaFreqGraph::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, so a press that misses the handles leaves nothing for mouseDrag to move.
    selectedBand = nullptr;

    if (processor == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto x = juce::jlimit (0.0f, 1.0f, (float) e.x / w);
    const auto y = juce::jlimit (0.0f, 1.0f, (h - (float) e.y) / h);

    for (int i = 0; i < ParametricEQProcessor::numBands; ++i)
    {
        auto& band = processor->getBand (i);
        auto* freq = getBandParam (band, "Freq");
        auto* gain = getBandParam (band, "Gain");

        if (freq == nullptr || gain == nullptr)
            continue;

        // each match broadcasts, so the last one stays selected
        if (std::abs (freq->getNormalisedValue() - x) < 0.05f && std::abs (gain->getNormalisedValue() - y) < 0.1f)
        {
            selectedBand = &band;
            // Change messages are delivered later, after the loop, so listeners find the final
            // selection even when several handles match.
            sendChangeMessage();
        }
    }
}

void ParaFreqGraph::mouseDrag (const juce::MouseEvent& e)
{
    // Without a selected band a drag does nothing.
    if (selectedBand == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();

    if (auto* freq = getBandParam (*selectedBand, "Freq"))
        freq->setNormalisedValue (juce::jlimit (0.0f, 1.0f, (float) e.x / w), true, 0.0);

    if (auto* gain = getBandParam (*selectedBand, "Gain"))
        gain->setNormalisedValue (juce::jlimit (0.0f, 1.0f, (h - (float) e.y) / h), true, 0.0);
}

//==============================================================================
std::vector<juce::Point<float>> ParaFreqGraph::computeLevels (const std::vector<const Dsp::Filter*>& bands, double sampleRate, int width)
{
    std::vector<juce::Point<float>> levels;
    const auto n = juce::jmax (0, width - 8);
    levels.reserve ((size_t) n);
    const auto haveRate = sampleRate > 0.0;

    for (int i = 0; i < n; ++i)
    {
        const auto f = frequencyAt ((double) i / (double) n);

        // The curve ends below half the sample rate, where a digital response stops being
        // meaningful.
        if (haveRate && f >= 0.5 * sampleRate)
            break;

        // Starts at unity, so no enabled bands, or no sample rate, gives a flat line at 0 dB.
        double d = 1.0;

        if (haveRate)
            for (const auto* band : bands)
                if (band != nullptr)
                    d *= (double) (float) std::abs (band->response (f / sampleRate));

        auto level = 20.0 * std::log10 (d);

        // The negated comparison also catches a level that is not a number. A magnitude of 0 or of
        // 0.000001 (-120 dB) ends at the floor of -100.
        if (std::isnan (d) || d <= 0.0 || ! (level >= -100.0))
            level = -100.0;

        levels.push_back ({ (float) i, (float) level });
    }

    return levels;
}

void ParaFreqGraph::rebuildResponsePath()
{
    responsePath.clear();

    if (processor == nullptr)
        return;

    std::vector<const Dsp::Filter*> enabled;

    for (int i = 0; i < ParametricEQProcessor::numBands; ++i)
    {
        auto& band = processor->getBand (i);
        // The update may replace the copied filter, so its pointer is taken only afterwards.
        // Disabled bands are updated as well but left out of the product.
        bandDesigns[(size_t) i].update (band);

        if (band.enabledParam.getValueInUnits() != 0.0f)
            enabled.push_back (bandDesigns[(size_t) i].get());
    }

    const auto h = (float) getHeight();
    // The first band's rate stands for all bands.
    const auto levels = computeLevels (enabled, processor->getBand (0).getPreparedSampleRate(), getWidth());

    for (size_t i = 0; i < levels.size(); ++i)
    {
        // The height spans +20 dB at the top to -20 dB at the bottom, with 0 dB in the middle; at
        // height 185, +10 dB lies at 46.25. Levels beyond that fall outside the graph.
        const juce::Point<float> point (levels[i].x, (20.0f - levels[i].y) / 40.0f * h);

        if (i == 0)
            responsePath.startNewSubPath (point);
        else
            responsePath.lineTo (point);
    }

    responsePath.startNewSubPath (0.0f, 0.0f);
}

void ParaFreqGraph::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto w = getWidth(), h = getHeight();
    // This is the whole equaliser's switch, separate from each band's own; without a processor the
    // graph is drawn as disabled.
    const auto enabled = processor != nullptr && processor->enabledParam.getValueInUnits() != 0.0f;
    const auto text = findColour (StyleSheet::textColourId);
    const auto dimText = scaledRGB (text, 5.0f / 7.0f);

    g.fillAll (findColour (StyleSheet::baseColourId));

    const auto gridColour = text.withBrightness (juce::jmin (1.0f, text.getBrightness() * 0.3f));
    g.setFont (10.0f);

    // Lines fall at 10, 20 ... 90, 100, 200 and so on up to 20000, as the step grows tenfold at
    // each decade. The values are whole numbers, so the exact comparisons for the labels hold.
    for (double grid = 10.0, step = 10.0; grid <= 20000.0;)
    {
        const auto x = (int) ((double) w * positionOf (grid));
        g.setColour (gridColour);
        g.fillRect (x, 0, 1, h);

        const auto label = grid == 100.0 ? "100" : grid == 1000.0 ? "1k"
                                               : grid == 10000.0  ? "10k"
                                                                  : nullptr;

        if (label != nullptr)
        {
            g.setColour (text);
            g.drawText (label, juce::Rectangle<int> (x + 2, h - 12, 20, 10), juce::Justification::centredLeft, false);
        }

        grid += step;

        if (grid >= 10.0 * step)
            step *= 10.0;
    }

    g.setColour (enabled ? juce::Colour (0xFFDAA520) : dimText);
    g.strokePath (responsePath, juce::PathStrokeType (1.0f));

    g.setColour (enabled ? text : dimText);
    g.drawRect (getLocalBounds(), 1);

    if (processor == nullptr)
        return;

    // Later bands are drawn on top, which agrees with mouseDown, where the last match is the one
    // picked.
    for (int i = 0; i < ParametricEQProcessor::numBands; ++i)
    {
        auto& band = processor->getBand (i);
        const auto* freq = getBandParam (band, "Freq");
        const auto* gain = getBandParam (band, "Gain");
        const auto a = freq != nullptr ? freq->getNormalisedValue() : 0.0f;
        const auto b = gain != nullptr ? gain->getNormalisedValue() : 0.0f;
        const auto x = (float) w * a, y = (float) h * (1.0f - b);

        // The selected colour takes precedence, even while the equaliser is disabled.
        g.setColour (&band == selectedBand ? juce::Colour (0xFFFF4500) : enabled ? juce::Colour (0xFFFF8C00)
                                                                                 : findColour (StyleSheet::panelColourId));
        g.fillEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f);
        // Numbered from 1 to match the labels of the editor's band selector.
        g.drawText (juce::String (i + 1), juce::Rectangle<int> ((int) (x - 3.0f), (int) (y - 5.0f), 10, 10), juce::Justification::centredLeft, false);
    }
}
