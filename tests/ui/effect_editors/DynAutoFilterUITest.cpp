/*
 * Checks the dynamic filter's editor from its boxes and display down to the design the processor
 * holds. A choice in the family or type box, or a direct installFilter call, puts a smoothed
 * design into the processor; the tests read it back through heldDesign and compare it with the
 * filter factory's own answer. Messages are pumped between steps, because part of the editor's
 * refresh may arrive later. Other tests drag the display's handle, count allocations during audio
 * blocks, and feed the static curve functions a recording filter that notes the frequencies it is
 * asked for.
 */
#include "dsp/filters/FilterDesign.h"
#include "dsp/filters/FilterFactory.h"
#include "effects/InternalPluginFactory.h"
#include "effects/tone/dynfilter/DynFilterProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/filters/DynAutoFilterUI.h"

#include "support/AllocationCounter.h"
#include "support/AudioThreadRunner.h"
#include "support/FakePlayHead.h"
#include "support/FilterEffectTestSupport.h"
#include "support/MouseTestSupport.h"
#include "support/RecordingFilter.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace rivetta::test;

namespace
{
// Plain copies of what the tests compare, usable after the processor's callback has returned. A
// frequency or order of 0 means the design has no such parameter.
struct Held
{
    std::string family, kind;
    double frequency = 0.0, order = 0.0;
    int channels = 0;
    bool smoothed = false;
};

// Reads the processor's current design inside the withDesign callback and copies the values out,
// so no reference to the filter leaves the callback.
Held heldDesign (const DynFilterProcessor& p)
{
    Held held;
    p.withDesign ([&] (const Dsp::Filter& d) {
        held.family = d.getFamilyName();
        held.kind = d.getKindName();
        held.channels = d.getNumChannels();
        // The pointer form of dynamic_cast yields null for a design of another class, where the
        // reference form would throw.
        held.smoothed = dynamic_cast<const Dsp::SmoothedDesign*> (&d) != nullptr;
        // A negative index means the design lacks the parameter; the default of 0 then stays.
        if (const auto i = d.findParamIndex (Dsp::idFrequency); i >= 0)
            held.frequency = d.getParam (i);
        if (const auto i = d.findParamIndex (Dsp::idOrder); i >= 0)
            held.order = d.getParam (i);
    });
    return held;
}

// The chooser's design of (family, type) with one parameter set.
std::unique_ptr<Dsp::Filter> designWith (int family, int type, int paramId, double value)
{
    auto d = Dsp::createSmoothedFilter (family, type);
    d->setParamById (paramId, value);
    return d;
}
} // namespace

// Holds an unprepared processor; tests that need a rate call prepare first. Members are destroyed
// in reverse order, so the play head outlives the processor.
class DynAutoFilterUITest : public DataRootTest
{
protected:
    void prepare (double rate = 48000.0) { prepareEffect (dyn, head, rate); }

    FakePlayHead head;
    DynFilterProcessor dyn;
};

