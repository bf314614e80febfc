/*
 * Shows an equaliser's spectrum and response curve above its four gain sliders. The curve is
 * computed afresh in each paint() and drawn by the editor itself, while the spectrum is a child
 * component, which JUCE paints after its parent. The analyser exists only when there is a
 * processor, so painting and layout test for it. Both share the same proportions, so the painted
 * area stays in place without it.
 */
#include "ui/effect_editors/multibandeq/MultiBandEQ_UI.h"

#include "effects/tone/multibandeq/MultiBandEQProcessor.h"
#include "ui/effect_editors/fft/FFTGraphView.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
MidiParam* paramOf (MultiBandEQProcessor* p, int index) { return p != nullptr ? p->getParam (index) : nullptr; }

// A proportion of the size, to the nearest pixel (halves to even).
int proportion (float fraction, int size) { return (int) std::nearbyint (fraction * (float) size); }

// Position and size are rounded separately, so neighbours can be a pixel apart: at a width of 450
// a quarter is 112.5 and becomes 112, while the second column starts at 225, one pixel after 112 +
// 112.
juce::Rectangle<int> proportional (float x, float y, float w, float h, int width, int height)
{
    return { proportion (x, width), proportion (y, height), proportion (w, width), proportion (h, height) };
}
} // namespace

// The indices tie each slider to its band's gain: 1 low, 2 mid, 3 mid hi, 4 hi. Members are
// initialised in the order of their declaration, so this list follows the header.
MultiBandEQ_UI::MultiBandEQ_UI (MultiBandEQProcessor* processorToEdit)
    : processor (processorToEdit),
      hiSlider (paramOf (processorToEdit, 4)),
      midSlider (paramOf (processorToEdit, 2)),
      midHiSlider (paramOf (processorToEdit, 3)),
      lowSlider (paramOf (processorToEdit, 1))
{
    setName ("Three Band EQ");
    setFocusContainerType (FocusContainerType::focusContainer);
    // entering or leaving any child repaints the editor
    removeMouseListener (this);
    addMouseListener (this, true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    if (processor != nullptr)
    {
        analyser = std::make_unique<FFTGraphView> (&processor->analyser);
        addAndMakeVisible (*analyser);
    }

    for (auto* slider : { &lowSlider, &midSlider, &midHiSlider, &hiSlider })
        addAndMakeVisible (slider);

    setSize (450, 150);
}

MultiBandEQ_UI::~MultiBandEQ_UI()
{
    removeMouseListener (this);
    analyser.reset();
}

// Goes over the values twice, first to find their range and then to map them into it.
juce::Path MultiBandEQ_UI::makeResponsePath (const float* r, int n, int w, int h)
{
    juce::Path path;
    if (r == nullptr || n < 2)
        return path;

    // heights 1 - r, always taking in 0 and 1
    float y0 = 0.0f, y1 = 1.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto y = 1.0f - r[i];
        // One infinite or NaN value drops the whole curve, since it would spoil the range for the
        // other points.
        if (! std::isfinite (y))
            return path;
        y0 = juce::jmin (y0, y);
        y1 = juce::jmax (y1, y);
    }

    const auto x1 = (float) (n - 1);
    // The range is at least 1 because it starts as 0 to 1 and only widens. The second test turns
    // away two points, so a curve needs three.
    if (y1 - y0 <= 0.01f || x1 <= 1.0f)
        return path;

    const auto sx = (float) (w - 20) / x1;
    // With h = 150 there are 65 pixels to fill, which puts a magnitude of 1 at y 10 and 0 at y 75.
    // A peak of 2 doubles the range: 2 is then at 10, 1 at 42.5 and 0 still at 75.
    const auto sy = (float) (h / 2 - 10) / (y1 - y0);

    for (int i = 0; i < n; ++i)
    {
        const juce::Point<float> p (10.0f + (float) i * sx, 10.0f + (1.0f - r[i] - y0) * sy);
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    return path;
}

void MultiBandEQ_UI::paint (juce::Graphics& g)
{
    const auto view = analyser != nullptr ? analyser->getBounds() : proportional (0.0f, 0.0f, 1.0f, 0.6f, getWidth(), getHeight());
    g.setColour (findColour (StyleSheet::listBackgroundColourId));
    g.fillRect (view);

    if (processor != nullptr)
    {
        const auto response = processor->computeResponseCurve();
        const auto path = makeResponsePath (response.data(), (int) response.size(), getWidth(), getHeight());
        g.setColour (juce::Colour (0xFF808080));
        g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    if (analyser != nullptr)
    {
        // The two painters work with the analyser as their component, so the origin moves to its
        // corner; the saved state puts it back afterwards.
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (view.getPosition());
        paintGraphBackground (g, *analyser);
        paintPanelBackground (g, *analyser);
    }
}

void MultiBandEQ_UI::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (analyser != nullptr)
        analyser->setBounds (proportional (0.0f, 0.0f, 1.0f, 0.6f, w, h));

    lowSlider.setBounds (proportional (0.0f, 0.6f, 0.25f, 0.4f, w, h));
    midSlider.setBounds (proportional (0.25f, 0.6f, 0.25f, 0.4f, w, h));
    midHiSlider.setBounds (proportional (0.5f, 0.6f, 0.25f, 0.4f, w, h));
    hiSlider.setBounds (proportional (0.75f, 0.6f, 0.25f, 0.4f, w, h));
}
