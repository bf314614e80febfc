/*
 * Checks the ring modulator's editor and the scope inside it. Section buttons and the wave chooser
 * write to the processor and follow it through change messages. The scope changes its state while
 * it paints: each paint draws random numbers, moves its drifts and empties the processor's scope
 * queue. The tests therefore script the random source, set the transport and fill the queue before
 * painting, then read the state afterwards.
 */
#include "effects/InternalPluginFactory.h"
#include "effects/motion/ringmod/RingModProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/ringmod/RingModUI.h"
#include "ui/toolkit/NameAndValueLabel.h"
#include "ui/toolkit/StyleSheet.h"

#include "support/GestureLog.h"
#include "support/FakePlayHead.h"
#include "support/EditorTestSupport.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

#include <vector>

using namespace rivetta::test;

namespace
{
using Box = juce::Rectangle<int>;
using P = RingModProcessor;

// A uniform source that plays back its values in a loop and counts the draws.
struct ScriptedRandom
{
    // Must not be empty, since its size is the divisor when a value is picked. The default of 0.5
    // leaves the angle speed's random step at zero.
    std::vector<float> values { 0.5f };
    size_t draws = 0;

    // The returned function captures this object by address, so the object has to outlive the
    // scope and stay where it is. Values are looked up at each draw, which lets a test replace
    // them between paints.
    CircleScope::RandomSource source()
    {
        return [this] { return values[draws++ % values.size()]; };
    }
};

// Calls paint directly, so no window is needed. The picture is thrown away; callers want the state
// that painting changes. The size is kept to at least one pixel each way because an empty image
// cannot be drawn into.
void paintOnce (CircleScope& scope)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, scope.getWidth()), juce::jmax (1, scope.getHeight()), true);
    juce::Graphics g (image);
    scope.paint (g);
}

void pushValues (RingModProcessor& p, int n, float v)
{
    // Queues n equal values, so the number pushed matters to the tests rather than a waveform.
    const std::vector<float> values ((size_t) n, v);
    p.scopeFifo.push (values.data(), n);
}

// Positions count quarter notes from zero: 1.0 is the second beat, and 4.0 the first beat of the
// next bar in four-four time.
void setTransport (RingModProcessor& p, double ppq, bool playing)
{
    FakePlayHead head (120.0, ppq, playing);
    p.context->playHead.copyPositionFrom (&head);
}

class RingModUITest : public DataRootTest
{
protected:
    // Leaves the play head stopped at zero whatever position the test had set.
    void TearDown() override { setTransport (ringMod, 0.0, false); }

    RingModProcessor ringMod;
};
} // namespace

TEST_F (RingModUITest, TheRegistryGivesTheEditorAtItsSizeWithASliderPerParameter)
{
    expectRegisteredEditor<RingModUI> (RingModProcessor::id, Box (0, 0, 620, 400));
}

