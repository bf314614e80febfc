// The metronome: its layout, typed and tapped tempos, the beat segments and the tempo it shares with
// the advancing play head.
#include "ui/editor/MetronomeWidget.h"

#include "platform/Clock.h"
#include "ui/toolkit/StyleSheet.h"

#include "support/FakePlayHead.h"
#include "support/RenderTestSupport.h"

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace rivetta::test;

// Each test has a context of its own rather than the shared one, so a tempo set here cannot leak
// into another test.
class MetronomeWidgetTest : public JuceTest
{
protected:
    void SetUp() override { StyleSheet::getOrCreate(); }

    void placeAt (double bpm, double ppq)
    {
        // The host lives only for this call; its position is copied into the context's play head,
        // which the widget reads.
        FakePlayHead host (bpm, ppq);
        context->playHead.copyPositionFrom (&host);
    }

    // The synchronous notification runs the label's listeners before setText returns, so the new
    // tempo can be checked on the next line.
    void type (const juce::String& text) { metronome.getTempoLabel().setText (text, juce::sendNotificationSync); }

    // Built before the metronome, which takes it in its constructor.
    std::shared_ptr<EngineContext> context = std::make_shared<EngineContext>();
    MetronomeWidget metronome { context };
};

TEST_F (MetronomeWidgetTest, LaysOutTapLabelAndDisplayAndTakesTypedTempos)
{
    EXPECT_EQ (metronome.getBounds(), juce::Rectangle<int> (0, 0, 130, 18));
    metronome.resized();
    EXPECT_EQ (metronome.getTapButton().getBounds(), juce::Rectangle<int> (25, 2, 30, 14));
    EXPECT_EQ (metronome.getTempoLabel().getBounds(), juce::Rectangle<int> (55, 3, 40, 12));
    EXPECT_EQ (metronome.getDisplay().getBounds(), juce::Rectangle<int> (95, 4, 32, 10));

    const auto image = render (metronome, { 0, 0, 25, 18 });
    EXPECT_TRUE (hasInk (image, { 3, 1, 22, 16 }, metronome.findColour (StyleSheet::baseColourId)));

    // Typed tempos are held between 20 and 300: 400 comes down to 300, and text without a number
    // ends at the lower limit.
    const std::pair<const char*, double> typed[] = { { "400", 300.0 }, { "abc", 20.0 }, { "95", 95.0 } };
    for (const auto& [text, tempo] : typed)
    {
        type (text);
        EXPECT_DOUBLE_EQ (context->playHead.getBpm(), tempo) << text;
    }

    // The label shows whole beats per minute cut off, not rounded: 127.9 reads 127.
    context->playHead.setBpm (127.9f);
    metronome.timerCallback();
    EXPECT_EQ (metronome.getTempoLabel().getText(), "127");
}

TEST_F (MetronomeWidgetTest, TwoTapsSetTheTempoAndALoneTapExpires)
{
    // Time stands still at 100000 ms and moves only through advance, so the intervals between taps
    // are exact.
    const Clock::ScopedInjectedTime clock (100000);
    auto& tap = metronome.getTapButton();

    // The tempo is 60000 divided by the interval: 500 ms gives 120 and 400 ms gives 150. 100 ms
    // would give 600 and is held at 300.
    const std::pair<int, double> taps[] = { { 500, 120.0 }, { 400, 150.0 }, { 100, 300.0 } };
    for (const auto& [intervalMs, tempo] : taps)
    {
        metronome.buttonClicked (&tap);
        ASSERT_TRUE (metronome.isTapPending());
        EXPECT_EQ (tap.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffffd700));
        EXPECT_EQ (tap.findColour (juce::TextButton::textColourOffId), juce::Colour (0xff000000));
        Clock::advance (intervalMs);
        metronome.buttonClicked (&tap);
        EXPECT_FALSE (metronome.isTapPending());
        EXPECT_NEAR (context->playHead.getBpm(), tempo, 1.0e-4) << intervalMs;
    }

    // A first tap waits 2 s; the tick after that cancels it, so a tap at 2.5 s starts anew.
    metronome.buttonClicked (&tap);
    // Exactly 2000 ms is still in time; one more millisecond makes the next tick drop the tap.
    Clock::advance (2000);
    metronome.timerCallback();
    EXPECT_TRUE (metronome.isTapPending());
    Clock::advance (1);
    metronome.timerCallback();
    EXPECT_FALSE (metronome.isTapPending());
    EXPECT_EQ (tap.findColour (juce::TextButton::buttonColourId), metronome.findColour (StyleSheet::blendColourId));
    EXPECT_EQ (tap.findColour (juce::TextButton::textColourOffId), metronome.findColour (StyleSheet::textColourId));

    Clock::advance (499);
    metronome.buttonClicked (&tap);
    EXPECT_TRUE (metronome.isTapPending());
    // Still the 300 of the last pair. Had the expired tap counted, 2.5 s between taps would have
    // set 24.
    EXPECT_NEAR (context->playHead.getBpm(), 300.0, 1.0e-4);
}

