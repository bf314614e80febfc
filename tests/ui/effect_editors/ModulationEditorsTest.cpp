/*
 * Checks the editors of the modulation effects, chorus, flanger, tremolo, vibrato and the LFO, and
 * the WaveGeneratorGraph they share. The graph takes values from an oscillator's display FIFO,
 * scrolls them through a cached image when it paints, and turns drags into frequency and amplitude
 * writes. The graph is tested first on its own, with and without an oscillator, then as part of
 * the editors, whose layout, bindings, labels and pictures are compared with fixed numbers.
 * Processors are declared before the editors and graphs that point into them, so that they are
 * destroyed last.
 */
#include "effects/InternalPluginFactory.h"
#include "effects/motion/chorus/ChorusProcessor.h"
#include "effects/motion/flanger/FlangerProcessor.h"
#include "effects/motion/lfo/WaveGenProcessor.h"
#include "effects/motion/tremolo/TremoloProcessor.h"
#include "effects/motion/vibrato/VibratoProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/chorus/ChorusUI.h"
#include "ui/effect_editors/flanger/FlangerUI.h"
#include "ui/effect_editors/lfo/LFOUI.h"
#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"
#include "ui/effect_editors/tremolo/TremoloUI.h"
#include "ui/effect_editors/vibrato/VibratoUI.h"
#include "ui/toolkit/NameAndValueLabel.h"
#include "ui/toolkit/StyleSheet.h"

#include "support/GestureLog.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

#include <functional>
#include <vector>

using namespace rivetta::test;

// The fixtures add nothing to DataRootTest; they only give the tests of this group a suite name of
// their own.
class WaveGraph : public DataRootTest
{
};

class FlangerEditor : public DataRootTest
{
};

class ModulationEditors : public DataRootTest
{
};

namespace
{
using Box = juce::Rectangle<int>;

// Pushes n values of v into an oscillator's display FIFO, as its audio thread does.
void pushDisplay (WaveOscillator& oscillator, int n, float v)
{
    const std::vector<float> values ((size_t) n, v);
    oscillator.display.push (values.data(), n);
}

// True if at least one pixel of the column has exactly this colour; a blended edge does not count.
bool columnHasColour (const juce::Image& image, int x, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y) == colour)
            return true;
    return false;
}

// An editor taken out of the frame the registry puts around it, with the frame.
template <typename Editor>
struct Framed
{
    // Keeps the editor alive: the plain pointer below is good only as long as this frame is.
    std::unique_ptr<juce::AudioProcessorEditor> frame;
    Editor* editor = nullptr;
};

// Unwraps the content from the AP_Editor that createEditor returns. If the frame or its content is
// of another type, editor stays null, which callers have to assert on. The processor must outlive
// the result.
template <typename Editor>
Framed<Editor> openEditor (InternalPlugin& processor)
{
    Framed<Editor> made;
    made.frame.reset (processor.createEditor());
    if (auto* ap = dynamic_cast<AP_Editor*> (made.frame.get()))
        made.editor = dynamic_cast<Editor*> (ap->getContent());
    return made;
}
} // namespace

TEST_F (WaveGraph, AGeneratorsGraphShowsItsSineBoundToFreqAndAmp)
{
    WaveGenProcessor generator;
    std::unique_ptr<juce::Component> made (generator.createWaveGraph());
    auto* graph = dynamic_cast<WaveGeneratorGraph*> (made.get());
    ASSERT_NE (graph, nullptr);

    EXPECT_EQ (graph->getSource(), &generator.oscillator);
    EXPECT_EQ (graph->freqParam, generator.getParam (WaveGenProcessor::freqIndex));
    EXPECT_EQ (graph->ampParam, generator.getParam (WaveGenProcessor::ampIndex));
    EXPECT_EQ (graph->getSelector().getSelectedIndex(), (int) WaveOscillator::sine);
    EXPECT_EQ (graph->getSelector().getName(), "wave");
    // Size of the cached image before the graph has been given a size of its own.
    EXPECT_EQ (graph->getCacheImage().getWidth(), 400);
    EXPECT_EQ (graph->getCacheImage().getHeight(), 20);
    EXPECT_TRUE (graph->isTimerRunningNow());
    EXPECT_EQ (graph->getTimerIntervalMs(), 50);
    EXPECT_FALSE (graph->getSelector().isVisible()) << "hidden until the mouse comes";

    // Choosing a wave sets the oscillator's; the display fills from its FIFO.
    graph->getSelector().setSelectedIndex (WaveOscillator::square);
    // The selector reports a choice through a message, so the oscillator has the new wave only
    // after the pending ones are delivered.
    graph->getSelector().dispatchPendingMessages();
    EXPECT_EQ (generator.oscillator.getWaveType(), (int) WaveOscillator::square);
    generator.oscillator.setIncrement (0.01f);
    generator.oscillator.advanceBlock (2000);
    // 2000 samples leave 100 values in the display FIFO, one for every 20 samples, and drainSource
    // returns how many it took.
    EXPECT_EQ (graph->drainSource(), 100);

    graph->setSize (300, 100);
    EXPECT_EQ (graph->getCacheImage().getWidth(), 300);
    // The chooser is 40 by 20 and keeps 2 pixels from the top and right edges: 300 - 2 - 40 = 258.
    EXPECT_EQ (graph->getSelector().getBounds(), juce::Rectangle<int> (258, 2, 40, 20));
}