TEST_F (DynAutoFilterUITest, TheProgramsEditorLaysOutBoxesSlidersAndADisplayThatDragsFcAndBandwidth)
{
    auto made = createInternalPlugin (DynFilterProcessor::id);
    ASSERT_NE (made, nullptr);
    // Declared after the processor, the editor is destroyed before it, as JUCE requires.
    std::unique_ptr<juce::AudioProcessorEditor> editor (made->createEditor());
    auto* frame = dynamic_cast<AP_Editor*> (editor.get());
    ASSERT_NE (frame, nullptr);
    auto* ui = dynamic_cast<DynAutoFilterUI*> (frame->getContent());
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getWidth(), 400);
    EXPECT_EQ (ui->getHeight(), 200);

    using R = juce::Rectangle<int>;
    EXPECT_EQ (ui->familyBox.getBounds(), R (5, 0, 100, 20));
    EXPECT_EQ (ui->typeBox.getBounds(), R (5, 35, 100, 20));
    EXPECT_EQ (ui->display->getBounds(), R (105, 0, 290, 200));
    // The loop uses the slider count to index the processor's parameters, so a mismatch has to
    // stop the test here.
    ASSERT_EQ (ui->sliders.size(), made->getParameters().size());
    for (int i = 0; i < ui->sliders.size(); ++i)
    {
        // Sliders stand side by side, 25 apart from x 5: slider 2 starts at 5 + 25 * 2 = 55.
        EXPECT_EQ (ui->sliders[i]->getBounds(), R (5 + 25 * i, 60, 25, 140)) << i;
        EXPECT_EQ (ui->sliders[i]->getMidiParam(), made->getParam (i)) << i;
    }

    auto* fc = made->getParam (DynFilterProcessor::freqIndex);
    auto* bw = made->getParam (DynFilterProcessor::resIndex);
    ASSERT_EQ (bw->getName (100), "BW");
    ASSERT_EQ (ui->display->xParam, fc);
    ASSERT_EQ (ui->display->yParam, bw);

    auto& display = *ui->display;
    // The display is 290 by 200, so a quarter of the width gives 0.25, and y 150 gives (200 - 150)
    // / 200 = 0.25 counted from the bottom.
    display.mouseDown (mouseEvent (display, { 290.0f / 4.0f, 150.0f }));
    EXPECT_NEAR (fc->getNormalisedValue(), 0.25f, 0.01f);
    EXPECT_NEAR (bw->getNormalisedValue(), 0.25f, 0.01f);
    // This point lies beyond the right edge and above the top, so both values must stop at 1.
    display.mouseDrag (mouseEvent (display, { 500.0f, -20.0f }, { 72.0f, 150.0f }));
    EXPECT_FLOAT_EQ (fc->getNormalisedValue(), 1.0f);
    EXPECT_FLOAT_EQ (bw->getNormalisedValue(), 1.0f);
}

TEST_F (DynAutoFilterUITest, OpeningShowsTheHeldDesignAndInstallsNothing)
{
    prepare();
    dyn.setFilter (Dsp::createSmoothedFilter (5, 5));
    pumpMessages (20);

    DynAutoFilterUI ui (&dyn);
    // The long wait gives delayed work of the new editor time to run, so a late install would show
    // in the design read below.
    pumpMessages (300);

    const auto held = heldDesign (dyn);
    EXPECT_EQ (held.family, "Elliptic");
    EXPECT_EQ (held.kind, "BandStop");
    EXPECT_EQ (ui.familyBox.getText(), "Elliptic");
    // The box spells the type with a space, while the design's own kind name has none.
    EXPECT_EQ (ui.typeBox.getText(), "Band Stop");
}

TEST_F (DynAutoFilterUITest, AFamilyChoiceKeepsTheTypeWhereTheNewListHasIt)
{
    prepare();
    DynAutoFilterUI ui (&dyn);
    pumpMessages (50);
    // Item ids count from 1, since JUCE's combo box uses 0 for no selection.
    ASSERT_EQ (ui.familyBox.getSelectedId(), 1);
    ASSERT_EQ (ui.typeBox.getSelectedId(), 4); // the processor's own RBJ band pass

    // The synchronous notification calls the box's listeners before returning, so the new design
    // can be read at once.
    ui.typeBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (heldDesign (dyn).kind, "BandPass1");

    ui.familyBox.setSelectedId (2, juce::sendNotificationSync);
    pumpMessages (50);
    // The band pass chosen above doesn't carry over to this family; the choice falls to the low
    // pass, and the held design must agree with the box.
    EXPECT_EQ (ui.typeBox.getText(), "Low Pass");
    EXPECT_EQ (heldDesign (dyn).family, "Butterworth");
    EXPECT_EQ (heldDesign (dyn).kind, "LowPass");

    // Here the type does survive: the band stop chosen in family 2 is still chosen after the
    // return to family 1.
    ui.typeBox.setSelectedId (5, juce::sendNotificationSync);
    ui.familyBox.setSelectedId (1, juce::sendNotificationSync);
    pumpMessages (50);
    EXPECT_EQ (ui.typeBox.getText(), "Band Stop");
    EXPECT_EQ (heldDesign (dyn).family, "RBJ");
    EXPECT_EQ (heldDesign (dyn).kind, "BandStop");
}

