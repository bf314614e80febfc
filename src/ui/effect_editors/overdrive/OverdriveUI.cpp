/*
 * Brings together the overdrive's sliders, oscilloscope, compressor curve and embedded equaliser
 * panel. Sliders are added in parameter order, so a parameter's index also finds its slider, and
 * resized() places them through getSlider() with a null test each. The layout runs from left to
 * right, each block starting from the right edge of the one before. The equaliser panel is null
 * without a processor, so its uses are tested, whereas the curve graph is made either way.
 */
#include "ui/effect_editors/overdrive/OverdriveUI.h"

#include "effects/tone/overdrive/OverdriveProcessor.h"
#include "ui/chain/ChainPanelDrawing.h"

OverdriveUI::OverdriveUI (OverdriveProcessor* processorToEdit) : processor (processorToEdit), scope (processorToEdit)
{
    if (processor != nullptr)
    {
        for (int i = 0; i < processor->getNumParams(); ++i)
        {
            auto* slider = sliders.add (new QM_Slider (processor->getParam (i)));
            // The parameters from fatten to distE sit next to each other; resized() relies on this
            // too when it lines the five up under the scope.
            if (i >= OverdriveProcessor::fattenIndex && i <= OverdriveProcessor::distEIndex)
                slider->forceKnob = true;
            addAndMakeVisible (slider);
        }
    }

    addAndMakeVisible (scope);

    // the compressor's transfer curve goes here
    curveGraph = std::make_unique<DynamicsCurveGraph> (processor != nullptr ? &processor->compressor : nullptr);
    curveGraph->setName ("DynamicsCurveGraph");
    addAndMakeVisible (*curveGraph);

    if (processor != nullptr)
        equaliserPanel.reset (processor->multiBandEq.createUI());
    if (equaliserPanel != nullptr)
        addAndMakeVisible (*equaliserPanel);

    // Comes last because it calls resized(), which uses the curve graph without a test.
    setSize (700, 220);
}

OverdriveUI::~OverdriveUI()
{
    equaliserPanel.reset();
    curveGraph.reset();
    sliders.clear();
}

void OverdriveUI::paint (juce::Graphics& g)
{
    // Writes the caption in the 10 pixels above a child. The children start at y 12 so that this
    // strip stays uncovered.
    const auto title = [&] (const juce::String& text, const juce::Component* child) {
        if (child != nullptr)
        {
            const auto b = child->getBounds().toFloat();
            drawItalicLabel (g, *this, text, { b.getX(), b.getY() - 10.0f, b.getWidth(), 10.0f });
        }
    };

    title ("Distortion", &scope);
    title ("Equalizer", equaliserPanel.get());
    title ("Compressor", curveGraph.get());
}

void OverdriveUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto fw = (float) w, fh = (float) h;

    auto* preGain = getSlider (OverdriveProcessor::preGainIndex);
    if (preGain != nullptr)
        preGain->setBounds (0, 0, 20, h);

    // At 700 x 220 this is 24, whether the pre gain slider is there or not, so the scope covers x
    // 24 to 304.
    const auto a = (preGain != nullptr ? preGain->getRight() : 20) + 4;
    scope.setBounds (a, 12, (int) (fw * 0.4f), (int) (fh * 0.6f - 12.0f));

    const auto y = (int) (fh * 0.6f + 4.0f);
    // The row is 5.2 knobs wide: five knobs and a gap of 0.2 after the first. At 700 wide a knob
    // is 280 / 5.2, about 53.8, and the second starts at 24 + 64.6, cut to 88.
    const auto f = fw * 0.4f / 5.2f;
    const float offsets[] = { 0.0f, 1.2f, 2.2f, 3.2f, 4.2f };
    for (int k = 0; k < 5; ++k)
        if (auto* knob = getSlider (OverdriveProcessor::fattenIndex + k))
            knob->setBounds ((int) ((float) a + offsets[k] * f), y, (int) f, h - y);

    const juce::Rectangle<int> panel (scope.getRight() + 4, 12, (int) (fw * 0.2f), h - 17);
    if (equaliserPanel != nullptr)
        equaliserPanel->setBounds (panel);

    // The 24 pixels make room for the threshold fader left of the curve, and the 40 on the right
    // for the gain and mix faders. At 700 x 220 the curve is 188 square, from x 472 to 660.
    const auto m = panel.getRight() + 24;
    const juce::Rectangle<int> curve (m, 12, w - m - 40, h - 32);
    curveGraph->setBounds (curve);

    if (auto* threshold = getSlider (OverdriveProcessor::thresholdIndex))
        threshold->setBounds (curve.getX() - 17, curve.getY(), 15, curve.getHeight());

    auto* ratio = getSlider (OverdriveProcessor::ratioIndex);
    if (ratio != nullptr)
        ratio->setBounds (curve.getX(), curve.getBottom(), curve.getWidth(), 15);

    // The gain fader then covers 665 to 680 and the mix 682 to 697, just inside the width of 700.
    const auto u = (ratio != nullptr ? ratio->getRight() : curve.getRight()) + 5;
    if (auto* gain = getSlider (OverdriveProcessor::gainIndex))
        gain->setBounds (u, curve.getY(), 15, curve.getHeight());
    if (auto* mix = getSlider (OverdriveProcessor::mixIndex))
        mix->setBounds (u + 17, curve.getY(), 15, curve.getHeight());
}
