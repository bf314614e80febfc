/*
 * Lays out and wires the controls of a bit crusher and its built-in filter and LFO. The
 * constructor makes one slider per parameter in parameter order, so a parameter index is also a
 * slider index everywhere below. Clicks on the noise switch are written to the noise mode
 * parameter, and change messages from the processor come back through refresh(), which updates the
 * switch and the wave selector. The graphs are given pointers into the processor, which must
 * therefore outlive the editor.
 */
#include "ui/effect_editors/bitcrusher/BitCrusherUI.h"

#include "effects/tone/bitcrusher/BitCrusherProcessor.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
constexpr int headingColourId = 10001;
constexpr int textColourId = 10006;

// Without a processor the goniometer gets null scopes and the shared engine context, so the editor
// can still be constructed.
ScopeFifo* scopeOf (BitCrusherProcessor* p, int channel) { return p != nullptr ? &p->scopes[channel] : nullptr; }

std::shared_ptr<EngineContext> contextOf (BitCrusherProcessor* p) { return p != nullptr ? p->context : EngineContext::getShared(); }

// A copy of a style-sheet icon filled with one colour.
std::unique_ptr<juce::Drawable> filledIcon (int index, juce::Colour fill)
{
    // Gives null when there is no current style sheet or no such icon. Working on a copy leaves
    // the style sheet's icon unchanged, and only a DrawableShape is recoloured; other drawables
    // keep their own colours.
    auto* style = StyleSheet::getCurrent();
    auto* icon = style != nullptr ? style->getIcon (index) : nullptr;
    if (icon == nullptr)
        return {};

    auto copy = icon->createCopy();
    if (auto* shape = dynamic_cast<juce::DrawableShape*> (copy.get()))
        shape->setFill (fill);
    return copy;
}

// The filter's parameters follow one another in the processor's list from firstFilterIndex, so
// adding that offset turns a filter index into a slider index.
constexpr int filterIndex (int autoFilterIndex) { return BitCrusherProcessor::firstFilterIndex + autoFilterIndex; }
} // namespace

BitCrusherUI::BitCrusherUI (BitCrusherProcessor* processorToEdit)
    : processor (processorToEdit), goniometer (scopeOf (processorToEdit, 0), scopeOf (processorToEdit, 1), contextOf (processorToEdit))
{
    // The button flips its own state before listeners are called, so buttonClicked() already reads
    // the new value.
    noiseSwitch.setClickingTogglesState (true);
    noiseSwitch.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    noiseSwitch.setWantsKeyboardFocus (false);
    noiseSwitch.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
    noiseSwitch.addListener (this);
    setSwitchImages();

    if (processor != nullptr)
    {
        goniometer.setXYParameters (processor->getParam (BitCrusherProcessor::noiseIndex), processor->getParam (BitCrusherProcessor::spreadIndex));

        for (int i = 0; i < processor->getParameters().size(); ++i)
            addAndMakeVisible (sliders.add (new QM_Slider (processor->getParam (i))));

        chart = std::make_unique<BrickWallChart> (&processor->filter);
        addAndMakeVisible (*chart);
        chart->showTypeSelector();

        auto& lfo = processor->filter.lfo;
        waveGraph = std::make_unique<WaveGeneratorGraph> (&lfo.oscillator);
        waveGraph->freqParam = lfo.getParam (WaveGenProcessor::freqIndex);
        waveGraph->ampParam = lfo.getParam (WaveGenProcessor::ampIndex);
        waveGraph->showSourceWave();
        waveGraph->showWaveSelector();
        addAndMakeVisible (*waveGraph);
    }

    addAndMakeVisible (goniometer);
    addAndMakeVisible (noiseSwitch);

    // Short captions replace the parameters' own names on these sliders. Without a processor there
    // are no sliders, and the out-of-range lookup gives null, which skips the entry.
    const std::pair<int, const char*> names[] = {
        { BitCrusherProcessor::rateReductionIndex, "Rate Redux" },
        { filterIndex (AutoFilterProcessor::freqIndex), "Freq" },
        { filterIndex (AutoFilterProcessor::resIndex), "Res" },
        { filterIndex (AutoFilterProcessor::lfoFreqIndex), "Freq" },
        { filterIndex (AutoFilterProcessor::lfoAmpIndex), "%" },
        { filterIndex (AutoFilterProcessor::lfoWarpIndex), "Skew" },
        { filterIndex (AutoFilterProcessor::lfoPhaseIndex), "Phase" },
    };
    for (const auto& [index, name] : names)
        if (auto* slider = sliders[index])
        {
            slider->setName (name);
            slider->showNameLabel();
        }

    if (processor != nullptr)
        processor->addChangeListener (this);

    // The size is set last because it triggers resized(), which needs the sliders, the chart and
    // the wave graph to exist.
    refresh();
    setSize (450, 250);
}

// Listening stops before anything is torn down, so no change message can reach refresh() while the
// parts it uses are going away.
BitCrusherUI::~BitCrusherUI()
{
    if (processor != nullptr)
        processor->removeChangeListener (this);

    noiseSwitch.removeListener (this);
    removeChildComponent (&noiseSwitch);
    removeChildComponent (&goniometer);
    waveGraph.reset();
    chart.reset();
    sliders.clear();
}

void BitCrusherUI::setSwitchImages()
{
    // The button keeps its own copies of the images, so these two may be freed when the method
    // returns.
    const auto off = filledIcon (54, juce::Colour (0xffffa500).withSaturation (0.4f));
    const auto on = filledIcon (55, juce::Colour (0xff90ee90));
    noiseSwitch.setImages (off.get(), nullptr, nullptr, nullptr, on.get());
}