TEST_F (DynAutoFilterUITest, EveryPairInstallsItsSmoothedDesignKeepingSharedValues)
{
    prepare();
    DynAutoFilterUI ui (&dyn);

    // a pair without a design keeps the filter
    EXPECT_FALSE (ui.installFilter (5, 6));
    // The processor's starting band pass is still held, which shows that the refused pair replaced
    // nothing.
    EXPECT_EQ (heldDesign (dyn).kind, "BandPass2");

    for (int family = 1; family <= 8; ++family)
    {
        for (int type = 1; type <= 9; ++type)
        {
            Dsp::DesignSpec spec;
            // The factory's finder is the reference: it tells whether the pair has a design and
            // fills spec, which is read only when it does.
            const auto makes = Dsp::findFilterDesign (family, type, spec);
            EXPECT_EQ (ui.installFilter (family, type), makes) << family << " " << type;
            if (! makes)
                continue;

            const auto held = heldDesign (dyn);
            EXPECT_EQ (held.family, Dsp::getFamilyName (spec.family)) << family << " " << type;
            EXPECT_EQ (held.kind, Dsp::getKindName (spec.kind)) << family << " " << type;
            EXPECT_TRUE (held.smoothed);
            EXPECT_EQ (held.channels, 2);
        }
    }

    ASSERT_TRUE (ui.installFilter (6, 6)); // made, though not offered
    EXPECT_EQ (heldDesign (dyn).family, "Bessel");
    EXPECT_EQ (heldDesign (dyn).kind, "LowShelf");

    // The cutoff must travel from one low pass to the other, while the order, which the test never
    // sets, comes out as 2.
    dyn.setFilter (designWith (1, 1, Dsp::idFrequency, 1000.0));
    ASSERT_TRUE (ui.installFilter (2, 1));
    EXPECT_NEAR (heldDesign (dyn).frequency, 1000.0, 1.0e-6);
    EXPECT_EQ (heldDesign (dyn).order, 2.0);

    // a shared value outside the new range is brought inside it
    dyn.setFilter (designWith (2, 1, Dsp::idOrder, 40.0));
    ASSERT_TRUE (ui.installFilter (6, 1));
    // The order of 40 exceeds what the new design takes, so it arrives as 25 and the install still
    // succeeds.
    EXPECT_EQ (heldDesign (dyn).order, 25.0);
}

TEST_F (DynAutoFilterUITest, ChoosingDesignsWhileTheAudioThreadFiltersAllocatesNothingThere)
{
    prepare (44100.0);
    DynAutoFilterUI ui (&dyn);
    AudioThreadRunner audio;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    long allocations = 0;

    const std::function<void()> block = [&] {
        // The count opens inside the block and is read right after processBlock, so it covers the
        // buffer fill and the filtering, but not the box changes made between blocks.
        AllocationCounter::ScopedCount count;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.25f * (float) std::sin (0.05 * i));
        dyn.processBlock (buffer, midi);
        allocations += count.count();
    };

    // One block runs before the counter is cleared, so allocations of the first pass don't count
    // against the design changes.
    audio.run (block);
    allocations = 0;

    const std::pair<int, int> choices[] = { { 2, 1 }, { 3, 5 }, { 5, 4 }, { 6, 2 }, { 7, 1 }, { 8, 1 }, { 8, 2 }, { 1, 9 }, { 4, 8 } };
    for (const auto& [family, type] : choices)
    {
        // Family goes first, because choosing it can change the selected type, as the test on
        // family choices shows; the type must then be picked from the new list.
        ui.familyBox.setSelectedId (family, juce::sendNotificationSync);
        ui.typeBox.setSelectedId (type, juce::sendNotificationSync);
        // One block runs straight after the choice and another once messages have been handled, so
        // both moments of the change are covered.
        audio.run (block);
        pumpMessages (10);
        audio.run (block);
    }

    // These names belong to the last pair in the list, family 4 and type 8.
    EXPECT_EQ (heldDesign (dyn).family, "ChebyshevII");
    EXPECT_EQ (heldDesign (dyn).kind, "BandShelf");
    EXPECT_EQ (allocations, 0);
}

TEST_F (DynAutoFilterUITest, TheHandleTakesTheLastCutoffAndTheLastGainBandwidthOrQ)
{
    prepare();
    DynAutoFilterUI ui (&dyn);

    ui.installFilter (1, 6); // RBJ low shelf: gain and slope
    pumpMessages (20);
    EXPECT_EQ (ui.display->xParam, dyn.getParam (DynFilterProcessor::freqIndex));
    EXPECT_EQ (ui.display->yParam, dyn.getParam (DynFilterProcessor::gainIndex));

    ui.installFilter (1, 1); // RBJ low pass: Q
    pumpMessages (20);
    EXPECT_EQ (dyn.getParam (DynFilterProcessor::resIndex)->getName (100), "Q");
    EXPECT_EQ (ui.display->yParam, dyn.getParam (DynFilterProcessor::resIndex));
    // The slider's name follows the parameter's, which changes with the design: the first test
    // finds "BW" under the same index for the band pass.
    EXPECT_EQ (ui.sliders[DynFilterProcessor::resIndex]->getName(), "Q");
}