TEST_F (RingModUITest, LaysOutScopeGraphCarrierKnobsAndThreeSectionColumns)
{
    // Taken before the editor exists. The editor labels its knobs with short names, and the loop
    // at the end proves that the parameters' own names are untouched.
    juce::StringArray namesBefore;
    for (int i = 0; i < ringMod.getNumParams(); ++i)
        namesBefore.add (ringMod.getParam (i)->getName (100));

    RingModUI ui (&ringMod);
    EXPECT_EQ (ui.graph.freqParam, ringMod.getParam (P::freqIndex));
    EXPECT_EQ (ui.graph.ampParam, ringMod.getParam (P::mixIndex));
    // Compares addresses: the graph must show the carrier's own oscillator, not a copy.
    EXPECT_EQ (ui.graph.getSource(), &ringMod.carrier.oscillator);
    EXPECT_EQ (ui.scope.xParam, ringMod.getParam (P::freqIndex));
    EXPECT_EQ (ui.scope.yParam, ringMod.getParam (P::mixIndex));

    // a bar under 14 pixels grows to 14 itself, as every slider of the toolkit does
    const auto asPlaced = [] (Box b) { return b.withHeight (juce::jmax (14, b.getHeight())); };
    // The columns fill the width, 13 + 413 + 194 = 620, and the scope with the bar below it fills
    // the height, 387 + 13 = 400.
    const std::pair<juce::Component*, Box> parts[] = {
        { ui.getSlider (P::mixIndex), { 0, 0, 13, 387 } },
        { &ui.scope, { 13, 0, 413, 387 } },
        { ui.getSlider (P::freqIndex), asPlaced ({ 13, 387, 413, 13 }) },
        { &ui.graph, { 426, 0, 194, 100 } },
        { ui.getSlider (P::warpIndex), { 426, 100, 97, 20 } },
        { ui.getSlider (P::phaseIndex), { 523, 100, 97, 20 } },
        { ui.getSlider (P::toneIndex), { 426, 124, 97, 20 } },
        { ui.getSlider (P::toneDepthIndex), { 523, 124, 97, 20 } },
        { &ui.sectionButtons[0], { 430, 152, 63, 20 } },
        { &ui.sectionButtons[1], { 493, 152, 63, 20 } },
        { &ui.sectionButtons[2], { 556, 152, 63, 20 } },
    };
    for (const auto& [part, bounds] : parts)
    {
        EXPECT_EQ (part->getBounds(), bounds) << part->getName();
        EXPECT_TRUE (part->isVisible()) << part->getName();
    }

    const char* buttonTexts[] = { "Flanger", "Chorus", "Filter" };
    const juce::uint32 colours[] = { 0xff8b0000, 0xff006400, 0xff00008b };
    const char* knobNames[][3] = { { "Mix", "Freq", "Feedback" }, { "Mix", "Freq", "Depth" }, { "Mix", "Freq", "Res" } };
    // The columns are 63 apart and the rows 76, matching the knob size, so the knobs touch without
    // overlapping. The last row ends at 324 + 76 = 400.
    const int columns[] = { 430, 493, 556 }, rows[] = { 172, 248, 324 };
    for (int k = 0; k < 3; ++k)
    {
        auto& button = ui.sectionButtons[(size_t) k];
        EXPECT_EQ (button.getButtonText(), buttonTexts[k]);
        EXPECT_TRUE (button.getClickingTogglesState());
        EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (colours[k]));
        EXPECT_EQ (button.findColour (10020), juce::Colour (colours[k]));

        for (int j = 0; j < 3; ++j)
        {
            // A section's three knobs directly follow its enable parameter, so the order of the
            // parameters fixes which knob is which.
            const int index = RingModUI::enableIndexOf (k) + 1 + j;
            auto* knob = ui.getSlider (index);
            EXPECT_EQ (knob->getBounds(), Box (columns[k], rows[j], 63, 76)) << index;
            EXPECT_TRUE (knob->forceKnob) << index;
            // Stops the test before the next line would go through a null pointer.
            ASSERT_NE (knob->getNameLabel(), nullptr) << index;
            EXPECT_EQ (knob->getNameLabel()->getNameText(), knobNames[k][j]) << index;
        }
    }
    EXPECT_FALSE (ui.getSlider (P::toneDepthIndex)->forceKnob);

    for (const int hidden : { 0, 7, 11, 15 })
        EXPECT_FALSE (ui.getSlider (hidden)->isShowing() && ! ui.getSlider (hidden)->getBounds().isEmpty()) << hidden;
    // Sliders exist for these parameters but stay hidden. isVisible reads the component's own
    // flag, so it means something even though the editor is not on the desktop.
    for (const int hidden : { 0, 7, 11, 15 })
        EXPECT_FALSE (ui.getSlider (hidden)->isVisible()) << hidden;

    for (int i = 0; i < ringMod.getNumParams(); ++i)
        EXPECT_EQ (ringMod.getParam (i)->getName (100), namesBefore[i]) << i;
}