TEST_F (WaveGraph, WithoutASourceItShowsTheDefaultWaveAndNothingElse)
{
    // A null source is allowed: the graph then has nothing to drain and its display stays at 0.
    auto graph = std::make_unique<WaveGeneratorGraph> (nullptr);
    EXPECT_EQ (graph->getSelector().getSelectedIndex(), 0);
    EXPECT_EQ (graph->drainSource(), 0);
    for (const auto v : graph->getDisplay())
        ASSERT_EQ (v, 0.0f);

    graph->setSize (200, 60);
    const auto image = graph->createComponentSnapshot (graph->getLocalBounds());
    EXPECT_EQ (image.getWidth(), 200);

    // Choosing a wave without a source changes nothing and does not crash.
    graph->getSelector().setSelectedIndex (2);
    graph->getSelector().dispatchPendingMessages();
}

TEST_F (WaveGraph, DraggingSetsFrequencyAcrossAndAmplitudeUp)
{
    WaveGenProcessor generator;
    std::unique_ptr<juce::Component> made (generator.createWaveGraph());
    auto* graph = dynamic_cast<WaveGeneratorGraph*> (made.get());
    ASSERT_NE (graph, nullptr);
    graph->setSize (200, 100);

    const auto& source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds the event by hand with the press position equal to the current one, so the drag below
    // has to work from where the pointer is, not from the distance it has moved.
    auto event = [&] (float x, float y) {
        return juce::MouseEvent (source, { x, y }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, graph, graph, juce::Time::getCurrentTime(), { x, y }, juce::Time::getCurrentTime(), 1, false);
    };

    graph->mouseDown (event (50.0f, 25.0f));
    // The press opens the gesture before there has been a drag.
    EXPECT_TRUE (generator.getParam (WaveGenProcessor::freqIndex)->isHeldOrInGesture());
    graph->mouseDrag (event (150.0f, 120.0f));
    graph->mouseUp (event (150.0f, 120.0f));

    // 150 / 200 = 0.75 across. y 120 is below the height of 100, so the amplitude clamps to 0.
    EXPECT_NEAR (generator.getParam (WaveGenProcessor::freqIndex)->getNormalisedValue(), 0.75f, 0.01f);
    EXPECT_NEAR (generator.getParam (WaveGenProcessor::ampIndex)->getNormalisedValue(), 0.0f, 0.01f);
}

TEST_F (WaveGraph, AGraphDestroyedBeforeItsOscillatorLeavesNothingRunning)
{
    // Held by pointer so that the order can be forced: graph first, then generator, with messages
    // run after both, so that a callback left over from either would show itself.
    auto generator = std::make_unique<WaveGenProcessor>();
    {
        std::unique_ptr<juce::Component> graph (generator->createWaveGraph());
        ASSERT_NE (graph, nullptr);
    }
    pumpMessages (120); // a timer still running would call into the deleted graph
    generator.reset();
    pumpMessages (60);
}

TEST_F (FlangerEditor, LaysOutItsControlsAsDrawn)
{
    FlangerProcessor flanger;
    std::unique_ptr<juce::Component> made (flanger.createUI());
    auto* ui = dynamic_cast<FlangerUI*> (made.get());
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getWidth(), 400);
    EXPECT_EQ (ui->getHeight(), 250);
    EXPECT_EQ (ui->getTooltip(), "Flanger\nA flanger creates a subtle audio doubling effect.  We use stereo spreading and feedback to heighten the effect.");

    ASSERT_EQ (ui->sliders.size(), 6);
    // Slider i must be bound to parameter i, since getSlider is used with the processor's
    // parameter indices from here on.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (ui->getSlider (i)->getMidiParam(), flanger.getParam (i)) << i;

    using R = juce::Rectangle<int>;
    // The two halves meet the edges exactly: 20 + 175 = 195, a gap of 10, a strip of 20 up to 225,
    // and another 175 up to 400. Downwards, 25 + 205 = 230 leaves 20 for the bottom strips.
    EXPECT_EQ (ui->getSlider (FlangerProcessor::warpIndex)->getBounds(), R (20, 0, 175, 20));
    EXPECT_EQ (ui->getSlider (FlangerProcessor::mixIndex)->getBounds(), R (225, 0, 175, 20));
    EXPECT_EQ (ui->getSlider (FlangerProcessor::depthIndex)->getBounds(), R (0, 25, 20, 205));
    EXPECT_EQ (ui->graph->getBounds(), R (20, 25, 175, 205));
    EXPECT_EQ (ui->getSlider (FlangerProcessor::freqIndex)->getBounds(), R (20, 230, 175, 20));
    EXPECT_EQ (ui->getSlider (FlangerProcessor::spreadIndex)->getBounds(), R (205, 25, 20, 205));
    EXPECT_EQ (ui->goniometer->getBounds(), R (225, 25, 175, 205));
    EXPECT_EQ (ui->getSlider (FlangerProcessor::feedbackIndex)->getBounds(), R (225, 230, 175, 20));

    EXPECT_EQ (ui->graph->getSource(), &flanger.lfo.oscillator);
    // The graph's vertical axis is bound to the flanger's own "Depth" parameter, though its wave
    // comes from the inner LFO's oscillator.
    EXPECT_EQ (ui->graph->ampParam, flanger.getParam (FlangerProcessor::depthIndex));
}