TEST_F (DynAutoFilterUITest, TheDisplayAsksForFrequenciesOverThePreparedRateBelowHalfOfIt)
{
    RecordingFilter flat (1.0);
    const auto points = DynFilterDisplay::computeResponsePoints (&flat, 48000.0, 298);
    // A width of 298 less 8 pixels of margin leaves 290 columns. Column i asks for 10^(3i / 290 +
    // 1) Hz divided by the rate, so column 0 asks for 10 Hz and column 145 for about 316 Hz, or
    // 0.0066 at 48000. The extra point is the closing one at the origin.
    ASSERT_EQ (flat.asked.size(), 290u);
    ASSERT_EQ (points.size(), 291u);
    for (size_t i = 0; i < 290; ++i)
        EXPECT_NEAR (flat.asked[i] / (std::pow (10.0, 3.0 * (double) i / 290.0 + 1.0) / 48000.0), 1.0, 1.0e-6) << i;
    EXPECT_EQ (points.back(), juce::Point<float> (0.0f, 0.0f));

    // Half of 8000 is 4000 Hz, which the sweep passes at column 252 (about 4045 Hz), so fewer than
    // 290 questions may be asked.
    RecordingFilter low (1.0);
    DynFilterDisplay::computeResponsePoints (&low, 8000.0, 298);
    ASSERT_FALSE (low.asked.empty());
    EXPECT_LT (low.asked.size(), 290u);
    for (const auto asked : low.asked)
        EXPECT_LT (asked, 0.5);

    RecordingFilter any (1.0);
    EXPECT_TRUE (DynFilterDisplay::computeResponsePoints (&any, 0.0, 298).empty()); // no rate, no curve
    EXPECT_TRUE (any.asked.empty());
    RecordingFilter broken (std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE (DynFilterDisplay::computeResponsePoints (&broken, 48000.0, 298).empty());
    // A width of 8 leaves no columns after the margins, so the closing point stands alone.
    EXPECT_TRUE (DynFilterDisplay::computeResponsePoints (&flat, 48000.0, 8).size() == 1u);

    // the transform puts magnitude 0 on the bottom margin and collapses on a display under 9 pixels
    EXPECT_EQ (juce::Point<float> (1.0f, 0.0f).transformedBy (DynFilterDisplay::getDisplayTransform (298, 200, 1.0f)), juce::Point<float> (294.0f, 196.0f));
    // Margins are 4 pixels on each side: full magnitude lands at y 4 and the right end at 298 - 4
    // = 294. At 8 by 8 nothing remains between them, so the point falls on (4, 4).
    EXPECT_EQ (juce::Point<float> (1.0f, 1.0f).transformedBy (DynFilterDisplay::getDisplayTransform (298, 200, 1.0f)), juce::Point<float> (294.0f, 4.0f));
    EXPECT_EQ (juce::Point<float> (1.0f, 1.0f).transformedBy (DynFilterDisplay::getDisplayTransform (8, 8, 1.0f)), juce::Point<float> (4.0f, 4.0f));
}

TEST_F (DynAutoFilterUITest, TheDisplayDrawsItsCurveInGoldenrod)
{
    prepare();
    DynAutoFilterUI ui (&dyn);
    ui.installFilter (1, 1);
    auto& display = *ui.display;
    // Calling the timer's callback by hand builds the curve without waiting for the timer.
    display.timerCallback();
    EXPECT_FALSE (display.getResponsePath().isEmpty());
    EXPECT_GT (display.getVerticalScale(), 0.0f);

    const auto image = render (display);
    int golden = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (coloursMatch (image.getPixelAt (x, y), juce::Colour (0xFFDAA520), 8))
                ++golden;
    EXPECT_GT (golden, 10);
    // An EXPECT doesn't end the test, so a failed count still gets here and leaves its picture for
    // inspection.
    if (golden <= 10)
        saveRender (image, "display");
}