TEST_F (RingModUITest, SectionButtonsSwitchTheirSectionsAndFollowTheProcessor)
{
    RingModUI ui (&ringMod);
    // Counts the enabled knobs of a section, so that one only partly switched shows up as 1 or 2
    // instead of 0 or 3.
    const auto knobsEnabled = [&ui] (int section) {
        int enabled = 0;
        for (int j = 1; j <= 3; ++j)
            enabled += ui.getSlider (RingModUI::enableIndexOf (section) + j)->isEnabled() ? 1 : 0;
        return enabled;
    };

    for (int k = 0; k < 3; ++k)
    {
        EXPECT_FALSE (ui.sectionButtons[(size_t) k].getToggleState()) << k;
        EXPECT_EQ (knobsEnabled (k), 0) << k;
    }

    // The clicks travel through the window's peer, so the editor has to be on the desktop before
    // the mouse helper is used.
    OnDesktop shown (ui);
    PeerMouse mouse (ui);
    auto* chorusEnable = ringMod.getParam (P::chorusEnableIndex);
    const auto chorusButton = ui.sectionButtons[1].getBounds().getCentre().toFloat();

    mouse.clickAt (chorusButton);
    EXPECT_EQ (chorusEnable->getValueInUnits(), 1.0f);
    // The parameter found by index and the chorus's own member must agree, or the button would
    // switch something the effect does not read.
    EXPECT_EQ (ringMod.chorus.enabledParam.getValueInUnits(), 1.0f);
    EXPECT_TRUE (ui.sectionButtons[1].getToggleState());
    EXPECT_EQ (knobsEnabled (1), 3);
    EXPECT_EQ (knobsEnabled (0), 0);
    EXPECT_EQ (knobsEnabled (2), 0);

    // a drag up the chorus's "Freq" knob moves "Chorus F"
    auto* freq = ringMod.getParam (P::chorusFreqIndex);
    // Starts halfway, so there is room to rise. The knob is 63 by 76, which puts its centre at
    // about (31, 38), and the drag ends 60 pixels higher, above the knob itself.
    freq->setNormalisedValue (0.5f, false, 0.0);
    auto& knob = *ui.getSlider (P::chorusFreqIndex);
    const juce::Point<float> centre (31.0f, 38.0f);
    knob.mouseDown (mouseEvent (knob, centre));
    knob.mouseDrag (mouseEvent (knob, centre - juce::Point<float> (0.0f, 60.0f), centre));
    knob.mouseUp (mouseEvent (knob, centre - juce::Point<float> (0.0f, 60.0f), centre));
    EXPECT_GT (freq->getNormalisedValue(), 0.6f);

    mouse.clickAt (chorusButton);
    EXPECT_EQ (chorusEnable->getValueInUnits(), 0.0f);
    EXPECT_FALSE (ui.sectionButtons[1].getToggleState());
    EXPECT_EQ (knobsEnabled (1), 0);

    // the filter switched on elsewhere (a preset, the host): its button and knobs follow at the next message
    ringMod.getParam (P::filterEnableIndex)->setValueInUnits (1.0f);
    // A synchronous message calls the listeners before it returns, so the button can be checked at
    // once without pumping.
    ringMod.sendSynchronousChangeMessage();
    EXPECT_TRUE (ui.sectionButtons[2].getToggleState());
    EXPECT_EQ (knobsEnabled (2), 3);
    ringMod.getParam (P::filterEnableIndex)->setValueInUnits (0.0f);
    ringMod.sendSynchronousChangeMessage();
    EXPECT_FALSE (ui.sectionButtons[2].getToggleState());
    EXPECT_EQ (knobsEnabled (2), 0);
}

TEST_F (RingModUITest, PickingAWaveSetsTheCarriersWave)
{
    RingModUI ui (&ringMod);
    // The start has to be sine, or the later change to square would prove nothing.
    ASSERT_EQ (ringMod.carrier.oscillator.getWaveType(), (int) WaveOscillator::sine);
    EXPECT_EQ (ui.graph.getSelector().getSelectedIndex(), (int) WaveOscillator::sine);

    ui.graph.getSelector().setSelectedIndex (WaveOscillator::square);
    // The pick reaches the oscillator through the message queue, so this pumps until it arrives or
    // the time runs out.
    ASSERT_TRUE (pumpUntil ([&] { return ringMod.carrier.oscillator.getWaveType() == (int) WaveOscillator::square; }, 2000));

    // and a wave set elsewhere shows in the chooser at the next message
    ringMod.carrier.oscillator.setWaveType (WaveOscillator::triangle);
    ringMod.sendSynchronousChangeMessage();
    EXPECT_EQ (ui.graph.getSelector().getSelectedIndex(), (int) WaveOscillator::triangle);
    // Lets an echo from the chooser arrive, if there is one. Following the processor must not make
    // the chooser write a wave back.
    pumpMessages (50);
    EXPECT_EQ (ringMod.carrier.oscillator.getWaveType(), (int) WaveOscillator::triangle);
}