TEST_F (MetronomeWidgetTest, TheDisplayFillsOneSegmentPerBeatOfTheBar)
{
    auto& display = metronome.getDisplay();
    display.setSize (32, 10);

    const auto filledSegments = [&] (double bpm, double ppq) {
        placeAt (bpm, ppq);
        const auto image = render (display);
        int n = 0;
        for (int i = 0; i < 4; ++i)
            n += image.getPixelAt (8 * i + 3, 5).getAlpha() > 0 ? 1 : 0;
        return n;
    };
    // The position within a bar of four beats decides: 6.5 is 2.5 beats in, so the third segment
    // is lit; 7.99 lights all four, and 8.0 starts a new bar with one. At tempo 0 nothing is lit.
    EXPECT_EQ (filledSegments (120.0, 6.5), 3);
    EXPECT_EQ (filledSegments (120.0, 7.99), 4);
    EXPECT_EQ (filledSegments (120.0, 8.0), 1);
    EXPECT_EQ (filledSegments (0.0, 7.99), 0);

    placeAt (120.0, 7.99);
    const auto image = render (display);
    const auto accent = display.findColour (StyleSheet::accentColourId);
    for (int i = 0; i < 4; ++i)
    {
        const auto c = image.getPixelAt (8 * i + 3, 5);
        // Each segment moves the hue on by 0.02 and keeps 95 % of the brightness, so the fourth
        // has 0.08 more hue and about 81 % of the brightness. fmod brings a hue beyond 1 back to
        // the start of the circle.
        const auto hue = std::fmod (accent.getHue() + 0.02f * (float) (i + 1), 1.0f);
        EXPECT_NEAR (c.getHue(), hue, 0.01) << i;
        EXPECT_NEAR (c.getBrightness(), accent.getBrightness() * std::pow (0.95f, (float) (i + 1)), 0.01) << i;
    }
}

// The tempo typed on the message thread while another thread advances the play head block by block.
TEST_F (MetronomeWidgetTest, TypedTemposReachTheAdvancingPlayHeadWhole)
{
    std::vector<double> typedTempos;
    // The tempos run from 40 to 288.75, inside the limits, in quarter steps that both a float and
    // two decimals of text hold exactly. That is what allows an exact lookup in the set later.
    for (int i = 0; i < 200; ++i)
        typedTempos.push_back ((double) (float) (40.0 + i * 1.25));
    const std::set<double> written (typedTempos.begin(), typedTempos.end());

    std::atomic<bool> stop { false };
    std::vector<double> seen;
    // Room is set aside up front and the thread stops recording when it is full, so the vector
    // never reallocates during the loop.
    seen.reserve (1 << 20);

    std::thread audio ([&] {
        // A time limit of two seconds ends the thread even if the stop flag comes late.
        const auto end = juce::Time::getMillisecondCounter() + 2000;
        while (! stop.load() && juce::Time::getMillisecondCounter() < end)
        {
            context->playHead.advance (64, 48000.0f);
            if (seen.size() < seen.capacity())
                seen.push_back (context->playHead.getBpm());
        }
    });

    for (const auto tempo : typedTempos)
        type (juce::String (tempo, 2));
    stop = true;
    // The vector belongs to the audio thread until this join; only afterwards may it be read here.
    audio.join();

    for (const auto tempo : seen)
        EXPECT_TRUE (tempo == 120.0 || written.count (tempo) == 1) << tempo;

    metronome.timerCallback();
    // The last tempo, 288.75, shows as 288.
    EXPECT_EQ (metronome.getTempoLabel().getText(), juce::String ((int) typedTempos.back()));
}