void BitCrusherUI::refresh()
{
    if (processor == nullptr)
        return;

    // A negative wave type leaves the selector where it is.
    if (waveGraph != nullptr && processor->filter.lfo.oscillator.getWaveType() >= 0)
        waveGraph->getSelector().setSelectedIndex (processor->filter.lfo.oscillator.getWaveType());

    auto* mode = processor->getParam (BitCrusherProcessor::noiseModeIndex);
    // Any non-zero mode shows as on. The change is silent because a notification would reach
    // buttonClicked() and write the parameter back.
    noiseSwitch.setToggleState (mode != nullptr && mode->getValueInUnits() != 0.0f, juce::dontSendNotification);
}

void BitCrusherUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (processor != nullptr && source == processor)
        refresh();
}

void BitCrusherUI::buttonClicked (juce::Button* button)
{
    if (button != &noiseSwitch || processor == nullptr)
        return;

    if (auto* mode = processor->getParam (BitCrusherProcessor::noiseModeIndex))
        mode->setValueInUnits (noiseSwitch.getToggleState() ? 1.0f : 0.0f);
}

void BitCrusherUI::resized()
{
    // The placement below uses the sliders without null checks, so nothing is laid out until the
    // processor's controls exist.
    if (processor == nullptr || chart == nullptr || waveGraph == nullptr || sliders.size() <= BitCrusherProcessor::spreadIndex)
        return;

    const int w = getWidth(), h = getHeight(), b = h / 3;
    const auto place = [this] (int index, int x, int y, int width, int height) { sliders[index]->setBounds (x, y, width, height); };

    // These parameters get a slider only to keep the indices aligned, so their sliders are emptied
    // and hidden; the noise mode is operated by the switch instead.
    for (const int unplaced : { (int) BitCrusherProcessor::enabledIndex, (int) BitCrusherProcessor::noiseModeIndex,
                                filterIndex (AutoFilterProcessor::enabledIndex), filterIndex (AutoFilterProcessor::mixIndex) })
    {
        sliders[unplaced]->setBounds ({});
        sliders[unplaced]->setVisible (false);
    }

    // At 450 x 250, b is 83: the bits knob spans y 20 to 103 and the rate knob 145 to 228.
    place (BitCrusherProcessor::bitsIndex, 0, b / 4, b, b);
    place (BitCrusherProcessor::rateReductionIndex, 0, h / 2 + b / 4, b, b);

    // A square of side 235 at the default size, from x 93 to 328; the 15 pixels below it hold the
    // noise slider. That slider and the spread slider on the left edge show the same two
    // parameters as the goniometer's axes.
    goniometer.setBounds (sliders[BitCrusherProcessor::bitsIndex]->getRight() + 10, 0, h - 15, h - 15);
    const auto scope = goniometer.getBounds();
    place (BitCrusherProcessor::spreadIndex, scope.getX() - 15, scope.getY(), 15, scope.getHeight());
    place (BitCrusherProcessor::noiseIndex, scope.getX(), scope.getBottom(), scope.getWidth(), 15);

    noiseSwitch.setBounds (w - 70, 0, 40, 25);

    // At 450 wide, f is 353 and g is 67, so the chart ends at x 420, level with the switch's right
    // edge and 10 pixels before the mix slider.
    const int f = scope.getRight() + 25, g = w - f - 30;
    chart->setBounds (f, noiseSwitch.getBottom() + 2, g, h / 2 + 10);
    const auto c = chart->getBounds();
    place (filterIndex (AutoFilterProcessor::resIndex), c.getX() - 15, c.getY(), 15, c.getHeight());
    place (filterIndex (AutoFilterProcessor::freqIndex), c.getX(), c.getBottom(), c.getWidth(), 15);

    const int top = sliders[filterIndex (AutoFilterProcessor::freqIndex)]->getBottom() + 4;
    // The height left after the frequency slider, less the gap and the LFO slider row: at 250
    // high, top is 181 and the graph gets 54, so the row ends exactly at the bottom edge.
    waveGraph->setBounds (f, top, g, h - (top - 4) - 15 - 4);
    const auto l = waveGraph->getBounds();
    place (filterIndex (AutoFilterProcessor::lfoAmpIndex), l.getX() - 15, l.getY(), 15, l.getHeight());
    const int third = l.getWidth() / 3;
    place (filterIndex (AutoFilterProcessor::lfoFreqIndex), l.getX(), l.getBottom(), third, 15);
    place (filterIndex (AutoFilterProcessor::lfoWarpIndex), l.getX() + third, l.getBottom(), third, 15);
    place (filterIndex (AutoFilterProcessor::lfoPhaseIndex), l.getX() + 2 * l.getWidth() / 3, l.getBottom(), third, 15);

    place (BitCrusherProcessor::mixIndex, w - 20, 0, 20, h - 15);
}

void BitCrusherUI::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 50 || h < 50 || chart == nullptr)
        return;

    // a heading bar that ends where the switch begins, once the chart leaves room for it
    const int d = chart->getWidth() - noiseSwitch.getWidth();
    // At the default size d is 67 - 40 = 27, so no heading is drawn; at the same height it appears
    // from a width of 473.
    if (d < 50)
        return;

    const juce::Rectangle<int> bar (chart->getX(), noiseSwitch.getY(), d, noiseSwitch.getHeight());
    g.setColour (findColour (headingColourId));
    g.fillRect (bar);
    g.setColour (findColour (textColourId));
    g.drawText ("Noise Mode", bar, juce::Justification::centred, false);
}
