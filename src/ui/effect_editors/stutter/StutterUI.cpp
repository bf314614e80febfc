#include "ui/effect_editors/stutter/StutterUI.h"

#include "effects/motion/stutter/StutterProcessor.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

StutterUI::StutterUI (StutterProcessor* processorToEdit) : processor (processorToEdit), measureView (processorToEdit)
{
    if (processor != nullptr)
        for (int i = 0; i < processor->getNumParams(); ++i)
            addAndMakeVisible (sliders.add (new QM_Slider (processor->getParam (i))));

    addAndMakeVisible (measureView);
    addAndMakeVisible (gateButton);
    addAndMakeVisible (dynamicsButton);

    // The switches show what the processor holds, as every other control does.
    for (auto* button : { &gateButton, &dynamicsButton })
        button->setClickingTogglesState (true);

    if (processor != nullptr)
    {
        gateButton.setToggleState (processor->getGateMode(), juce::dontSendNotification);
        dynamicsButton.setToggleState (processor->getDynamicsMode(), juce::dontSendNotification);

        // on, the gate also opens the dry signal at the next block
        gateButton.onClick = [this] { processor->setGateMode (gateButton.getToggleState()); };
        dynamicsButton.onClick = [this] { processor->setDynamicsMode (dynamicsButton.getToggleState()); };
    }

    setSize (700, 250);
}

StutterUI::~StutterUI()
{
    gateButton.onClick = nullptr;
    dynamicsButton.onClick = nullptr;
}

void StutterUI::resized()
{
    const auto w = getWidth(), h = getHeight();

    measureView.setBounds (4, 4, w - 8, h / 2 - 8);

    const auto y0 = h / 2 + 4;
    gateButton.setBounds (4, y0, 100, 25);
    dynamicsButton.setBounds (4, y0 + 30, 100, 25);

    for (auto* slider : sliders)
        slider->setBounds ({});

    for (int k = 0; k < 6; ++k)
        if (auto* slider = sliders[StutterProcessor::grainLengthIndex + k])
            slider->setBounds (150 + 80 * k, y0, 80, 80);
}

//==============================================================================
StutterUI::MeasureViewer::MeasureViewer (StutterProcessor* processorToShow) : processor (processorToShow)
{
    if (processor != nullptr)
    {
        processor->addChangeListener (this);
        enableParam = processor->getParam (StutterProcessor::enabledIndex);
        xParam = processor->getParam (StutterProcessor::grainPositionIndex);
        yParam = processor->getParam (StutterProcessor::grainLengthIndex);
    }

    image = juce::Image (juce::Image::RGB, 300, 50, false);
    image.clear (image.getBounds(), findColour (StyleSheet::listBackgroundColourId));
    startTimer (timerIntervalMs);
}

StutterUI::MeasureViewer::~MeasureViewer()
{
    stopTimer();

    if (processor != nullptr)
        processor->removeChangeListener (this);
}

void StutterUI::MeasureViewer::resized()
{
    const auto W = (int) ((float) getWidth() * 1.5f);
    const auto H = (int) ((float) getHeight() * 1.5f * 0.5f);

    if (W > 0 && H > 0 && image.isValid())
        image = image.rescaled (W, H);
}

juce::Range<int> StutterUI::MeasureViewer::columnsToDraw (int b, int a, int D, int W)
{
    if (D <= 0 || W <= 0 || a == b)
        return {};

    const auto N = D / W;

    if (N <= 0)
        return {};

    if (a < b)
        a = D;

    return { b / N, juce::jmax (b / N, a / N) };
}

float StutterUI::MeasureViewer::rmsOf (const juce::AudioBuffer<float>& buffer, int channel, int start, int n)
{
    const auto length = buffer.getNumSamples();

    if (channel >= buffer.getNumChannels() || length <= 0 || n <= 0 || start < 0 || start >= length)
        return 0.0f;

    n = juce::jmin (n, length - start);
    const auto* samples = buffer.getReadPointer (channel, start);
    double sum = 0.0;

    for (int i = 0; i < n; ++i)
        sum += (double) samples[i] * (double) samples[i];

    const auto r = (float) std::sqrt (sum / (double) n);
    return std::isfinite (r) ? r : 0.0f;
}

