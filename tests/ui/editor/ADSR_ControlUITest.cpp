/*
 * Checks the envelope panel, whose knobs edit the generator's parameters, and the graph, which
 * draws the stages and lets the mouse change them. The panel, the graph and the tests share the
 * one generator owned by the fixture's track. In the graph, the times set the stage widths, the
 * widths decide which stage lies under the mouse, and a drag then edits the parameter of that
 * stage. Tests therefore set the times, render, move the mouse and drag, in that order.
 */
#include "ui/editor/ADSR_ControlUI.h"
#include "ui/editor/ADSR_GenGraph.h"

#include "looper/SamplePlayer.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/SamplePlayerTestSupport.h"

using namespace rivetta::test;

namespace
{
class EnvelopeGraphTest : public TrackTest
{
protected:
    ADSR_Generator& env() { return track->getEnvelope(); }
    MidiParam& envParam (int index) { return *env().getParam (index); }

    // Times in ms; a time of 0 needs a range that starts there.
    void setTimes (float attack, float decay, float release)
    {
        // The range is widened before the value is set, since a range starting above 0 would limit
        // a time of 0. A failed ASSERT here leaves only this helper, and the calling test carries
        // on.
        const float times[] = { attack, decay, release };
        const int indices[] = { ADSR_Generator::attackIndex, ADSR_Generator::decayIndex, ADSR_Generator::releaseIndex };

        for (int i = 0; i < 3; ++i)
        {
            auto& p = envParam (indices[i]);
            p.getValueObject()->setRange (0.0f, 6000.0f);
            p.setValueInUnits (times[i]);
            ASSERT_NEAR (p.getValueInUnits(), times[i], 1.0e-3f);
        }
    }

    void moveAndDrag (ADSR_GenGraph& graph, juce::Point<float> from, float dy)
    {
        // The move, made with no button down, picks the stage. A press and drag without it would
        // edit whichever stage was chosen before.
        graph.mouseMove (mouseEvent (graph, from, juce::ModifierKeys()));
        graph.mouseDown (mouseEvent (graph, from));
        graph.mouseDrag (mouseEvent (graph, from.translated (0.0f, dy), from));
    }
};
} // namespace

TEST_F (EnvelopeGraphTest, PanelKnobsEditTheGeneratorsOwnParameters)
{
    ADSR_ControlUI panel (env());
    EXPECT_EQ (panel.getName(), "Envelope");
    EXPECT_EQ (panel.getGraph().getBounds(), juce::Rectangle<int> (0, 0, 150, 100));

    // The lefts match 4 + 35.5 * i cut to whole pixels: 4, 39.5, 75 and 110.5.
    const int xs[] = { 4, 39, 75, 110 };
    for (int i = 0; i < 4; ++i)
    {
        auto& knob = panel.getKnob (i);
        EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (xs[i], 104, 35, 96)) << i;
        EXPECT_EQ (knob.getMidiParam(), env().getParam (i)) << i;
        EXPECT_TRUE (knob.isEnabled()) << i;

        // a drag on the knob moves the track's own entry
        envParam (i).setNormalisedValue (0.5f, true, 0.0);
        // The track's entries run in the same order as the generator's, starting at attackIndex.
        // The value is now at the middle of its range, so the upward drag has room to raise it.
        const auto before = track->valueOf (SamplePlayer::attackIndex + i);
        const juce::Point<float> centre (17.0f, 48.0f);
        knob.mouseDown (mouseEvent (knob, centre));
        knob.mouseDrag (mouseEvent (knob, centre.translated (0.0f, -60.0f), centre));
        knob.mouseUp (mouseEvent (knob, centre.translated (0.0f, -60.0f), centre));
        EXPECT_GT (track->valueOf (SamplePlayer::attackIndex + i), before) << i;
        // Exact equality is wanted: both sides must read the same value and not a converted copy.
        EXPECT_EQ (track->valueOf (SamplePlayer::attackIndex + i), envParam (i).getValueInUnits()) << i;
    }

    const struct
    {
        bool decay;
    } cases[] = { { false }, { true } };

    for (const auto& c : cases)
    {
        env().setDecayEnabled (c.decay);
        // The knobs take up the flag in a later message, so the loop has to run before they are
        // read.
        pumpMessages (20);
        // a later change of a knob's parameter leaves the rule in place
        envParam (ADSR_Generator::decayIndex).setNormalisedValue (0.4f, true, 0.0);
        pumpMessages (20);
        EXPECT_TRUE (panel.getKnob (0).isEnabled());
        EXPECT_EQ (panel.getKnob (1).isEnabled(), c.decay);
        EXPECT_EQ (panel.getKnob (2).isEnabled(), c.decay);
        EXPECT_TRUE (panel.getKnob (3).isEnabled());
    }
}