//==============================================================================
TEST_F (RingModUITest, TheAngleSpeedNeverStaysNearZero)
{
    ScriptedRandom random;
    CircleScope scope (&ringMod, random.source());
    scope.setSize (300, 300);

    // A paint adds 0.0005 - r * 0.001 to the speed and limits it to 0.005 either way. A result too
    // close to zero is then multiplied by -10, so 0.00005 becomes -0.0005 and -0.00008 becomes
    // 0.0008, while 0.0002 is far enough away to stay.
    struct Case
    {
        float before, r, after;
    };
    // with r = 0.5 the step adds nothing: only the flip changes the value
    const Case cases[] = {
        { 0.00005f, 0.5f, -0.0005f },
        { -0.00008f, 0.5f, 0.0008f },
        { 0.0002f, 0.5f, 0.0002f },
        { 0.0012f, 0.9f, 0.0008f },   // 0.0012 + 0.0005 - 0.0009, kept
        { 0.0004f, 0.85f, -0.0005f }, // 0.0004 + 0.0005 - 0.00085 = 0.00005, flipped
        { 0.2f, 0.0f, 0.005f },       // clamped first
        { -0.2f, 0.999f, -0.005f },
    };
    for (const auto& c : cases)
    {
        // A paint makes several draws, so one repeated value gives the angle speed this r whatever
        // its place among them.
        random.values = { c.r };
        scope.drifts.angleSpeed = c.before;
        paintOnce (scope);
        EXPECT_NEAR (scope.drifts.angleSpeed, c.after, 1.0e-6f) << c.before << " with r " << c.r;
    }
}

TEST_F (RingModUITest, DriftsMoveOnEveryPaintWhenStoppedAndOnlyInBeatOneWhilePlaying)
{
    ScriptedRandom random;
    // One value for each of the six draws of a stopped paint, so a drift meets the same number in
    // each of the three paints. None is 0.5, the value that leaves the angle speed's random step
    // at zero.
    random.values = { 0.1f, 0.9f, 0.3f, 0.7f, 0.2f, 0.6f };
    CircleScope scope (&ringMod, random.source());
    scope.setSize (300, 300);

    // Leaves out the angle speed, which moves on every paint and would spoil the comparison for
    // the held drifts.
    const auto snapshot = [&scope] {
        const auto& d = scope.drifts;
        return std::vector<float> { d.fade, d.hueSpeed, d.saturation, d.zoom, d.rotation };
    };

    setTransport (ringMod, 1.0, false); // stopped, in beat 2
    for (int i = 0; i < 3; ++i)
    {
        const auto before = snapshot();
        const auto drawsBefore = random.draws;
        paintOnce (scope);
        EXPECT_EQ (random.draws - drawsBefore, 6u) << "five drifts and the angle speed";
        const auto after = snapshot();
        // A drift resting on its clamp would not change, so this also relies on three paints being
        // too few to reach one.
        for (size_t k = 0; k < after.size(); ++k)
            EXPECT_NE (after[k], before[k]) << "drift " << k << " paint " << i;
    }

    setTransport (ringMod, 1.0, true); // playing, beat 2: only the angle speed moves
    const auto held = snapshot();
    const auto drawsBefore = random.draws;
    paintOnce (scope);
    paintOnce (scope);
    // One draw for each of the two paints: the five held drifts must not use up random numbers
    // either.
    EXPECT_EQ (random.draws - drawsBefore, 2u);
    EXPECT_EQ (snapshot(), held);

    setTransport (ringMod, 4.0, true); // playing, beat 1 of the next bar
    paintOnce (scope);
    const auto moved = snapshot();
    for (size_t k = 0; k < moved.size(); ++k)
        EXPECT_NE (moved[k], held[k]) << "drift " << k;
}

