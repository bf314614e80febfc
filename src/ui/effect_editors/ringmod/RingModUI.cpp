#include "ui/effect_editors/ringmod/RingModUI.h"

#include "effects/motion/ringmod/RingModProcessor.h"

namespace
{
constexpr int panelColourId = 10020;

const char* const sectionNames[] = { "Flanger", "Chorus", "Filter" };
const juce::uint32 sectionColours[] = { 0xff8b0000, 0xff006400, 0xff00008b };
const char* const knobNames[][3] = { { "Mix", "Freq", "Feedback" }, { "Mix", "Freq", "Depth" }, { "Mix", "Freq", "Res" } };

WaveOscillator* carrierOf (RingModProcessor* p) { return p != nullptr ? &p->carrier.oscillator : nullptr; }
} // namespace

int RingModUI::enableIndexOf (int section) noexcept
{
    return RingModProcessor::flangerEnableIndex + 4 * section;
}

RingModUI::RingModUI (RingModProcessor* processorToEdit)
    : processor (processorToEdit), graph (carrierOf (processorToEdit)), scope (processorToEdit)
{
    if (processor != nullptr)
    {
        graph.freqParam = processor->getParam (RingModProcessor::freqIndex);
        graph.ampParam = processor->getParam (RingModProcessor::mixIndex);
        scope.xParam = graph.freqParam;
        scope.yParam = graph.ampParam;
    }

    for (int k = 0; k < numSections; ++k)
    {
        auto& button = sectionButtons[(size_t) k];
        const juce::Colour colour (sectionColours[k]);
        button.setButtonText (sectionNames[k]);
        button.setClickingTogglesState (true);
        button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        button.setColour (juce::TextButton::buttonColourId, colour);
        button.setColour (panelColourId, colour);
        button.addListener (this);
    }

    if (processor != nullptr)
    {
        for (int i = 0; i < processor->getParameters().size(); ++i)
        {
            auto* slider = sliders.add (new QM_Slider (processor->getParam (i)));
            slider->forceKnob = i >= RingModProcessor::flangerMixIndex;
            addAndMakeVisible (slider);
        }
        applyKnobNames();
    }

    addAndMakeVisible (graph);
    addAndMakeVisible (scope);
    for (auto& button : sectionButtons)
        addAndMakeVisible (button);

    if (processor != nullptr)
    {
        processor->carrier.addChangeListener (this);
        graph.getSelector().addChangeListener (this);
        processor->addChangeListener (this);
    }

    refresh();
    setSize (620, 400);
}

RingModUI::~RingModUI()
{
    if (processor != nullptr)
    {
        processor->carrier.removeChangeListener (this);
        graph.getSelector().removeChangeListener (this);
        processor->removeChangeListener (this);
    }

    for (auto& button : sectionButtons)
        button.removeListener (this);

    sliders.clear();
}

void RingModUI::applyKnobNames()
{
    for (int k = 0; k < numSections; ++k)
        for (int j = 0; j < 3; ++j)
            if (auto* knob = sliders[enableIndexOf (k) + 1 + j])
            {
                knob->setName (knobNames[k][j]);
                knob->showNameLabel();
            }
}

void RingModUI::showSection (int section, bool on)
{
    for (int j = 1; j <= 3; ++j)
        if (auto* knob = sliders[enableIndexOf (section) + j])
            knob->setDisabledByOwner (! on);
}

void RingModUI::refresh()
{
    if (processor == nullptr)
        return;

    graph.getSelector().setSelectedIndex (processor->carrier.oscillator.getWaveType());

    for (int k = 0; k < numSections; ++k)
    {
        auto* enable = processor->getParam (enableIndexOf (k));
        const bool on = enable != nullptr && enable->getValueInUnits() != 0.0f;
        sectionButtons[(size_t) k].setToggleState (on, juce::dontSendNotification);
        showSection (k, on);
    }
}

void RingModUI::buttonClicked (juce::Button* button)
{
    if (processor == nullptr)
        return;

    for (int k = 0; k < numSections; ++k)
    {
        if (button != &sectionButtons[(size_t) k])
            continue;

        const bool on = button->getToggleState();
        if (auto* enable = processor->getParam (enableIndexOf (k)))
            enable->setValueInUnits (on ? 1.0f : 0.0f);
        showSection (k, on);
    }
}

void RingModUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (processor == nullptr)
        return;

    if (source == &graph.getSelector() && graph.getSelector().getSelectedIndex() >= 0)
        processor->carrier.oscillator.setWaveType (graph.getSelector().getSelectedIndex());

    refresh();
}

void RingModUI::resized()
{
    if (processor == nullptr || sliders.size() <= RingModProcessor::filterResIndex)
        return;

    const int w = getWidth(), h = getHeight();
    const auto place = [this] (int index, int x, int y, int width, int height) { sliders[index]->setBounds (x, y, width, height); };

    for (const int unplaced : { (int) RingModProcessor::enabledIndex, (int) RingModProcessor::flangerEnableIndex,
                                (int) RingModProcessor::chorusEnableIndex, (int) RingModProcessor::filterEnableIndex })
    {
        sliders[unplaced]->setBounds ({});
        sliders[unplaced]->setVisible (false);
    }

    place (RingModProcessor::mixIndex, 0, 0, 13, h - 13);
    const int scopeWidth = 2 * w / 3;
    scope.setBounds (13, 0, scopeWidth, h - 13);
    const int r = scope.getRight();
    place (RingModProcessor::freqIndex, 13, h - 13, scopeWidth, 13);

    graph.setBounds (r, 0, w - r, h / 4);
    const int g = graph.getBottom(), c = (w - r) / 2;
    place (RingModProcessor::warpIndex, r, g, c, 20);
    place (RingModProcessor::phaseIndex, r + c, g, c, 20);
    place (RingModProcessor::toneIndex, r, g + 24, c, 20);
    place (RingModProcessor::toneDepthIndex, r + c, g + 24, c, 20);

    const int x0 = r + 4;
    const auto col = (float) (w - x0) / 3.0f;
    const int yb = sliders[RingModProcessor::toneDepthIndex]->getBottom() + 8;
    for (int k = 0; k < numSections; ++k)
        sectionButtons[(size_t) k].setBounds ((int) ((float) x0 + (float) k * col), yb, (int) col, 20);

    const int y0 = yb + 20;
    const auto row = (float) (h - y0) / 3.0f;
    for (int k = 0; k < numSections; ++k)
        for (int j = 0; j < 3; ++j)
            place (enableIndexOf (k) + 1 + j, (int) ((float) x0 + (float) k * col), (int) ((float) y0 + (float) j * row), (int) col, (int) row);

    // a slider's own refresh may put its parameter's name back
    applyKnobNames();
}
