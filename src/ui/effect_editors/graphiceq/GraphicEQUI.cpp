/*
 * Shows a bar per band over a live spectrum and turns a press or drag in the editor into a
 * parameter change. Band k belongs to parameter and slider k + 2; the first two sliders get no
 * bounds. The layout maps both ways, from band to bounds for resized() and from position to band
 * and value for the mouse, so both directions must change together.
 */
#include "ui/effect_editors/graphiceq/GraphicEQUI.h"

#include "effects/tone/graphiceq/GraphicEQProcessor.h"
#include "ui/effect_editors/fft/FFTGraphView.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

//==============================================================================
juce::Rectangle<int> GraphicEQUI::Layout::bandBounds (int band) const noexcept
{
    const auto m = numBands();
    if (band < 0 || band >= m)
        return {};

    // At w = 450 with 10 bands, b is 44.2: band 1 starts at 48 and is 44 wide. Multiplying the
    // unrounded b keeps later bands from drifting.
    const auto b = (float) (w - 8) / (float) m;
    return { (int) ((float) band * b + 4.0f), 4, (int) b, h - 8 };
}

int GraphicEQUI::Layout::bandAt (float x) const noexcept
{
    const auto m = numBands();
    if (m == 0 || w <= 8)
        return -1;

    // Reverses bandBounds(): with the same numbers, x = 100 gives 96 / 442 * 10 = 2.17, so band 2.
    // Positions beyond the sides clamp to the end bands.
    const auto k = (int) ((x - 4.0f) / (float) (w - 8) * (float) m);
    return juce::jlimit (0, m - 1, k);
}

float GraphicEQUI::Layout::valueAt (float y) const noexcept
{
    // y grows downwards, so the top edge is 1: y = 30 of 150 gives 0.8.
    return h > 0 ? juce::jlimit (0.0f, 1.0f, 1.0f - y / (float) h) : 0.0f;
}

//==============================================================================
void GraphicEQUI::EQSlider::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    if (w < 10 || h < 10)
        return;

    hideNameLabel();

    const auto v = juce::jlimit (0.0f, 1.0f, getMidiParam() != nullptr ? getMidiParam()->getNormalisedValue() : 0.0f);
    // Stopping 2 pixels above the bottom leaves the bar 1 pixel high at value 0.
    const auto top = juce::jlimit (0.0f, (float) h - 2.0f, (1.0f - v) * (float) h);

    // the screen's width when the bar has no parent
    const auto parentWidth = getParentWidth();
    const auto p = parentWidth > 0 ? 0.15f * (float) getX() / (float) parentWidth : 0.0f;

    const auto base = findColour (StyleSheet::outlineColourId);
    const auto c1 = juce::Colour::fromHSV (base.getHue(), base.getSaturation(), 0.5f + 0.5f * v, base.getFloatAlpha());
    // The hue wraps round: 0.95 plus 0.1 becomes 0.05.
    const auto c2 = c1.withHue (std::fmod (c1.getHue() + 0.1f * v + p, 1.0f));
    const auto c3 = c2.withSaturation (0.5f);

    const juce::Rectangle<float> bar (1.0f, top, (float) w - 2.0f, (float) h - top - 1.0f);
    g.setColour (c2.withAlpha ((juce::uint8) 0x26));
    g.fillRect (bar);
    g.setColour (c3.withAlpha ((juce::uint8) 0xB2));
    g.drawRect (bar, 1.0f);
}

//==============================================================================
GraphicEQUI::GraphicEQUI (GraphicEQProcessor* processorToEdit) : processor (processorToEdit)
{
    if (processor != nullptr)
    {
        // one bar per entry of the parameter list, whatever the host count says
        for (int i = 0; i < processor->getNumParams(); ++i)
        {
            auto* slider = sliders.add (new EQSlider (processor->getParam (i)));
            addAndMakeVisible (slider);
            slider->hideNameLabel();
        }

        analyser = std::make_unique<FFTGraphView> (&processor->analyser);
        analyser->trailDecay = 0.0f;
        addAndMakeVisible (*analyser);
    }

    // presses over the bars and the spectrum reach the editor too
    removeMouseListener (this);
    addMouseListener (this, true);

    setSize (450, 150);
}

GraphicEQUI::~GraphicEQUI()
{
    removeMouseListener (this);
    sliders.clear();
    analyser.reset();
}

void GraphicEQUI::paint (juce::Graphics& g)
{
    updateShiftedColours();
    drawRoundedFrame (g, getLocalBounds().toFloat(), findColour (StyleSheet::listBackgroundColourId));
}

void GraphicEQUI::resized()
{
    const auto layout = getLayout();

    if (analyser != nullptr)
        analyser->setBounds (layout.analyserBounds());

    // The slider is used unchecked, so the band count must stay within the slider count less two.
    for (int k = 0; k < layout.numBands(); ++k)
        sliders[k + 2]->setBounds (layout.bandBounds (k));
}

void GraphicEQUI::mouseDown (const juce::MouseEvent& e) { setBandFromMouse (e); }
void GraphicEQUI::mouseDrag (const juce::MouseEvent& e) { setBandFromMouse (e); }

void GraphicEQUI::setBandFromMouse (const juce::MouseEvent& e)
{
    if (processor == nullptr)
        return;

    const auto layout = getLayout();
    // Events from the children carry positions relative to the child, so they are converted first.
    // The band is looked up again on each event, so a sideways drag sets one band after another.
    const auto band = layout.bandAt (e.getEventRelativeTo (this).position.x);
    if (band < 0)
        return;

    const auto pos = e.getEventRelativeTo (this).position;
    if (auto* param = processor->getParam (band + 2))
        param->setNormalisedValue (layout.valueAt (pos.y), true, 0.0);
}