TEST_F (RingModUITest, EachDriftStaysInsideItsClamp)
{
    ScriptedRandom random;
    CircleScope scope (&ringMod, random.source());
    scope.setSize (300, 300);
    // Stopped, so that the drifts move on every paint and can reach their limits.
    setTransport (ringMod, 0.0, false);

    struct Limits
    {
        float fade, hueSpeed, saturation, zoom, rotation;
    };
    // r near 0 pushes every drift up, r near 1 down, whatever the y-parameter says
    const std::pair<float, Limits> runs[] = {
        { 0.0f, { 0.9f, 0.025f, 1.0f, 0.1f, 0.04f } },
        { 0.9999f, { 0.6f, -0.025f, 0.0f, -0.02f, -0.04f } },
    };
    // Both runs share one scope. The second starts from the upper limits the first one reached and
    // so has to cross each whole range downwards.
    for (const auto& [r, limit] : runs)
    {
        random.values = { r };
        for (int i = 0; i < 200; ++i)
        {
            paintOnce (scope);
            const auto& d = scope.drifts;
            // Checked after each paint, since a value that overshot and came back would pass a
            // check made only at the end.
            ASSERT_TRUE (d.fade >= 0.6f && d.fade <= 0.9f) << d.fade;
            ASSERT_TRUE (d.hueSpeed >= -0.025f && d.hueSpeed <= 0.025f) << d.hueSpeed;
            ASSERT_TRUE (d.saturation >= 0.0f && d.saturation <= 1.0f) << d.saturation;
            ASSERT_TRUE (d.zoom >= -0.02f && d.zoom <= 0.1f) << d.zoom;
            ASSERT_TRUE (d.rotation >= -0.04f && d.rotation <= 0.04f) << d.rotation;
        }
        const auto& d = scope.drifts;
        // Staying inside the range is not enough. The drift has to arrive at the limit, which
        // shows that the clamp is no tighter than stated.
        EXPECT_FLOAT_EQ (d.fade, limit.fade) << r;
        EXPECT_FLOAT_EQ (d.hueSpeed, limit.hueSpeed) << r;
        EXPECT_FLOAT_EQ (d.saturation, limit.saturation) << r;
        EXPECT_FLOAT_EQ (d.zoom, limit.zoom) << r;
        EXPECT_FLOAT_EQ (d.rotation, limit.rotation) << r;
    }
}

TEST_F (RingModUITest, FewerThanTenValuesAreTakenButNotTraced)
{
    ScriptedRandom random;
    CircleScope scope (&ringMod, random.source());
    scope.setSize (300, 300);

    pushValues (ringMod, 9, 0.8f);
    const auto angle = scope.getAngle();
    paintOnce (scope);
    // A short batch is dropped, not saved up. The trace drawn further down therefore comes from
    // its own 10 values, the smallest number that is drawn.
    EXPECT_EQ (ringMod.scopeFifo.getNumPending(), 0);
    EXPECT_FALSE (scope.drewTrace());
    EXPECT_EQ (scope.getAngle(), angle);
    // The trail image is twice the scope's size each way, 600 for 300, and must keep that size
    // after later paints.
    EXPECT_EQ (scope.getTrailImage().getBounds(), Box (0, 0, 600, 600));

    pushValues (ringMod, 10, 0.8f);
    paintOnce (scope);
    EXPECT_EQ (ringMod.scopeFifo.getNumPending(), 0);
    EXPECT_TRUE (scope.drewTrace());
    EXPECT_NE (scope.getAngle(), angle);

    // many values are thinned to about 150 points, each turning the angle once
    pushValues (ringMod, 500, 0.5f);
    const auto before = scope.getAngle();
    const auto speed = scope.drifts.angleSpeed;
    paintOnce (scope);
    // Each traced point turns the angle by the speed this paint arrived at. With r = 0.5 the
    // update adds 0.0005 and takes it away again, so the total turn divided by that speed gives
    // the number of points.
    const auto steps = (scope.getAngle() - before) / (speed + 0.0005f - 0.5f * 0.001f);
    EXPECT_NEAR (steps, 150.0f, 1.5f);
    EXPECT_EQ (scope.getTrailImage().getBounds(), Box (0, 0, 600, 600));
}

