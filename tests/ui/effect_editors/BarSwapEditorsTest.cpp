#include "effects/motion/glitch/GlitchProcessor.h"
#include "effects/motion/stutter/StutterProcessor.h"
#include "framework/EngineContext.h"
#include "ui/effect_editors/glitch/GlitchMachineUI.h"
#include "ui/effect_editors/stutter/StutterUI.h"

#include "effects/motion/BarSyncedRig.h"
#include "support/FakePlayHead.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace rivetta::test;

namespace
{
class BarSwap : public DataRootTest
{
protected:
    void TearDown() override
    {
        auto shared = EngineContext::getShared();
        shared->deviceSetup.set (44100.0, 512);
        FakePlayHead head (120.0, 0.0);
        shared->playHead.copyPositionFrom (&head);
    }
};
} // namespace

// The bar both views read is replaced while blocks run on their own thread: the views take up the new
// one at their next tick, and the old one goes only on the message thread, never under a reader.
TEST_F (BarSwap, ATempoChangeGivesBothEditorsTheLongerBarAtTheirNextTick)
{
    GlitchProcessor glitch;
    StutterProcessor stutter;
    BarSyncedRig glitchRig (glitch, 44100.0, 512);
    BarSyncedRig stutterRig (stutter, 44100.0, 512);

    GlitchMachineUI glitchEditor (&glitch);
    StutterUI stutterEditor (&stutter);
    auto& viewer = glitchEditor.viewer;
    auto& measure = stutterEditor.measureView;

    // blocks run without pause on their own thread while the views tick and paint here
    std::atomic<double> tempo { 120.0 };
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    const auto input = [] (int, juce::int64 i) { return sineAt (441.0, 44100.0, i, 0.5f); };
    std::thread audio ([&] {
        while (! stop)
        {
            glitchRig.bpm = stutterRig.bpm = tempo.load();
            glitchRig.runBlock (input);
            stutterRig.runBlock (input);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    const auto tick = [&] {
        measure.timerCallback();
        render (viewer);
    };

    EXPECT_TRUE (pumpUntil ([&] { return blocks > 20; }));
    tick();
    EXPECT_EQ (measure.getLastBufferLength(), 88200);
    EXPECT_EQ (viewer.getLastBarLength(), 88200);

    tempo = 60.0;
    EXPECT_TRUE (pumpUntil ([&] {
        tick();
        return glitch.getBarBuffer().getNumSamples() == 176400 && stutter.getBar().getNumSamples() == 176400;
    }));

    tick();
    EXPECT_EQ (measure.getLastBufferLength(), 176400);
    EXPECT_EQ (viewer.getLastBarLength(), 176400);

    // the old bars go, on the message thread
    EXPECT_TRUE (pumpUntil ([&] { return glitch.getBarExchange().getNumBuffersAlive() == 1 && stutter.getBarExchange().getNumBuffersAlive() == 1; }));

    // back and forth, the views ticking all the while
    for (int round = 0; round < 6; ++round)
    {
        tempo = round % 2 == 0 ? 120.0 : 90.0;
        const auto until = juce::Time::getMillisecondCounter() + 60;
        while (juce::Time::getMillisecondCounter() < until)
        {
            pumpMessages (3);
            tick();
        }
    }

    stop = true;
    audio.join();
}
