/*
 * Checks the overdrive editor and its scope: where the controls, equaliser panel and curve graph
 * sit, which titles are painted, and how the scope turns signal into a level, a trace and a
 * drifting trail. Editor tests go through the processor's createUI, while scope tests build the
 * scope directly with a fixed seed, so that its random walk repeats. The scopes in a test share
 * the fixture's processor, so whatever is pushed into it is there for each of them, and a quiet
 * render has to come first.
 */
#include "effects/tone/overdrive/OverdriveProcessor.h"
#include "ui/effect_editors/multibandeq/MultiBandEQ_UI.h"
#include "ui/effect_editors/overdrive/AmpOscScope.h"
#include "ui/effect_editors/overdrive/OverdriveUI.h"

#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

#include <cmath>

using namespace rivetta::test;

namespace
{
class OverdriveUITest : public DataRootTest
{
protected:
    // Ownership moves to the typed pointer only when the cast succeeds; otherwise ui deletes the
    // component and the result is null.
    std::unique_ptr<OverdriveUI> makeEditor()
    {
        std::unique_ptr<juce::Component> ui (overdrive.createUI());
        auto* editor = dynamic_cast<OverdriveUI*> (ui.get());
        if (editor != nullptr)
            ui.release();
        return std::unique_ptr<OverdriveUI> (editor);
    }

    OverdriveProcessor overdrive;
};
} // namespace

TEST_F (OverdriveUITest, ThreeSectionsAreLaidOutAcrossTheEditor)
{
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 700, 220));
    // Fatal on a mismatch, because the loop below uses the same index for sliders and parameters.
    ASSERT_EQ (editor->sliders.size(), OverdriveProcessor::numParams);

    for (int i = 0; i < editor->sliders.size(); ++i)
    {
        EXPECT_EQ (editor->sliders[i]->getMidiParam(), overdrive.getParam (i)) << i;
        // Only sliders 3 to 7 are forced to be knobs; these are the five in the row under the
        // scope.
        EXPECT_EQ (editor->sliders[i]->forceKnob, i >= 3 && i <= 7) << i;
    }

    struct Case
    {
        int slider;
        juce::Rectangle<int> bounds;
    };
    // The tall sliders and the one at y = 200 frame the curve graph: it starts at (472, 12) and is
    // 188 square, so its lower edge is 12 + 188 = 200, where slider 13 begins with the same x and
    // width. Sliders with empty bounds exist and keep their parameter, but take no room.
    const Case cases[] = {
        { 2, { 0, 0, 20, 220 } },
        { 3, { 24, 136, 53, 84 } },
        { 4, { 88, 136, 53, 84 } },
        { 5, { 142, 136, 53, 84 } },
        { 6, { 196, 136, 53, 84 } },
        { 7, { 250, 136, 53, 84 } },
        { 12, { 455, 12, 15, 188 } },
        { 13, { 472, 200, 188, 15 } },
        { 14, { 665, 12, 15, 188 } },
        { 1, { 682, 12, 15, 188 } },
        { 0, {} },
        { 8, {} },
        { 9, {} },
        { 10, {} },
        { 11, {} },
    };
    // an unplaced slider has no area
    for (const auto& c : cases)
        if (c.bounds.isEmpty())
            EXPECT_TRUE (editor->getSlider (c.slider)->getBounds().isEmpty()) << c.slider;
        else
            EXPECT_EQ (editor->getSlider (c.slider)->getBounds(), c.bounds) << c.slider;

    EXPECT_EQ (editor->scope.getBounds(), juce::Rectangle<int> (24, 12, 280, 120));
    EXPECT_EQ (editor->scope.overdrive, &overdrive);

    auto* panel = dynamic_cast<MultiBandEQ_UI*> (editor->equaliserPanel.get());
    ASSERT_NE (panel, nullptr);
    // The panel edits the equaliser inside this overdrive, not a separate processor, so its
    // changes apply to the sound of this effect.
    EXPECT_EQ (panel->processor, &overdrive.multiBandEq);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (308, 12, 140, 203));

    ASSERT_NE (editor->curveGraph, nullptr);
    EXPECT_EQ (editor->curveGraph->getBounds(), juce::Rectangle<int> (472, 12, 188, 188));
}

TEST_F (OverdriveUITest, EachSectionCarriesItsTitleAboveIt)
{
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    const auto image = render (*editor);
    // Each strip is 10 pixels high and ends at y = 12, where its section begins, so ink from the
    // section itself can't count as a title.
    for (const auto& area : { juce::Rectangle<int> (24, 2, 280, 10), juce::Rectangle<int> (308, 2, 140, 10), juce::Rectangle<int> (472, 2, 188, 10) })
        EXPECT_TRUE (hasInk (image, area)) << area.toString();

    // between the titles nothing is drawn
    EXPECT_TRUE (regionIs (image, { 449, 0, 22, 10 }, juce::Colour(), 0));
}