TEST_F (EnvelopeGraphTest, StageWidthsFollowTheTimes)
{
    ADSR_GenGraph graph (&env());
    graph.setSize (150, 100);

    const struct
    {
        bool decay;
        float a, d, r;
        // Sustain has no time of its own, and in the first case it takes a share equal to 100 ms:
        // 100 / 500 = 0.2 and 200 / 500 = 0.4. Without decay both middle stages take no width,
        // which leaves 100 / 400 = 0.25 and 300 / 400 = 0.75.
        std::array<float, 4> widths;
    } cases[] = {
        { true, 100.0f, 100.0f, 200.0f, { 0.2f, 0.2f, 0.2f, 0.4f } },
        { false, 100.0f, 100.0f, 300.0f, { 0.25f, 0.0f, 0.0f, 0.75f } },
    };

    for (const auto& c : cases)
    {
        env().decayEnabled = c.decay;
        setTimes (c.a, c.d, c.r);
        // The flag above is written directly and not through its setter, so the graph is drawn
        // before its widths are read.
        render (graph);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (graph.getStageWidths()[(size_t) i], c.widths[(size_t) i], 1.0e-5f) << c.decay << " " << i;
    }

    // no time at all: only the background
    env().decayEnabled = true;
    setTimes (0.0f, 0.0f, 0.0f);
    // The times add up to 0, so there is no total to take shares of and no stage may be drawn.
    EXPECT_TRUE (regionIs (render (graph), graph.getLocalBounds(), graph.findColour (10034), 0));
}

TEST_F (EnvelopeGraphTest, MouseMovesChooseAStageThatDragsEdit)
{
    ADSR_GenGraph graph (&env());
    graph.setSize (150, 100);
    env().decayEnabled = true;
    setTimes (100.0f, 100.0f, 200.0f); // stage edges at x 30, 60, 90 and 150
    render (graph);

    const struct
    {
        float x;
        int target;
    } moves[] = { { 29.0f, 1 }, { 31.0f, 2 }, { 59.0f, 2 }, { 61.0f, 3 }, { 91.0f, 4 }, { 149.0f, 4 } };

    // Targets count from 1, so the attack is 1 and the release 4. The positions lie a pixel to
    // each side of most edges, where a wrong width would show first.
    for (const auto& m : moves)
    {
        graph.mouseMove (mouseEvent (graph, { m.x, 50.0f }, juce::ModifierKeys()));
        EXPECT_EQ (graph.getDragTarget(), m.target) << m.x;
    }

    const struct
    {
        float x, dy;
        // The graph is 100 pixels high, so a pixel is worth 0.01. Sustain grows upwards: 0.5 + 0.3
        // = 0.8, and 0.9 + 0.3 stops at 1. The slopes grow downwards: 0.3 + 1.0 stops at 1, 0.5 +
        // 0.2 = 0.7, and 0.5 - 0.7 stops at 0.
        int index;
        float start, expected;
    } drags[] = {
        { 75.0f, -30.0f, ADSR_Generator::sustainIndex, 0.5f, 0.8f },
        { 75.0f, -30.0f, ADSR_Generator::sustainIndex, 0.9f, 1.0f },
        { 10.0f, 100.0f, ADSR_Generator::attackSlopeIndex, 0.3f, 1.0f },
        { 45.0f, 20.0f, ADSR_Generator::decaySlopeIndex, 0.5f, 0.7f },
        { 120.0f, -70.0f, ADSR_Generator::releaseSlopeIndex, 0.5f, 0.0f },
    };

    for (const auto& d : drags)
    {
        envParam (d.index).setNormalisedValue (d.start, true, 0.0);
        ASSERT_NEAR (envParam (d.index).getNormalisedValue(), d.start, 1.0e-4f);
        moveAndDrag (graph, { d.x, 50.0f }, d.dy);
        EXPECT_NEAR (envParam (d.index).getNormalisedValue(), d.expected, 1.0e-3f) << d.index << " from " << d.start;
    }
}

TEST_F (EnvelopeGraphTest, GlowMarksTheRunningPointOnlyInAStageWithTime)
{
    ADSR_GenGraph graph (&env());
    graph.setSize (150, 100);
    env().decayEnabled = true;

    // Writes the running state straight into the generator, so the two pictures differ in stage
    // time alone and no audio has to run.
    const auto renderAt = [&] (double stageTime) {
        env().state = ADSR_Generator::attack;
        env().level = 0.5;
        env().stageTime = stageTime;
        return render (graph);
    };

    setTimes (100.0f, 100.0f, 200.0f);
    EXPECT_TRUE (rendersDiffer (renderAt (0.0), renderAt (50.0), graph.getLocalBounds()));

    // an attack of no time has no point to glow at
    setTimes (0.0f, 100.0f, 200.0f);
    // Progress through a stage is its elapsed time over its length, which has no value for a
    // length of 0; both pictures must then be the same.
    EXPECT_TRUE (rendersEqual (renderAt (0.0), renderAt (50.0)));

    // Puts the generator back to rest, since its running state was written in by hand.
    env().state = ADSR_Generator::idle;
    env().level = 0.0;
    env().stageTime = 0.0;
}