TEST_F (RingModUITest, PressesAndDragsSetFrequencyAcrossAndMixUpInsideGestures)
{
    // bound to two continuous parameters: the carrier's "Freq" only takes whole semitones
    CircleScope scope (&ringMod);
    // The size the scope has inside the editor.
    scope.setSize (413, 387);
    auto* freq = ringMod.getParam (P::chorusMixIndex);
    auto* mix = ringMod.getParam (P::mixIndex);
    scope.xParam = freq;
    scope.yParam = mix;
    // Records gestures on both parameters: a text beginning with "+" marks a start and one with
    // "-" an end.
    GestureLog log { freq, mix };

    const auto w = (float) scope.getWidth(), h = (float) scope.getHeight();
    // A quarter of the way down is three quarters of the way up, so the mix is expected at 0.75.
    const juce::Point<float> at (w * 0.25f, h * 0.25f);
    scope.mouseDown (mouseEvent (scope, at));
    EXPECT_NEAR (freq->getNormalisedValue(), 0.25f, 0.01f);
    EXPECT_NEAR (mix->getNormalisedValue(), 0.75f, 0.01f);
    // One gesture start for each of the two parameters.
    EXPECT_EQ (log.events.size(), 2);

    // Both drags leave the scope, first past the bottom left and then past the top right, so the
    // values must stop at 0 and 1.
    scope.mouseDrag (mouseEvent (scope, { -50.0f, h + 50.0f }, at));
    EXPECT_NEAR (freq->getNormalisedValue(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (mix->getNormalisedValue(), 0.0f, 1.0e-4f);
    scope.mouseDrag (mouseEvent (scope, { w + 50.0f, -50.0f }, at));
    EXPECT_NEAR (freq->getNormalisedValue(), 1.0f, 1.0e-4f);
    EXPECT_NEAR (mix->getNormalisedValue(), 1.0f, 1.0e-4f);
    EXPECT_EQ (log.events.size(), 2) << "a drag starts no gesture";

    scope.mouseUp (mouseEvent (scope, { w + 50.0f, -50.0f }, at));
    // The release adds one end for each parameter, and both starts come before both ends.
    ASSERT_EQ (log.events.size(), 4);
    EXPECT_TRUE (log.events[0].startsWith ("+") && log.events[1].startsWith ("+"));
    EXPECT_TRUE (log.events[2].startsWith ("-") && log.events[3].startsWith ("-"));

    // an unbound scope ignores the mouse
    CircleScope unbound (&ringMod);
    unbound.setSize (100, 100);
    // The last drag left this at 1.0. If the scope were bound, a press at x = 10 of 100 would set
    // it to 0.1, so a value still at 0.5 shows that the press was ignored.
    freq->setNormalisedValue (0.5f, false, 0.0);
    unbound.mouseDown (mouseEvent (unbound, { 10.0f, 10.0f }));
    unbound.mouseUp (mouseEvent (unbound, { 10.0f, 10.0f }));
    EXPECT_NEAR (freq->getNormalisedValue(), 0.5f, 0.01f);
}

TEST_F (RingModUITest, RenderedTheTraceShowsInTheCentreAndTheMarkerFollowsFreq)
{
    StyleSheet::getOrCreate();
    setTransport (ringMod, 0.0, false);
    // Its queue is never filled, so its scope supplies a picture without a trace.
    RingModProcessor quiet;

    // Two equal scripts make both scopes draw the same numbers, which leaves the trace as the
    // difference between the pictures.
    ScriptedRandom randomA, randomB;
    CircleScope traced (&ringMod, randomA.source()), empty (&quiet, randomB.source());
    for (auto* s : { &traced, &empty })
        s->setSize (400, 400);

    pushValues (ringMod, 100, 0.8f);
    const auto withTrace = render (traced);
    const auto without = render (empty);
    EXPECT_TRUE (rendersDiffer (withTrace, without, { 100, 100, 200, 200 }));
    EXPECT_TRUE (hasInk (without, without.getBounds())) << "the background and frame are drawn";

    // the marker sits at (X, Y) of the bound parameters and moves with "Freq"
    RingModUI ui (&quiet);
    auto& scope = ui.scope;
    auto* freq = quiet.getParam (P::freqIndex);
    auto* mix = quiet.getParam (P::mixIndex);
    // Half mix puts the marker midway down, well below the area compared at the end.
    mix->setNormalisedValue (0.5f, false, 0.0);
    freq->setNormalisedValue (0.0f, false, 0.0);
    const auto left = render (scope);
    freq->setNormalisedValue (1.0f, false, 0.0);
    const auto right = render (scope);

    // Reads the parameters when it is called, so the same function gives the right-hand spot while
    // "Freq" is 1 and the left-hand spot once it is back at 0.
    const auto markerBox = [&scope, freq, mix] {
        const auto x = (int) ((float) scope.getWidth() * freq->getNormalisedValue());
        const auto y = (int) ((float) scope.getHeight() * (1.0f - mix->getNormalisedValue()));
        return Box (x - 4, y - 4, 8, 8);
    };
    EXPECT_TRUE (rendersDiffer (left, right, markerBox()));
    freq->setNormalisedValue (0.0f, false, 0.0);
    // The marker's old place must differ too: it has to leave the left side, not just appear on
    // the right.
    EXPECT_TRUE (rendersDiffer (left, right, markerBox()));
    EXPECT_TRUE (rendersEqual (left, right, { 150, 20, 100, 100 })) << "nothing else moved";
}