//==============================================================================
TEST_F (OverdriveUITest, ASilentScopeShowsAFlatLineAcrossItsMiddle)
{
    AmpOscScope scope (&overdrive, 1234);
    scope.setSize (280, 120);
    EXPECT_EQ (scope.getTimerInterval(), AmpOscScope::timerIntervalMs);
    EXPECT_TRUE (scope.isOpaque());

    const auto image = render (scope);
    EXPECT_EQ (scope.level, 0.0f);

    // the line lies at mid-height, drawn across the whole width
    int lit = 0;
    // Compares two pixels of the same column, one on the middle line and one 35 pixels below it.
    // The columns 30, 40 ... 240 make 22 samples, and all of them must differ by more than the
    // tolerance of 8.
    for (int x = 30; x < 250; x += 10)
        if (! coloursMatch (image.getPixelAt (x, 60), image.getPixelAt (x, 95), 8))
            ++lit;
    EXPECT_EQ (lit, 22) << saveRender (image, "silent-scope").getFullPathName();
}

TEST_F (OverdriveUITest, TheLevelIsTheLargestValueHeldToZeroToTwo)
{
    juce::Array<float> values;
    values.insertMultiple (0, -0.5f, AmpOscScope::displaySize);
    // The signed maximum counts, not the magnitude: a buffer full of -0.5 gives 0, not 0.5.
    EXPECT_EQ (AmpOscScope::levelOf (values), 0.0f);
    values.set (10, 0.75f);
    EXPECT_EQ (AmpOscScope::levelOf (values), 0.75f);
    values.set (11, 3.0f);
    // The largest value is now 3, which is cut to the upper limit of 2.
    EXPECT_EQ (AmpOscScope::levelOf (values), 2.0f);
}

TEST_F (OverdriveUITest, TheScopeDrawsWhatTheOverdriveSendsAndKeepsItsTrailWhenTiny)
{
    // Both scopes use seed 7, so a difference between the renders comes from the signal and not
    // from different random walks.
    AmpOscScope silent (&overdrive, 7), loud (&overdrive, 7);
    silent.setSize (280, 120);
    loud.setSize (280, 120);
    EXPECT_EQ (loud.getTrailImage().getBounds(), juce::Rectangle<int> (0, 0, 280, 120));
    // Must be rendered before the push, since both scopes read the same overdrive.
    const auto quiet = render (silent);

    std::vector<float> sine (200);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.9f * std::sin ((float) i * 0.2f);
    overdrive.scope.push (sine.data(), (int) sine.size());
    const auto drawn = render (loud);
    // The sine covers about six cycles in steps of 0.2 rad, so some sample comes within 0.1 rad of
    // a crest and reaches at least 0.9 * cos (0.1), about 0.895.
    EXPECT_GT (loud.level, 0.8f);
    EXPECT_TRUE (rendersDiffer (quiet, drawn, drawn.getBounds()));

    loud.setSize (40, 40);
    // At 40 x 40 the trail image keeps its previous size instead of shrinking with the component.
    EXPECT_EQ (loud.getTrailImage().getBounds(), juce::Rectangle<int> (0, 0, 280, 120));
}

TEST_F (OverdriveUITest, TheDriftsStayWithinTheirBoundsHoweverLongTheWalk)
{
    for (const juce::int64 seed : { 1, 42, 987654321 })
    {
        AmpOscScope scope (&overdrive, seed);
        for (int tick = 0; tick < 10000; ++tick)
        {
            // Called directly, so 10000 ticks pass without waiting for the timer. The limits are
            // checked after each tick, since a brief overshoot would be missed by a check at the
            // end.
            scope.timerCallback();
            ASSERT_LE (std::abs (scope.driftX), 1.5f) << seed << " tick " << tick;
            ASSERT_LE (std::abs (scope.driftY), 5.0f) << seed << " tick " << tick;
            ASSERT_GE (scope.fade, 0.0f);
            ASSERT_LE (scope.fade, 1.0f);
        }
    }

    // the same seed walks the same way
    AmpOscScope a (&overdrive, 99), b (&overdrive, 99);
    for (int tick = 0; tick < 100; ++tick)
    {
        a.timerCallback();
        b.timerCallback();
    }
    // Exact equality is intended: equal seeds and equal tick counts must give identical floats.
    EXPECT_EQ (a.driftX, b.driftX);
    EXPECT_EQ (a.driftY, b.driftY);
    EXPECT_EQ (a.fade, b.fade);
}
