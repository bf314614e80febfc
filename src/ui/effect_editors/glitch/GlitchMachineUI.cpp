/*
 * Connects the glitch processor, its nested filter and that filter's LFO to sliders, meters and
 * graphs. Sliders are made in parameter order, so one index serves both the processor and the
 * slider array, with the filter's own indices shifted by a fixed offset. The constructor builds
 * and names the controls, and resized() collapses the sliders before giving bounds to the chosen
 * ones. paint() takes its captions' places from the knobs, so it depends on the layout having run.
 */
#include "ui/effect_editors/glitch/GlitchMachineUI.h"

#include "effects/motion/glitch/GlitchProcessor.h"
#include "ui/chain/ChainPanelDrawing.h"

namespace
{
// Used in the member initialiser list, where the meters are built before the constructor body can
// test the processor. A null processor becomes a null level source.
const std::atomic<float>* dryLevel (GlitchProcessor* p, int channel) { return p != nullptr ? p->getDryLevelSource (channel) : nullptr; }
const std::atomic<float>* wetLevel (GlitchProcessor* p, int channel) { return p != nullptr ? p->getWetLevelSource (channel) : nullptr; }

// Filter parameters from the glitch's eleventh on.
constexpr int filterFreq = GlitchProcessor::firstFilterIndex + AutoFilterProcessor::freqIndex;
constexpr int filterRes = GlitchProcessor::firstFilterIndex + AutoFilterProcessor::resIndex;
constexpr int lfoFreq = GlitchProcessor::firstFilterIndex + AutoFilterProcessor::lfoFreqIndex;
constexpr int lfoAmount = GlitchProcessor::firstFilterIndex + AutoFilterProcessor::lfoAmpIndex;
constexpr int lfoWarp = GlitchProcessor::firstFilterIndex + AutoFilterProcessor::lfoWarpIndex;
} // namespace

GlitchMachineUI::GlitchMachineUI (GlitchProcessor* processorToEdit)
    : processor (processorToEdit),
      viewer (processorToEdit),
      sequenceView (processorToEdit != nullptr ? &processorToEdit->chances : nullptr),
      leftMeter (dryLevel (processorToEdit, 0), dryLevel (processorToEdit, 1)),
      rightMeter (wetLevel (processorToEdit, 0), wetLevel (processorToEdit, 1))
{
    setTooltip ("Glitch Machine\nA simple glitch effect, used to stutter short portions of the audio");

    addAndMakeVisible (viewer);
    addAndMakeVisible (sequenceView);
    sequenceView.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    if (processor != nullptr)
    {
        // The two names go to different places: the first to the processor's parameter, the second
        // to the meter's slider alone. The wet parameter is therefore "Wet" while its meter slider
        // reads "Glitches". Without a parameter the meter is still shown, with no slider attached.
        const auto meterWithSlider = [this] (AudioLevelIndicator& meter, int index, const juce::String& shown, const juce::String& sliderName) {
            if (auto* param = processor->getParam (index))
            {
                param->setDisplayName (shown);
                meter.attachGainSlider (param, true);

                if (auto* slider = meter.getGainSlider())
                {
                    slider->setName (sliderName);
                    slider->showNameLabel();
                }
            }
            addAndMakeVisible (meter);
        };

        meterWithSlider (leftMeter, GlitchProcessor::dryIndex, "Thru", "Thru");
        meterWithSlider (rightMeter, GlitchProcessor::wetIndex, "Wet", "Glitches");

        chart = std::make_unique<BrickWallChart> (&processor->filter);
        addAndMakeVisible (*chart);
        chart->showTypeSelector();

        auto& lfo = processor->filter.lfo;
        std::unique_ptr<juce::Component> made (lfo.createWaveGraph());
        if (auto* madeGraph = dynamic_cast<WaveGeneratorGraph*> (made.get()))
        {
            // Ownership moves in two steps: graph takes the pointer, then made lets go of it.
            // Without the release both would delete the same component. When the cast fails, made
            // keeps what it holds and deletes it at the end of the block.
            graph.reset (madeGraph);
            made.release();
        }
        else
        {
            // no view link installed: the same graph, made here
            graph = std::make_unique<WaveGeneratorGraph> (&lfo.oscillator);
            graph->freqParam = lfo.getParam (WaveGenProcessor::freqIndex);
            graph->ampParam = lfo.getParam (WaveGenProcessor::ampIndex);
        }
        addAndMakeVisible (*graph);
        graph->showSourceWave();
        graph->showWaveSelector();

        for (int i = 0; i < processor->getNumParams(); ++i)
            addAndMakeVisible (sliders.add (new QM_Slider (processor->getParam (i))));

        // Labels repeat, such as "Freq" for both the filter and its LFO, so a slider has to be
        // found by index and not by name.
        for (const auto& [index, name] : { std::pair<int, const char*> { GlitchProcessor::dryIndex, "Thru" },
                                           { GlitchProcessor::wetIndex, "Wet" },
                                           { GlitchProcessor::pitchChanceIndex, "Chance" },
                                           { GlitchProcessor::pitchShiftIndex, "Amount" },
                                           { GlitchProcessor::pitchRampIndex, "Ramp" },
                                           { GlitchProcessor::reverseChanceIndex, "Reverse" },
                                           { lfoAmount, "%" },
                                           { filterFreq, "Freq" },
                                           { filterRes, "Res" },
                                           { lfoFreq, "Freq" },
                                           { lfoWarp, "Skew" } })
        {
            if (auto* slider = sliders[index])
            {
                slider->setName (name);
                slider->showNameLabel();
            }
        }

        // Covers the whole index range, ends included, so a parameter inserted between these two
        // would become a knob as well.
        for (int i = GlitchProcessor::lengthIndex; i <= GlitchProcessor::pitchRampIndex; ++i)
            if (auto* slider = sliders[i])
                slider->forceKnob = true;
    }

    // Last, since it runs resized(), which returns early until the chart and the graph exist.
    setSize (720, 300);
}

