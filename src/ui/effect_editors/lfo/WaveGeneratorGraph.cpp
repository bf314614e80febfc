#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"

WaveGeneratorGraph::WaveGeneratorGraph (WaveOscillator* sourceToShow) : source (sourceToShow)
{
    selector = std::make_unique<WaveformComboBox> ("wave");
    selector->rebuildIcons();
    animator = std::make_unique<juce::ComponentAnimator>();
    sharedData = EngineContext::getShared();
    display.assign (512, 0.0f);

    addAndMakeVisible (*selector);
    selector->addChangeListener (this);
    showSourceWave();

    selector->setVisible (true);
    fadeSelector = true;
    selector->setVisible (false);

    cacheImage = juce::Image (juce::Image::ARGB, 400, 20, true);
    startTimer (50);
}

WaveGeneratorGraph::~WaveGeneratorGraph()
{
    stopTimer();
    selector->removeChangeListener (this);
    display.clear();
    sharedData.reset();
    animator.reset();
    selector.reset();
    cacheImage = {};
}

void WaveGeneratorGraph::showSourceWave()
{
    // the default wave when there is no source; re-selecting the source's own wave sets nothing new
    selector->setSelectedIndex (source != nullptr ? juce::jlimit (0, (int) WaveOscillator::randomWalk, source->getWaveType()) : 0);
}

void WaveGeneratorGraph::setSource (WaveOscillator* newSource)
{
    source = newSource;
    displayIndex = 0;
    std::fill (display.begin(), display.end(), 0.0f);
    showSourceWave();
}

void WaveGeneratorGraph::changeListenerCallback (juce::ChangeBroadcaster* box)
{
    if (box == selector.get() && source != nullptr && selector->getSelectedIndex() >= 0)
        source->setWaveType (selector->getSelectedIndex());
}

int WaveGeneratorGraph::drainSource()
{
    if (source == nullptr)
        return 0;

    const auto got = source->display.readLatest (display.data(), (int) display.size(), displayIndex);
    displayIndex = (displayIndex + got) % (int) display.size();
    return got;
}

void WaveGeneratorGraph::timerCallback()
{
    if (isShowing())
        repaint();
}

void WaveGeneratorGraph::paint (juce::Graphics& g)
{
    updateShiftedColours();
    drainSource();

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (findColour (juce::ResizableWindow::backgroundColourId).darker (0.3f));
    g.fillRoundedRectangle (bounds, 4.0f);

    if (source == nullptr || bounds.getWidth() < 2.0f)
        return;

    const auto amplitude = ampParam != nullptr ? ampParam->getNormalisedValue() : 1.0f;
    const auto n = (int) display.size();
    juce::Path wave;

    // Oldest value on the left: the display is a ring whose next write position is displayIndex.
    for (int i = 0; i < n; ++i)
    {
        const auto v = juce::jlimit (-1.0f, 1.0f, display[(size_t) ((displayIndex + i) % n)] * amplitude);
        const auto x = bounds.getX() + bounds.getWidth() * (float) i / (float) (n - 1);
        const auto y = bounds.getCentreY() - v * 0.45f * bounds.getHeight();
        if (i == 0)
            wave.startNewSubPath (x, y);
        else
            wave.lineTo (x, y);
    }

    g.setColour (findColour (juce::Slider::thumbColourId));
    g.strokePath (wave, juce::PathStrokeType (1.5f));
}

void WaveGeneratorGraph::resized()
{
    if (getWidth() < 11 || getHeight() < 11)
        return;

    cacheImage = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    selector->setBounds (getWidth() - 42, 2, 40, 20);
}

void WaveGeneratorGraph::fadeSelectorTo (bool visible, int milliseconds)
{
    if (! fadeSelector)
        return;

    if (visible)
        animator->fadeIn (selector.get(), milliseconds);
    else
        animator->fadeOut (selector.get(), milliseconds);
}

void WaveGeneratorGraph::setFromMouse (const juce::MouseEvent& e)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    if (freqParam != nullptr)
        freqParam->setNormalisedValue (juce::jlimit (0.0f, 1.0f, (float) e.x / (float) getWidth()), true, 0.0);
    if (ampParam != nullptr)
        ampParam->setNormalisedValue (juce::jlimit (0.0f, 1.0f, 1.0f - (float) e.y / (float) getHeight()), true, 0.0);
}

void WaveGeneratorGraph::mouseDown (const juce::MouseEvent& e)
{
    for (auto* p : { freqParam, ampParam })
        if (p != nullptr)
            p->beginGesture();

    setFromMouse (e);
    selector->setVisible (false);
}

void WaveGeneratorGraph::mouseDrag (const juce::MouseEvent& e)
{
    setFromMouse (e);
    selector->setVisible (false);
}

void WaveGeneratorGraph::mouseUp (const juce::MouseEvent&)
{
    for (auto* p : { freqParam, ampParam })
        if (p != nullptr)
            p->endGesture();

    fadeSelectorTo (true, 500);
}

void WaveGeneratorGraph::mouseEnter (const juce::MouseEvent&) { fadeSelectorTo (true, 250); }

void WaveGeneratorGraph::mouseExit (const juce::MouseEvent&) { fadeSelectorTo (false, 1000); }