TEST_F (FlangerEditor, TheGoniometerReadsTheWetSignalAndDragsFeedbackAndSpread)
{
    FlangerProcessor flanger;
    FlangerUI ui (&flanger);

    // the scope draws the wet signal it was given
    auto inkedPixels = [] (const juce::Image& image) {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ (inkedPixels (ui.goniometer->getImage()), 0);

    const std::vector<float> wet (64, 0.5f);
    flanger.scopeFifos[0].push (wet.data(), (int) wet.size());
    flanger.scopeFifos[1].push (wet.data(), (int) wet.size());
    // Calls the timer's work directly: one tick empties the FIFO and draws into the image, with no
    // paint needed in between.
    ui.goniometer->timerCallback();
    EXPECT_EQ (flanger.scopeFifos[0].getNumPending(), 0);
    EXPECT_GT (inkedPixels (ui.goniometer->getImage()), 0);

    const auto& source = juce::Desktop::getInstance().getMainMouseSource();
    auto* g = ui.goniometer.get();
    // The goniometer is 175 by 205, so this point is 43.75 / 175 = 0.25 across and 1 - 51.25 / 205
    // = 0.75 up. Across is feedback, up is spread.
    const juce::MouseEvent down (source, { 43.75f, 51.25f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, g, g, juce::Time::getCurrentTime(), { 43.75f, 51.25f }, juce::Time::getCurrentTime(), 1, false);
    g->mouseDown (down);
    g->mouseUp (down);

    EXPECT_NEAR (flanger.getParam (FlangerProcessor::feedbackIndex)->getNormalisedValue(), 0.25f, 0.01f);
    EXPECT_NEAR (flanger.getParam (FlangerProcessor::spreadIndex)->getNormalisedValue(), 0.75f, 0.01f);
}

//==============================================================================
TEST_F (WaveGraph, TheChooserShowsWhileThePointerIsOnTheGraphOrOnItself)
{
    WaveGenProcessor generator;
    WaveGeneratorGraph graph (&generator.oscillator);
    graph.setSize (200, 100);
    auto& selector = graph.getSelector();
    EXPECT_EQ (selector.getBounds(), Box (158, 2, 40, 20));
    EXPECT_FALSE (selector.isVisible());

    // Hovering needs a window, as enter and exit events depend on which component lies under the
    // pointer.
    OnDesktop shown (graph);
    PeerMouse mouse (graph);
    mouse.move ({ 50.0f, 50.0f });
    EXPECT_TRUE (selector.isVisible()) << "a hover fades it in";

    // out of the graph across the chooser: shown until the pointer has left both
    mouse.move ({ 170.0f, 10.0f });
    EXPECT_TRUE (selector.isVisible());
    mouse.move ({ 100.0f, 60.0f });
    EXPECT_TRUE (selector.isVisible());
    mouse.move ({ 190.0f, 5.0f });
    // Leaves straight from the chooser, without crossing the graph again, so the chooser's own
    // exit has to hide it as well.
    mouse.leave();
    EXPECT_FALSE (selector.isVisible());

    // a press fades it out, the release back in
    mouse.move ({ 50.0f, 50.0f });
    mouse.press ({ 50.0f, 50.0f });
    EXPECT_FALSE (selector.isVisible());
    mouse.release ({ 50.0f, 50.0f });
    EXPECT_TRUE (selector.isVisible());
    mouse.leave();
    EXPECT_FALSE (selector.isVisible());

    graph.showWaveSelector();
    EXPECT_TRUE (selector.isVisible()) << "shown at once, without the mouse";
    EXPECT_EQ (selector.getAlpha(), 1.0f);
}

TEST_F (WaveGraph, APressAndADragSetBothParametersInsideGesturesClampedToTheGraph)
{
    WaveGenProcessor generator;
    auto* freq = generator.getParam (WaveGenProcessor::freqIndex);
    auto* amp = generator.getParam (WaveGenProcessor::ampIndex);
    WaveGeneratorGraph graph (&generator.oscillator);
    // A graph built directly from an oscillator is bound by hand here; one made by createWaveGraph
    // arrives with both parameters set.
    graph.freqParam = freq;
    graph.ampParam = amp;
    graph.setSize (200, 100);

    // Records the start and end of gestures as "+name" and "-name", in the order they happen.
    GestureLog log { freq, amp };
    graph.mouseDown (mouseEvent (graph, { 0.0f, 0.0f }));
    // The top left corner is frequency 0 and amplitude 1, because amplitude grows upwards while y
    // grows downwards.
    EXPECT_NEAR (freq->getNormalisedValue(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (amp->getNormalisedValue(), 1.0f, 1.0e-4f);
    // Both gestures are open between press and release, so the whole drag is one change to the
    // host.
    EXPECT_TRUE ((bool) freq->getValueObject()->getGestureValue().getValue());
    EXPECT_TRUE ((bool) amp->getValueObject()->getGestureValue().getValue());

    // Each axis clamps by itself: (-50, 150) on a graph of 200 by 100 gives 0 and 0, and (300,
    // -20) gives 1 and 1.
    graph.mouseDrag (mouseEvent (graph, { -50.0f, 150.0f }, { 0.0f, 0.0f }));
    EXPECT_NEAR (freq->getNormalisedValue(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (amp->getNormalisedValue(), 0.0f, 1.0e-4f);
    graph.mouseDrag (mouseEvent (graph, { 300.0f, -20.0f }, { 0.0f, 0.0f }));
    EXPECT_NEAR (freq->getNormalisedValue(), 1.0f, 1.0e-4f);
    EXPECT_NEAR (amp->getNormalisedValue(), 1.0f, 1.0e-4f);

    graph.mouseUp (mouseEvent (graph, { 300.0f, -20.0f }, { 0.0f, 0.0f }));
    EXPECT_FALSE ((bool) freq->getValueObject()->getGestureValue().getValue());
    EXPECT_FALSE ((bool) amp->getValueObject()->getGestureValue().getValue());
    const auto x = freq->getName (100), y = amp->getName (100);
    juce::StringArray expected;
    // The list is compared as a whole, so a second gesture begun by one of the drags, or an end in
    // another order, would fail.
    expected.addArray ({ "+" + x, "+" + y, "-" + x, "-" + y });
    EXPECT_EQ (log.events, expected);
}

TEST_F (WaveGraph, AttachingAnOscillatorShowsItsWaveAndUnbindsTheParameters)
{
    WaveGenProcessor first, second;
    second.oscillator.setWaveType (WaveOscillator::triangle);
    WaveGeneratorGraph graph (&first.oscillator);
    graph.freqParam = first.getParam (0);
    graph.ampParam = first.getParam (1);

    // The old bindings belong to the first generator. If they were kept, a drag on the second
    // one's wave would still move the first one's parameters.
    graph.attachOscillator (&second.oscillator);
    EXPECT_EQ (graph.getSource(), &second.oscillator);
    EXPECT_EQ (graph.getSelector().getSelectedIndex(), (int) WaveOscillator::triangle);
    EXPECT_EQ (graph.freqParam, nullptr);
    EXPECT_EQ (graph.ampParam, nullptr);

    // without an oscillator a choice in the chooser goes nowhere
    graph.attachOscillator (nullptr);
    graph.getSelector().setSelectedIndex (WaveOscillator::square);
    graph.getSelector().dispatchPendingMessages();
    EXPECT_EQ (second.oscillator.getWaveType(), (int) WaveOscillator::triangle);
    // Compared with a freshly made generator, so the test does not depend on which wave is the
    // default.
    EXPECT_EQ (first.oscillator.getWaveType(), WaveGenProcessor().oscillator.getWaveType());
}

TEST_F (WaveGraph, ASizeUnderElevenPixelsLeavesTheImageAndTheChooser)
{
    WaveGenProcessor generator;
    WaveGeneratorGraph graph (&generator.oscillator);
    graph.setSize (200, 100);
    // Images compare by their shared pixel data, not by content, so the equality below means that
    // no new image was made for the small size.
    const auto image = graph.getCacheImage();

    // One side too small is enough: 10 by 100 and 200 by 10 both leave everything as it was laid
    // out at 200 by 100.
    for (const auto& size : { juce::Point<int> (10, 100), juce::Point<int> (200, 10) })
    {
        graph.setSize (size.x, size.y);
        EXPECT_TRUE (graph.getCacheImage() == image) << size.toString();
        EXPECT_EQ (graph.getSelector().getBounds(), Box (158, 2, 40, 20)) << size.toString();
    }
}

TEST_F (WaveGraph, EachPaintScrollsInOnlyTheColumnsOfTheNewValues)
{
    StyleSheet::getOrCreate();
    WaveGenProcessor generator;
    auto* freq = generator.getParam (WaveGenProcessor::freqIndex);
    auto* amp = generator.getParam (WaveGenProcessor::ampIndex);
    // Frequency and amplitude at 0 put the marker in the bottom left corner and flatten the wave
    // onto the centre row, which makes both easy to find.
    freq->setNormalisedValue (0.0f, false, 0.0);
    amp->setNormalisedValue (0.0f, false, 0.0);

    WaveGeneratorGraph graph (&generator.oscillator);
    graph.freqParam = freq;
    graph.ampParam = amp;
    graph.setSize (225, 105);
    const auto background = graph.findColour (StyleSheet::listBackgroundColourId);
    EXPECT_TRUE (regionIs (graph.getCacheImage(), { 0, 0, 225, 105 }, background)) << "a layout clears the history";

    // Paint the history red (the copy shares its pixels) to see what each paint moves.
    const auto red = juce::Colour (0xffff0000);
    auto history = graph.getCacheImage();
    {
        juce::Graphics g (history);
        g.fillAll (red);
    }

    // Ten waiting values are left for later: the history stays, the marker is drawn anyway.
    pushDisplay (generator.oscillator, 10, 0.8f);
    const auto withTen = render (graph);
    EXPECT_TRUE (regionIs (graph.getCacheImage(), { 0, 0, 225, 105 }, red));
    // The write index shows that the ten values were not taken: they stay in the FIFO and count
    // towards the next paint.
    EXPECT_EQ (graph.getWriteIndex(), 0);
    EXPECT_FALSE (coloursMatch (withTen.getPixelAt (3, 103), red, 24)) << "the marker at (0, 0) is drawn over the history";

    // 256 waiting: (int) (256 x 225 / 512) = 112 new columns at the right, 113 to 224.
    pushDisplay (generator.oscillator, 246, 0.8f);
    render (graph);
    // 10 + 246 = 256 values are taken in one go, the ones left over from the first paint included.
    EXPECT_EQ (graph.getWriteIndex(), 256);
    const auto& image = graph.getCacheImage();
    // With 112 new columns the old picture keeps 225 - 112 = 113 of them, 0 to 112. Columns 111
    // and 112, next to the join, are not checked.
    for (int x = 0; x < 111; ++x)
        ASSERT_TRUE (columnHasColour (image, x, red)) << "column " << x << " still holds the old history";
    for (int x = 113; x < 225; ++x)
        ASSERT_FALSE (columnHasColour (image, x, red)) << "column " << x << " is new";

    // With "Amp" at 0 the new line lies on the centre row.
    const auto centreRow = 105 / 2;
    // Stays two columns away from the join and from the right edge, and lets the line cover one
    // row on either side of the centre row 52.
    for (int x = 115; x < 223; ++x)
        for (int y = 0; y < 105; ++y)
        {
            if (std::abs (y - centreRow) > 1)
                ASSERT_TRUE (coloursMatch (image.getPixelAt (x, y), background, 2)) << x << ", " << y;
        }

    // The same values at "Amp" 1 draw elsewhere.
    WaveGenProcessor loud;
    loud.getParam (WaveGenProcessor::freqIndex)->setNormalisedValue (0.0f, false, 0.0);
    loud.getParam (WaveGenProcessor::ampIndex)->setNormalisedValue (1.0f, false, 0.0);
    // Two new graphs are used, as the first one has already been painted red and has taken its
    // values. Apart from "Amp" they are set up and fed alike.
    WaveGeneratorGraph loudGraph (&loud.oscillator);
    loudGraph.freqParam = loud.getParam (WaveGenProcessor::freqIndex);
    loudGraph.ampParam = loud.getParam (WaveGenProcessor::ampIndex);
    loudGraph.setSize (225, 105);
    WaveGenProcessor quiet;
    quiet.getParam (WaveGenProcessor::freqIndex)->setNormalisedValue (0.0f, false, 0.0);
    quiet.getParam (WaveGenProcessor::ampIndex)->setNormalisedValue (0.0f, false, 0.0);
    WaveGeneratorGraph quietGraph (&quiet.oscillator);
    quietGraph.freqParam = quiet.getParam (WaveGenProcessor::freqIndex);
    quietGraph.ampParam = quiet.getParam (WaveGenProcessor::ampIndex);
    quietGraph.setSize (225, 105);
    pushDisplay (loud.oscillator, 256, 0.8f);
    pushDisplay (quiet.oscillator, 256, 0.8f);
    // The area starts at x 120, inside the new columns. With "Freq" at 0 both markers sit at the
    // left edge, so a difference here comes from the wave and not from them.
    EXPECT_TRUE (rendersDiffer (render (loudGraph), render (quietGraph), { 120, 10, 100, 85 }));

    // A layout change clears the history.
    graph.setSize (226, 105);
    // One pixel more in width counts as a new layout, so the old columns are not stretched or
    // kept.
    EXPECT_TRUE (regionIs (graph.getCacheImage(), { 0, 0, 226, 105 }, background));
}

TEST_F (WaveGraph, WithoutAnOscillatorItRendersThePlainBackgroundInsideItsFrame)
{
    StyleSheet::getOrCreate();
    WaveGeneratorGraph graph (nullptr);
    graph.setSize (200, 100);
    const auto image = render (graph);
    // Looks only at the middle of the 200 by 100 graph, clear of the frame around it.
    EXPECT_TRUE (regionIs (image, { 60, 30, 80, 40 }, graph.findColour (StyleSheet::listBackgroundColourId)));
}

//==============================================================================
TEST_F (ModulationEditors, TheRegistryFramesEachEditorAtItsSizeWithASliderPerParameter)
{
    // An ASSERT in here ends only this lambda, not the test. SCOPED_TRACE adds the processor's
    // name to a failure, since the same lines serve four editors.
    const auto check = [] (InternalPlugin& processor, juce::Component* editor, int w, int h, const juce::OwnedArray<QM_Slider>& sliders) {
        SCOPED_TRACE (processor.getName().toStdString());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), w);
        EXPECT_EQ (editor->getHeight(), h);
        ASSERT_EQ (sliders.size(), processor.getNumParams());
        for (int i = 0; i < sliders.size(); ++i)
            EXPECT_EQ (sliders[i]->getMidiParam(), processor.getParam (i)) << i;
    };

    auto chorus = createInternalPlugin (ChorusProcessor::id);
    auto tremolo = createInternalPlugin (TremoloProcessor::id);
    auto vibrato = createInternalPlugin (VibratoProcessor::id);
    // The generator is built directly, while the other three come from the factory by their ids.
    WaveGenProcessor generator;

    auto c = openEditor<ChorusUI> (*chorus);
    // Asserted here although check does it too: the call below reaches through the pointer for its
    // sliders before check can look at it.
    ASSERT_NE (c.editor, nullptr);
    check (*chorus, c.editor, 250, 150, c.editor->sliders);
    auto t = openEditor<TremoloUI> (*tremolo);
    ASSERT_NE (t.editor, nullptr);
    check (*tremolo, t.editor, 250, 150, t.editor->sliders);
    auto v = openEditor<VibratoUI> (*vibrato);
    ASSERT_NE (v.editor, nullptr);
    check (*vibrato, v.editor, 250, 150, v.editor->sliders);
    auto l = openEditor<LFOUI> (generator);
    ASSERT_NE (l.editor, nullptr);
    check (generator, l.editor, 300, 200, l.editor->sliders);

    // each graph shows its own generator, bound to that generator's "Freq" and "Amp"
    auto& tremoloLfo = dynamic_cast<TremoloProcessor&> (*tremolo).lfo;
    EXPECT_EQ (t.editor->graph->getSource(), &tremoloLfo.oscillator);
    EXPECT_EQ (t.editor->graph->freqParam, tremoloLfo.getParam (WaveGenProcessor::freqIndex));
    EXPECT_EQ (t.editor->graph->ampParam, tremoloLfo.getParam (WaveGenProcessor::ampIndex));
    EXPECT_EQ (c.editor->graph->getSource(), &dynamic_cast<ChorusProcessor&> (*chorus).lfo.oscillator);
    EXPECT_EQ (v.editor->graph->getSource(), &dynamic_cast<VibratoProcessor&> (*vibrato).lfo.oscillator);
    EXPECT_EQ (l.editor->graph.getSource(), &generator.oscillator);
    EXPECT_EQ (l.editor->graph.freqParam, generator.getParam (WaveGenProcessor::freqIndex));
}

TEST_F (ModulationEditors, LayoutsAtTheDefaultSizes)
{
    ChorusProcessor chorus;
    TremoloProcessor tremolo;
    VibratoProcessor vibrato;
    WaveGenProcessor generator;
    ChorusUI c (&chorus);
    TremoloUI t (&tremolo);
    VibratoUI v (&vibrato);
    LFOUI l (&generator);

    // One expected place per part; the text only tells rows apart in a failure message.
    struct Row
    {
        const char* editor;
        juce::Component* part;
        Box bounds;
    };
    std::vector<Row> rows {
        { "chorus graph", c.graph.get(), { 0, 0, 250, 75 } },
        { "tremolo Skew", t.getSlider (TremoloProcessor::skewIndex), { 20, 0, 100, 20 } },
        { "tremolo Mix", t.getSlider (TremoloProcessor::mixIndex), { 150, 0, 100, 20 } },
        { "tremolo Depth", t.getSlider (TremoloProcessor::depthIndex), { 0, 25, 20, 105 } },
        { "tremolo graph", t.graph.get(), { 20, 25, 225, 105 } },
        { "tremolo Freq", t.getSlider (TremoloProcessor::freqIndex), { 20, 130, 225, 20 } },
        { "vibrato Skew", v.getSlider (VibratoProcessor::skewIndex), { 20, 0, 100, 20 } },
        { "vibrato Mix", v.getSlider (VibratoProcessor::mixIndex), { 150, 0, 100, 20 } },
        { "vibrato Depth", v.getSlider (VibratoProcessor::depthIndex), { 0, 25, 20, 105 } },
        { "vibrato graph", v.graph.get(), { 20, 25, 100, 105 } },
        { "vibrato Freq", v.getSlider (VibratoProcessor::freqIndex), { 20, 130, 100, 20 } },
        { "vibrato Spread", v.getSlider (VibratoProcessor::spreadIndex), { 130, 25, 20, 105 } },
        { "vibrato goniometer", v.goniometer.get(), { 150, 25, 100, 105 } },
        { "vibrato Feedback", v.getSlider (VibratoProcessor::feedbackIndex), { 150, 130, 100, 20 } },
        { "LFO graph", &l.graph, { 0, 5, 300, 100 } },
    };
    // Four columns of 62 pixels, 248 of the 250. They start at y 71 and so overlap the last four
    // rows of the graph, which ends at 75.
    for (int i = 0; i < 4; ++i)
        rows.push_back ({ "chorus slider", c.getSlider (i), { i * 62, 71, 62, 71 } });
    EXPECT_TRUE (c.getSlider (ChorusProcessor::stereoIndex)->getBounds().isEmpty()) << "\"Stereo\" has no place";
    // Seven columns over 300 pixels: i * 300 / 7 truncated, so column 3 starts at 128.57, which is
    // 128. The width is 300 / 7 = 42.86, cut to 42.
    const int lfoColumns[] = { 0, 42, 85, 128, 171, 214, 257 };
    for (int i = 0; i < 7; ++i)
        rows.push_back ({ "LFO slider", l.getSlider (i), { lfoColumns[i], 100, 42, 100 } });

    for (const auto& row : rows)
    {
        ASSERT_NE (row.part, nullptr) << row.editor;
        EXPECT_EQ (row.part->getBounds(), row.bounds) << row.editor << " " << row.part->getName();
    }

    // a width that is no multiple of seven leaves less than a column free at the right
    l.setSize (305, 200);
    // 305 / 7 = 43.57, so column 6 starts at 261.43, which is 261, and ends at 304, one pixel
    // short of the edge.
    EXPECT_EQ (l.getSlider (6)->getBounds(), Box (261, 100, 43, 100));
}

TEST_F (ModulationEditors, TextsNamesAndPictures)
{
    StyleSheet::getOrCreate();
    ChorusProcessor chorus;
    TremoloProcessor tremolo;
    VibratoProcessor vibrato;
    WaveGenProcessor generator;
    // Chosen before the LFO's editor is built, which has to show this wave from the start.
    generator.oscillator.setWaveType (WaveOscillator::risingSaw);
    ChorusUI c (&chorus);
    TremoloUI t (&tremolo);
    VibratoUI v (&vibrato);
    LFOUI l (&generator);

    EXPECT_EQ (t.getTooltip(), "Tremolo\nA Tremolo creates a subtle audio doubling effect.  We use stereo spreading and feedback to heighten the effect.");
    EXPECT_TRUE (l.graph.getSelector().isVisible());
    EXPECT_EQ (l.graph.getSelector().getSelectedIndex(), (int) WaveOscillator::risingSaw);
    EXPECT_FALSE (t.graph->getSelector().isVisible()) << "the others wait for the mouse";

    const std::vector<std::pair<juce::Component*, const juce::OwnedArray<QM_Slider>*>> editors { { &c, &c.sliders }, { &t, &t.sliders }, { &v, &v.sliders }, { &l, &l.sliders } };
    for (const auto& [editor, sliders] : editors)
        for (auto* slider : *sliders)
        {
            // Sliders without a place, such as the chorus's "Stereo", are passed over, as their
            // labels are never seen.
            if (slider->getBounds().isEmpty())
                continue;
            ASSERT_NE (slider->getNameLabel(), nullptr) << slider->getName();
            EXPECT_TRUE (slider->getNameLabel()->isVisible()) << slider->getName();
            EXPECT_EQ (slider->getNameLabel()->getNameText(), slider->getMidiParam()->getName (100));
        }
    // The parameter addressed as warpIndex is labelled "Skew".
    EXPECT_EQ (l.getSlider (WaveGenProcessor::warpIndex)->getNameLabel()->getNameText(), "Skew");

    const std::vector<std::pair<juce::Component*, juce::Component*>> graphs { { &c, c.graph.get() }, { &t, t.graph.get() }, { &v, v.graph.get() }, { &l, &l.graph } };
    for (const auto& [editor, graph] : graphs)
    {
        juce::Component holder;
        // A border of 20 pixels on all sides makes drawing outside the editor visible as ink in
        // the holder.
        holder.setSize (editor->getWidth() + 40, editor->getHeight() + 40);
        // Adding by reference does not pass ownership: the editors are locals of the test and
        // outlive the holder.
        holder.addAndMakeVisible (*editor);
        editor->setTopLeftPosition (20, 20);
        const auto image = render (holder);
        // The graph's bounds are relative to its editor, so the editor's offset of (20, 20) is
        // added to find it in the holder's image.
        EXPECT_TRUE (hasInk (image, graph->getBounds() + editor->getPosition())) << editor->getName();
        EXPECT_TRUE (inkOnlyInside (image, editor->getBounds())) << editor->getName();
        holder.removeChildComponent (editor);
    }
}

TEST_F (ModulationEditors, ControlsSetTheParametersTheyShow)
{
    TremoloProcessor tremolo;
    TremoloUI t (&tremolo);
    auto* amp = tremolo.lfo.getParam (WaveGenProcessor::ampIndex);

    // the "Depth" strip and the graph's vertical drag both move the generator's "Amp"
    auto* depth = t.getSlider (TremoloProcessor::depthIndex);
    // Starts in the middle, so that both the rise to 1 and the later fall to 0 are real changes.
    amp->setNormalisedValue (0.5f, false, 0.0);
    // y 0 is the top of the strip and gives the full value; the press alone sets it, without a
    // drag.
    depth->mouseDown (mouseEvent (*depth, { 10.0f, 0.0f }));
    depth->mouseUp (mouseEvent (*depth, { 10.0f, 0.0f }));
    EXPECT_NEAR (amp->getNormalisedValue(), 1.0f, 1.0e-4f);
    auto& graph = *t.graph;
    graph.mouseDown (mouseEvent (graph, { 100.0f, 50.0f }));
    // y 200 is far below the graph's 105 pixels and clamps to 0.
    graph.mouseDrag (mouseEvent (graph, { 100.0f, 200.0f }, { 100.0f, 50.0f }));
    graph.mouseUp (mouseEvent (graph, { 100.0f, 200.0f }, { 100.0f, 50.0f }));
    EXPECT_NEAR (amp->getNormalisedValue(), 0.0f, 1.0e-4f);

    // the vibrato's goniometer: across "Feedback", up "Spread"
    VibratoProcessor vibrato;
    VibratoUI v (&vibrato);
    auto* feedback = vibrato.getParam (VibratoProcessor::feedbackIndex);
    auto* spread = vibrato.getParam (VibratoProcessor::spreadIndex);
    auto& scope = *v.goniometer;
    // The bottom left corner is 0 on both axes. The drag then goes along the bottom and up the
    // right side, so one parameter moves at a time and a swapped pair of axes would show.
    const juce::Point<float> bottomLeft (0.0f, (float) scope.getHeight());
    scope.mouseDown (mouseEvent (scope, bottomLeft));
    EXPECT_NEAR (feedback->getNormalisedValue(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (spread->getNormalisedValue(), 0.0f, 1.0e-4f);
    scope.mouseDrag (mouseEvent (scope, { (float) scope.getWidth(), (float) scope.getHeight() }, bottomLeft));
    EXPECT_NEAR (feedback->getNormalisedValue(), 1.0f, 1.0e-4f);
    EXPECT_NEAR (spread->getNormalisedValue(), 0.0f, 1.0e-4f);
    scope.mouseDrag (mouseEvent (scope, { (float) scope.getWidth(), 0.0f }, bottomLeft));
    EXPECT_NEAR (spread->getNormalisedValue(), 1.0f, 1.0e-4f);
    scope.mouseUp (mouseEvent (scope, { (float) scope.getWidth(), 0.0f }, bottomLeft));

    // the LFO's own "Freq" column
    WaveGenProcessor generator;
    LFOUI l (&generator);
    auto* freqSlider = l.getSlider (WaveGenProcessor::freqIndex);
    // x 21 is the middle of a column 42 pixels wide, and y 0 its top.
    freqSlider->mouseDown (mouseEvent (*freqSlider, { 21.0f, 0.0f }));
    freqSlider->mouseUp (mouseEvent (*freqSlider, { 21.0f, 0.0f }));
    EXPECT_NEAR (generator.getParam (WaveGenProcessor::freqIndex)->getNormalisedValue(), 1.0f, 1.0e-4f);
}

TEST_F (ModulationEditors, TheChorusMarksTheCentreTheSweepAndTheDelay)
{
    ChorusProcessor chorus;
    ChorusUI ui (&chorus);
    const auto white = juce::Colour (0xffffffff), yellowGreen = juce::Colour (0xff9acd32), red = juce::Colour (0xffff0000);
    auto& markers = chorus.markers;
    // Renders only the top 40 rows, which belong to the graph; the sliders begin at y 71.
    const auto top = [&ui] { return render (ui, { 0, 0, 250, 40 }); };
    // Lists the columns whose pixel in row 20 has exactly the given colour, so a line blurred over
    // two columns would not be found.
    const auto columnsOf = [] (const juce::Image& image, juce::Colour colour) {
        juce::Array<int> xs;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, 20) == colour)
                xs.add (x);
        return xs;
    };

    // before the chorus has run its line has no length: only the centre, nothing divided by 0
    ASSERT_EQ (markers.lineLength.load(), 0);
    auto image = top();
    // juce::Array<int> (125) is an array holding the single value 125, not one with 125 entries.
    // 125 is the middle of the 250 pixels.
    EXPECT_EQ (columnsOf (image, white), juce::Array<int> (125));
    EXPECT_TRUE (columnsOf (image, yellowGreen).isEmpty());
    EXPECT_TRUE (columnsOf (image, red).isEmpty());

    markers.lineLength = 1000;
    markers.centreDelay = 4.0f;
    markers.modulationOffset = 0.0;
    image = top();
    EXPECT_EQ (columnsOf (image, yellowGreen), juce::Array<int> (125)) << "a zero offset sits on the centre";
    // The delay of 4 lies 20 pixels right of the centre, 5 for each unit: 125 + 4 * 5 = 145.
    EXPECT_EQ (columnsOf (image, red), juce::Array<int> (145));
    for (int y = 0; y < 40; ++y)
        ASSERT_TRUE (colourAt (image, 145, y, red));

    markers.modulationOffset = -2.0;
    // The sweep uses the same scale and keeps its sign: 125 - 2 * 5 = 115, left of the centre.
    EXPECT_EQ (columnsOf (top(), yellowGreen), juce::Array<int> (115));

    // A negative centre delay takes away all three marks, the white centre line included, which a
    // line length of 0 still shows.
    markers.centreDelay = -1.0f;
    image = top();
    EXPECT_TRUE (columnsOf (image, white).isEmpty());
    EXPECT_TRUE (columnsOf (image, yellowGreen).isEmpty());
    EXPECT_TRUE (columnsOf (image, red).isEmpty());
}