GlitchMachineUI::~GlitchMachineUI()
{
    graph.reset();
    chart.reset();
}

// An index past the end yields null from the array and is ignored, so callers need no check.
// Coordinates are truncated, not rounded: x 256.67 lands on 256.
void GlitchMachineUI::place (int index, juce::Rectangle<float> bounds)
{
    if (auto* slider = sliders[index])
        slider->setBounds ((int) bounds.getX(), (int) bounds.getY(), (int) bounds.getWidth(), (int) bounds.getHeight());
}

void GlitchMachineUI::resized()
{
    const auto w = getWidth(), h = getHeight();

    // Leaving here keeps the previous bounds, because the sliders are collapsed only after this
    // check.
    if (w < minimumSize || h < minimumSize || processor == nullptr || chart == nullptr || graph == nullptr)
        return;

    // a slider the layout does not place stays hidden at empty bounds
    for (auto* slider : sliders)
        slider->setBounds ({});

    const auto meterHeight = (int) ((float) h * 0.67f);
    leftMeter.setBounds (0, 0, 40, meterHeight);
    rightMeter.setBounds (w - 40, 0, 40, meterHeight);

    const auto d = (float) (leftMeter.getWidth() + 4);
    // The middle block takes two thirds of the width between the meters. At 720 x 300, d is 44 and
    // f is 632 * 2 / 3 = 421.33, so the viewer and the sequence span x 44 to 465.
    const auto f = (float) (w - 2 * (int) d) * 2.0f / 3.0f;

    viewer.setBounds ((int) d, 0, (int) f, h / 6 - 4);
    sequenceView.setBounds ((int) d, viewer.getBottom() + 4, (int) f, (int) ((float) h * 0.5f));

    const auto y = (float) (sequenceView.getBottom() + 4 + 12);
    const auto knobHeight = (float) (h / 3 - 16);
    // Eight knobs in two groups of four share the width left after a 4-pixel gap: 417.33 / 8 =
    // 52.17 per column, with knobs 52 wide. Columns are placed from the unrounded step, so the
    // lost fractions do not add up along the row.
    const auto c = (f - 4.0f) * 0.125f;
    const auto knobWidth = (float) (int) c;

    for (const auto [column, index] : { std::pair { 0, (int) GlitchProcessor::lengthIndex }, { 1, (int) GlitchProcessor::repeatsIndex }, { 2, (int) GlitchProcessor::decayIndex }, { 3, (int) GlitchProcessor::panIndex } })
        place (index, { d + (float) column * c, y, knobWidth, knobHeight });

    const auto d2 = d + 4.0f * c + 4.0f;
    for (const auto [column, index] : { std::pair { 0, (int) GlitchProcessor::pitchChanceIndex }, { 1, (int) GlitchProcessor::pitchShiftIndex }, { 2, (int) GlitchProcessor::pitchRampIndex }, { 3, (int) GlitchProcessor::reverseChanceIndex } })
        place (index, { d2 + (float) column * c, y, knobWidth, knobHeight });

    const auto sequenceRight = sequenceView.getRight();
    // The 12 pixels taken on the left hold the resonance slider, which is placed from the chart's
    // bounds below. At 720 wide the chart starts at 481 and is 195 wide, ending at 676, 4 pixels
    // before the wet meter.
    chart->setBounds (sequenceRight + 4 + 12, 0, w - (sequenceRight + 4) - 40 - 4 - 12, 2 * h / 3 - 12);
    chart->showTypeSelector();

    const auto cb = chart->getBounds();
    place (filterFreq, cb.withY (cb.getBottom()).withHeight (12).toFloat());
    place (filterRes, { (float) (cb.getX() - 12), (float) cb.getY(), 12.0f, (float) cb.getHeight() });

    const auto graphTop = 2 * h / 3 + 4;
    // Leaves 12 pixels below for the LFO sliders and 4 at the bottom: at a height of 300 the graph
    // runs from 204 to 284 and the sliders end at 296.
    graph->setBounds (cb.getX(), graphTop, cb.getWidth(), h - graphTop - 12 - 4);

    const auto gb = graph->getBounds().toFloat();
    const auto half = gb.getWidth() * 0.5f;
    place (lfoFreq, { gb.getX(), gb.getBottom(), half, 12.0f });
    place (lfoWarp, { gb.getX() + half, gb.getBottom(), half, 12.0f });
    place (lfoAmount, { gb.getX() - 12.0f, gb.getY(), 12.0f, gb.getHeight() });
}

void GlitchMachineUI::paint (juce::Graphics& g)
{
    // The 10-pixel strip above a group, from its first knob's left edge to its last knob's right
    // edge. It fits in the 16 pixels that resized() leaves under the sequence. A missing knob
    // gives an empty area.
    const auto area = [this] (int first, int last) -> juce::Rectangle<float> {
        auto* a = sliders[first];
        auto* b = sliders[last];
        if (a == nullptr || b == nullptr)
            return {};
        return { (float) a->getX(), (float) (a->getY() - 10), (float) (b->getRight() - a->getX()), 10.0f };
    };

    drawItalicLabel (g, *this, "Grain", area (GlitchProcessor::lengthIndex, GlitchProcessor::panIndex));
    drawItalicLabel (g, *this, "Pitch Shift", area (GlitchProcessor::pitchChanceIndex, GlitchProcessor::reverseChanceIndex));
}
