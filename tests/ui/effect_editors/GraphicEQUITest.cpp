/*
 * Checks the graphic equaliser's editor against a live GraphicEQProcessor: where its bars lie,
 * which band a press or drag reaches, what a bar draws, and how the editor sits inside Picante's.
 * makeEditor supplies the editor; the tests drive it with mouse events or parameter writes and
 * read the outcome back through band or from rendered images. The processor is a fixture member,
 * so it outlives the editors, which are locals of the tests.
 */
#include "effects/tone/graphiceq/GraphicEQProcessor.h"
#include "effects/tone/picante/PicanteProcessor.h"
#include "ui/effect_editors/fft/FFTGraphView.h"
#include "ui/effect_editors/graphiceq/GraphicEQUI.h"
#include "ui/effect_editors/picante/PicanteProcessorUI.h"

#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
// Counts the change gestures a processor reports to its host.
struct GestureCounter : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
    int begun = 0, ended = 0;
};

class GraphicEQUITest : public DataRootTest
{
protected:
    // createUI hands over a plain Component that the caller owns. ui gives it up only once the
    // cast has worked, so a component of another type is deleted here and the test gets null to
    // assert on.
    std::unique_ptr<GraphicEQUI> makeEditor()
    {
        std::unique_ptr<juce::Component> ui (eq.createUI());
        auto* editor = dynamic_cast<GraphicEQUI*> (ui.get());
        if (editor != nullptr)
            ui.release();
        return std::unique_ptr<GraphicEQUI> (editor);
    }

    // Bands count from 0; firstBandIndex steps over the parameters that come before them.
    float band (int k) const { return eq.getParam (GraphicEQProcessor::firstBandIndex + k)->getNormalisedValue(); }

    GraphicEQProcessor eq;
};
} // namespace

TEST_F (GraphicEQUITest, ThirtyOneBarsSpanTheEditorOverTheSpectrumAndTheFirstTwoSlidersStayHidden)
{
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 450, 150));
    ASSERT_EQ (editor->sliders.size(), GraphicEQProcessor::numParams);

    ASSERT_NE (editor->analyser, nullptr);
    EXPECT_EQ (editor->analyser->getBounds(), juce::Rectangle<int> (4, 4, 442, 142));
    EXPECT_EQ (editor->analyser->trailDecay, 0.0f);
    // drawn over the bars
    EXPECT_EQ (editor->getIndexOfChildComponent (editor->analyser.get()), editor->getNumChildComponents() - 1);

    for (int i = 0; i < editor->sliders.size(); ++i)
        EXPECT_EQ (editor->sliders[i]->getMidiParam(), eq.getParam (i)) << i;

    EXPECT_TRUE (editor->sliders[0]->getBounds().isEmpty());
    EXPECT_TRUE (editor->sliders[1]->getBounds().isEmpty());

    // The pitch is 442 / 31, about 14.26 pixels, and each start is truncated: bar 1 begins at
    // 18.26, so 18, and bar 30 at 431.74, so 431. The width stays 14, which leaves a free pixel
    // after some bars.
    for (int k = 0; k < GraphicEQProcessor::numBands; ++k)
        EXPECT_EQ (editor->sliders[k + 2]->getBounds(), juce::Rectangle<int> ((int) (4 + k * 442.0 / 31.0), 4, 14, 142)) << k;

    EXPECT_EQ (editor->sliders[2]->getX(), 4);
    EXPECT_EQ (editor->sliders[3]->getX(), 18);
    EXPECT_EQ (editor->sliders[32]->getX(), 431);
}

TEST_F (GraphicEQUITest, APressOrDragSetsTheBandUnderThePointerWithoutAGesture)
{
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    GestureCounter gestures;
    // The counter is a local while eq belongs to the fixture, so it has to be removed again before
    // the test ends.
    eq.addListener (&gestures);

    editor->mouseDown (mouseEvent (*editor, { 4.0f, 30.0f }));
    // The value is measured over the editor's whole height, not the bar's: y 30 of 150 gives 0.8,
    // although the bars run from 4 to 146.
    EXPECT_NEAR (band (0), 1.0f - 30.0f / 150.0f, 0.01f);

    editor->mouseDown (mouseEvent (*editor, { 445.0f, 120.0f }));
    EXPECT_NEAR (band (30), 1.0f - 120.0f / 150.0f, 0.01f);

    // at a bar's top edge the band goes close to 1
    editor->mouseDown (mouseEvent (*editor, { 100.0f, 1.0f }));
    // (100 - 4) / 442 * 31 = 6.73, so x 100 falls in band 6.
    const auto under100 = (int) ((100.0f - 4.0f) / 442.0f * 31.0f);
    EXPECT_GT (band (under100), 0.98f);

    // below the bottom clamps to 0; left of the first bar is band 0, right of the last the last band
    editor->mouseDrag (mouseEvent (*editor, { 200.0f, 400.0f }, { 100.0f, 1.0f }));
    EXPECT_EQ (band ((int) ((200.0f - 4.0f) / 442.0f * 31.0f)), 0.0f);
    editor->mouseDrag (mouseEvent (*editor, { -50.0f, 75.0f }, { 100.0f, 1.0f }));
    EXPECT_NEAR (band (0), 0.5f, 0.01f);
    editor->mouseDrag (mouseEvent (*editor, { 600.0f, -20.0f }, { 100.0f, 1.0f }));
    EXPECT_EQ (band (30), 1.0f);

    // a press over the spectrum sets the band below it, in the editor's coordinates
    auto& spectrum = *editor->analyser;
    // The spectrum starts at (4, 4), so its point (96, 56) is (100, 60) in the editor: band 6
    // again, now at 1 - 60 / 150 = 0.6.
    editor->mouseDown (mouseEvent (spectrum, { 96.0f, 56.0f }));
    EXPECT_NEAR (band (under100), 1.0f - 60.0f / 150.0f, 0.01f);

    EXPECT_EQ (gestures.begun, 0);
    EXPECT_EQ (gestures.ended, 0);
    eq.removeListener (&gestures);
}

