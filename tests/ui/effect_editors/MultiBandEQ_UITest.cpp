/*
 * Checks the four-band equaliser editor against a live processor: its layout, the static function
 * that turns magnitudes into a response path, and a slider drag that must reach the picture. The
 * fixture owns the processor, and each test that needs an editor makes one from it. The drag test
 * depends on order: prepare, create the editor, run blocks, render, drag, run blocks again, render
 * again.
 */
#include "effects/tone/multibandeq/MultiBandEQProcessor.h"
#include "ui/effect_editors/fft/FFTGraphView.h"
#include "ui/effect_editors/multibandeq/MultiBandEQ_UI.h"

#include "support/FilterEffectTestSupport.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
class MultiBandEQ_UITest : public DataRootTest
{
protected:
    // The component from createUI stays owned by ui until the cast succeeds, and only then passes
    // to the typed pointer. If the cast fails, ui deletes the component and the caller gets null,
    // hence the ASSERT_NE after each call. The editor is a local of the test, so it is destroyed
    // before the processor in the fixture.
    std::unique_ptr<MultiBandEQ_UI> makeEditor()
    {
        std::unique_ptr<juce::Component> ui (eq.createUI());
        auto* editor = dynamic_cast<MultiBandEQ_UI*> (ui.get());
        if (editor != nullptr)
            ui.release();
        return std::unique_ptr<MultiBandEQ_UI> (editor);
    }

    // Runs whole blocks only, so the time is rounded up: 0.02 s is 960 samples, which takes two
    // blocks of 512.
    void processFor (double seconds)
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int done = 0; done < (int) (seconds * 48000.0); done += block.getNumSamples())
        {
            // The phase uses done + i, so the sine continues across block edges without a jump.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (ch, i, 0.1f * std::sin ((float) (done + i) * 0.05f));
            eq.processBlock (block, midi);
        }
    }

    MultiBandEQProcessor eq;
};
} // namespace

TEST_F (MultiBandEQ_UITest, TheSpectrumTakesTheTopAndTheFourBandsShareTheBottomAtAnySize)
{
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Three Band EQ");
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 450, 150));
    EXPECT_TRUE (editor->isFocusContainer());
    ASSERT_NE (editor->analyser, nullptr);
    EXPECT_EQ (editor->analyser->getBounds(), juce::Rectangle<int> (0, 0, 450, 90));

    // Holds references, so the second loop reads the bounds as they are after the resize.
    struct Band
    {
        QM_Slider& slider;
        const char* name;
        int param, x;
    };
    // A quarter of 450 is 112.5. The expected starts are therefore 0, 112, 225 and 338, while each
    // width is 112.
    const Band bands[] = { { editor->lowSlider, "Low", 1, 0 }, { editor->midSlider, "Mid", 2, 112 }, { editor->midHiSlider, "Mid Hi", 3, 225 }, { editor->hiSlider, "Hi", 4, 338 } };
    for (const auto& b : bands)
    {
        EXPECT_EQ (b.slider.getMidiParam(), eq.getParam (b.param)) << b.name;
        EXPECT_EQ (b.slider.getMidiParam()->getName (10), b.name);
        EXPECT_EQ (b.slider.getBounds(), juce::Rectangle<int> (b.x, 90, 112, 60)) << b.name;
        EXPECT_TRUE (b.slider.isVisible());
    }

    // as the overdrive embeds it: the proportions hold
    editor->setSize (140, 203);
    // The spectrum keeps 60% of the height: 203 * 0.6 = 121.8, rounded to 122, which leaves 81 for
    // the sliders.
    EXPECT_EQ (editor->analyser->getBounds(), juce::Rectangle<int> (0, 0, 140, 122));
    for (const auto& b : bands)
        EXPECT_EQ (b.slider.getBounds().getWidth() * 1000 + b.slider.getBounds().getHeight(), 35 * 1000 + 81) << b.name;
}

TEST_F (MultiBandEQ_UITest, TheResponseCurveMapsUnityToTheTopAndSilenceToHalfTheHeight)
{
    std::vector<float> flat (64, 1.0f), silent (64, 0.0f);
    // A flat curve has no height, and the left, right and top margins are 10 pixels each.
    const auto unity = MultiBandEQ_UI::makeResponsePath (flat.data(), 64, 450, 150).getBounds();
    EXPECT_FLOAT_EQ (unity.getY(), 10.0f);
    EXPECT_FLOAT_EQ (unity.getHeight(), 0.0f);
    EXPECT_FLOAT_EQ (unity.getX(), 10.0f);
    EXPECT_FLOAT_EQ (unity.getRight(), 440.0f);

    const auto none = MultiBandEQ_UI::makeResponsePath (silent.data(), 64, 450, 150).getBounds();
    // Silence lies at 150 / 2 = 75, so the span from unity down to zero is 65 pixels.
    EXPECT_FLOAT_EQ (none.getY(), 75.0f);

    // a boost beyond 1 widens the range: the peak goes to the top, unity lies lower
    auto boosted = flat;
    boosted[20] = 2.0f;
    const auto path = MultiBandEQ_UI::makeResponsePath (boosted.data(), 64, 450, 150);
    EXPECT_FLOAT_EQ (path.getBounds().getY(), 10.0f);
    // With a peak of 2 the 65 pixels cover 0 to 2, so unity drops to 10 + 32.5 = 42.5, the lowest
    // point of this path.
    EXPECT_NEAR (path.getBounds().getBottom(), 10.0f + 65.0f / 2.0f, 0.01f);

    // nothing to draw from a broken or missing curve
    auto broken = flat;
    broken[3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (MultiBandEQ_UI::makeResponsePath (broken.data(), 64, 450, 150).isEmpty());
    EXPECT_TRUE (MultiBandEQ_UI::makeResponsePath (nullptr, 64, 450, 150).isEmpty());
    // One point makes no line, so the result is empty even though the value is valid.
    EXPECT_TRUE (MultiBandEQ_UI::makeResponsePath (flat.data(), 1, 450, 150).isEmpty());
}

TEST_F (MultiBandEQ_UITest, DraggingLowToItsTopMovesTheCurveOnceBlocksRan)
{
    FakePlayHead head;
    prepareEffect (eq, head, 48000.0);
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    processFor (0.02);
    // the curve alone: the spectrum moves with the signal
    editor->analyser->setVisible (false);
    // Covers the curve area only; the slider that moved lies below y = 90 and can't satisfy the
    // comparison.
    const juce::Rectangle<int> view (0, 0, 450, 90);
    const auto before = render (*editor);

    auto& low = editor->lowSlider;
    low.mouseDown (mouseEvent (low, { 56.0f, 30.0f }));
    // Starts at the centre of the 112 x 60 slider and goes 2000 pixels both right and up, far past
    // its travel, so the value must stop at its upper limit of 6.
    low.mouseDrag (mouseEvent (low, { 56.0f + 2000.0f, 30.0f - 2000.0f }, { 56.0f, 30.0f }));
    low.mouseUp (mouseEvent (low, { 56.0f + 2000.0f, 30.0f - 2000.0f }, { 56.0f, 30.0f }));
    EXPECT_NEAR (eq.getParam (MultiBandEQProcessor::lowIndex)->getValueInUnits(), 6.0f, 0.01f);

    // The new value must pass through processed blocks before the second render is taken.
    processFor (0.02);
    const auto after = render (*editor);
    EXPECT_TRUE (rendersDiffer (before, after, view));
    eq.releaseResources();
}