void StutterUI::MeasureViewer::timerCallback()
{
    lastDrawn = {};

    if (processor == nullptr || ! image.isValid())
        return;

    // read once: a tempo change replaces the bar between ticks
    const auto& bar = processor->getBar();
    const auto D = bar.getNumSamples();
    const auto W = image.getWidth(), H = image.getHeight();
    lastLength = D;

    const auto N = W > 0 ? D / W : 0;
    auto a = processor->getBarWritePos();
    const auto b = drawnPosition;

    if (D <= 0 || N <= 0 || a == b)
    {
        repaint();
        return;
    }

    if (a < b || a > D)
        a = D;

    const auto g = (float) (b / N), f = (float) (a / N);

    if (f > g)
    {
        juce::Graphics ig (image);
        ig.setColour (juce::Colour (0xFF000000));
        ig.fillRect (juce::Rectangle<float> (g, 0.0f, f - g, (float) H));

        const auto text = findColour (StyleSheet::textColourId);
        juce::Path path;
        path.startNewSubPath (lastPoint);
        juce::ColourGradient gradient (text, g, 0.0f, text, f, 0.0f, false);

        for (auto c = (int) g; (float) c <= f; ++c)
        {
            const auto from = c * N;
            const auto n = juce::jmin (N, D - from);
            const auto level = 0.5f * rmsOf (bar, 0, from, n) + 0.5f * rmsOf (bar, 1, from, n);
            const auto y = level * (float) H;

            path.lineTo ((float) c, y);
            lastPoint = { (float) c, y };

            const auto stop = text.withBrightness (juce::jmin (1.0f, text.getBrightness() * level));
            const auto at = ((float) c - g) / (f - g);

            if (c == (int) g || (float) (c + 1) > f || c % 2 == 0)
                gradient.addColour (juce::jlimit (0.0, 1.0, (double) at), stop);
        }

        const auto line = path;
        path.lineTo (f, 0.0f);
        path.lineTo (g, 0.0f);
        path.closeSubPath();

        ig.setGradientFill (gradient);
        ig.fillPath (path);
        ig.setColour (juce::Colour (0xFFFFFFFF));
        ig.strokePath (line, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        drawnPosition = a;
        lastDrawn = { (int) g, (int) f };
    }

    if (drawnPosition >= D || f == g)
    {
        drawnPosition = 0;
        lastPoint.x = 0.0f;
    }

    repaint();
}

void StutterUI::MeasureViewer::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto w = (float) getWidth(), h = (float) getHeight();

    if (image.isValid())
    {
        g.drawImage (image, { 0.0f, h / 2.0f, w, h / 2.0f });

        const juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::verticalFlip (h));
        g.drawImage (image, { 0.0f, h / 2.0f, w, h / 2.0f });
    }

    const auto D = processor != nullptr ? processor->getBar().getNumSamples() : 0;
    const auto N = image.getWidth() > 0 ? D / image.getWidth() : 0;

    // no bar, or one shorter than the image is wide: nothing to mark
    if (D > 0 && N > 0)
    {
        const auto scale = w / (float) D;

        g.setColour (juce::Colour (0xFFFFD700));
        g.fillRect ((float) (int) ((float) drawnPosition * scale), 0.0f, 1.0f, h);

        const auto engaged = enableParam != nullptr && enableParam->getValueInUnits() != 0.0f;
        const auto grainLength = processor->getGrainLengthSamples();
        const auto start = (float) processor->getGrainStart();

        g.setColour (juce::Colour (0xFFE0FFFF).withAlpha ((juce::uint8) (engaged ? 0xB2 : 0x4C)));
        g.fillRect (start * scale, 0.0f, grainLength * processor->getTargetPitchRatio() * scale, h);
        g.fillRect ((float) (int) ((float) ((int) processor->getGrainReadPos() + (int) start) * scale), 0.0f, 1.0f, h);

        const auto marks = [&g, w] (float step, float y, float height, juce::Colour colour) {
            if (! (step > 4.0f))
                return;

            g.setColour (colour);
            for (int k = 0; (float) k * step < w; ++k)
                g.fillRect ((float) k * step + 1.0f, y, step - 2.0f, height);
        };

        marks (w * processor->getWindowLengthSamples() / (float) D, 2.0f, 10.0f, juce::Colour (0xFF808080));
        marks (w * grainLength / (float) D, 14.0f, 5.0f, juce::Colour (0xFF87CEEB));
    }

    paintGraphBackground (g, *this);
    paintPanelBackground (g, *this);
}

bool StutterUI::MeasureViewer::isLive() const { return processor != nullptr && processor->liveParam.getValueInUnits() != 0.0f; }

void StutterUI::MeasureViewer::setFromMouse (const juce::MouseEvent& e, bool clamp)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (xParam == nullptr || yParam == nullptr || w <= 0.0f || h <= 0.0f)
        return;

    auto x = e.position.x / w, y = 1.0f - e.position.y / h;

    if (clamp)
    {
        x = juce::jlimit (0.0f, 1.0f, x);
        y = juce::jlimit (0.0f, 1.0f, y);
    }

    xParam->setNormalisedValue (x, true, 0.0);
    yParam->setNormalisedValue (y, true, 0.0);
}

void StutterUI::MeasureViewer::mouseDown (const juce::MouseEvent& e)
{
    if (processor == nullptr)
        return;

    if (enableParam != nullptr)
        enableParam->setNormalisedValue (1.0f, true, 0.0);

    if (isLive())
        processor->enabledParam.setNormalisedValue (1.0f, true, 0.0);

    if (xParam != nullptr && yParam != nullptr)
    {
        xParam->beginGesture();
        yParam->beginGesture();
    }

    setFromMouse (e, false);
}

void StutterUI::MeasureViewer::mouseDrag (const juce::MouseEvent& e) { setFromMouse (e, true); }

void StutterUI::MeasureViewer::mouseUp (const juce::MouseEvent&)
{
    if (processor == nullptr)
        return;

    // with "Live" the stutter sounds only while held
    if (isLive() && enableParam != nullptr)
        enableParam->setNormalisedValue (0.0f, true, 0.0);

    if (xParam != nullptr && yParam != nullptr)
    {
        xParam->endGesture();
        yParam->endGesture();
    }
}