TEST_F (GraphicEQUITest, PressesOverTheBarsAndTheSpectrumReachTheEditorThroughTheWindow)
{
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    // With a real window the hit test between spectrum, bar and editor decides who gets a press;
    // calling mouseDown on the editor, as above, would skip that.
    OnDesktop window (*editor);
    PeerMouse mouse (*editor);

    // the spectrum lets the press through to the bar below, which leaves it to the editor
    mouse.move ({ 300.0f, 40.0f });
    mouse.press ({ 300.0f, 40.0f });
    mouse.release ({ 300.0f, 40.0f });
    EXPECT_NEAR (band ((int) ((300.0f - 4.0f) / 442.0f * 31.0f)), 1.0f - 40.0f / 150.0f, 0.01f);

    // a stroke sweeps across the bands it passes
    mouse.press ({ 20.0f, 140.0f });
    mouse.drag ({ 60.0f, 140.0f });
    mouse.release ({ 60.0f, 140.0f });
    // x 20 works out at 1.12, band 1, and x 60 at 3.93, band 3. Both end at 1 - 140 / 150 = 0.07.
    EXPECT_NEAR (band (1), 1.0f - 140.0f / 150.0f, 0.01f);
    EXPECT_NEAR (band (3), 1.0f - 140.0f / 150.0f, 0.01f);
}

TEST_F (GraphicEQUITest, WithFewerThanThreeSlidersNothingIsLaidOutOrPressed)
{
    for (const int n : { 0, 1, 2 })
    {
        // Layout works without an editor. Two sliders never get a bar, so up to two leave no band,
        // and bandAt says so with -1.
        const GraphicEQUI::Layout layout { 450, 150, n };
        EXPECT_EQ (layout.numBands(), 0) << n;
        EXPECT_TRUE (layout.bandBounds (0).isEmpty()) << n;
        EXPECT_EQ (layout.bandAt (4.0f), -1) << n;
        EXPECT_EQ (layout.bandAt (445.0f), -1) << n;
    }

    // The third slider makes the single band, which takes all 442 pixels; positions far outside
    // still clamp to it.
    const GraphicEQUI::Layout three { 450, 150, 3 };
    EXPECT_EQ (three.bandBounds (0), juce::Rectangle<int> (4, 4, 442, 142));
    EXPECT_EQ (three.bandAt (-100.0f), 0);
    EXPECT_EQ (three.bandAt (1000.0f), 0);
    EXPECT_EQ (three.valueAt (200.0f), 0.0f);
    EXPECT_EQ (three.valueAt (-5.0f), 1.0f);
}

TEST_F (GraphicEQUITest, ABandsBarShowsItsValueWhileTheBarsAreWideEnough)
{
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    // Band 5 starts at 4 + 5 * 14.26 = 75.29, so 75. Band 20 is the control: its bar must not
    // change when band 5 does.
    const juce::Rectangle<int> band5 (75, 4, 14, 142), band20 ((int) (4 + 20 * 442.0 / 31.0), 4, 14, 142);

    const auto before = render (*editor);
    eq.getParam (GraphicEQProcessor::firstBandIndex + 5)->setNormalisedValue (1.0f, true, 0.0);
    const auto after = render (*editor);
    EXPECT_TRUE (rendersDiffer (before, after, band5));
    EXPECT_TRUE (rendersEqual (before, after, band20));

    // at 310 pixels the bars are under 10 wide and draw nothing; the panel still does
    editor->setSize (310, 150);
    // (310 - 8) / 31 = 9.74 pixels a bar, just under the limit of 10.
    const auto narrowBefore = render (*editor);
    eq.getParam (GraphicEQProcessor::firstBandIndex + 5)->setNormalisedValue (0.0f, true, 0.0);
    eq.getParam (GraphicEQProcessor::firstBandIndex + 20)->setNormalisedValue (1.0f, true, 0.0);
    const auto narrowAfter = render (*editor);
    EXPECT_TRUE (rendersEqual (narrowBefore, narrowAfter, narrowAfter.getBounds()));
    EXPECT_TRUE (hasInk (narrowAfter, { 0, 0, 310, 150 }));
}

TEST_F (GraphicEQUITest, PicantesEditorEmbedsTheGraphicEqualiser)
{
    PicanteProcessor picante;
    std::unique_ptr<juce::Component> ui (picante.createUI());
    auto* editor = dynamic_cast<PicanteProcessorUI*> (ui.get());
    ASSERT_NE (editor, nullptr);
    auto* embedded = dynamic_cast<GraphicEQUI*> (editor->equaliserEditor.get());
    ASSERT_NE (embedded, nullptr);
    // The embedded editor has to work on Picante's own equaliser; with a separate processor its
    // bars would move nothing in Picante.
    EXPECT_EQ (embedded->processor, &picante.equaliser);
}
