/*
 * Runs one band-pass filter from two threads at once: a second thread sets the cutoff and filters
 * block after block, while the test's own thread reads the response, which must be finite each
 * time.
 */
#include "dsp/filters/Designs.h"

#include "FilterMeasurement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace rivetta::test;
using namespace Dsp;

// The message thread asks for the response while the audio thread filters and moves the cutoff every block.
TEST (FilterThreads, ResponseWhileTheAudioThreadFiltersAndChangesTheCutoff)
{
    SmoothedFilterDesign<Butterworth::Design::BandPass<8>, 2, DirectFormI> filter (1024);
    filter.setParamById (idOrder, 8.0);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        auto left = sineSignal (1000.0, 44100.0, 512), right = left;
        float* channels[] = { left.data(), right.data() };

        for (int i = 0; ! done.load(); ++i)
        {
            // The cutoff climbs from 200 Hz in steps of 50 to 5150 at i = 99, then starts again at
            // 200.
            filter.setParamById (idFrequency, 200.0 + (i % 100) * 50.0);
            filter.process (512, channels, 2);
            blocks.fetch_add (1);
        }
    });

    int notFinite = 0;

    for (int i = 0; i < 100000; ++i)
    {
        // Normalised frequencies from 0 to 0.499, just short of half the sample rate.
        const auto h = filter.response ((i % 500) / 1000.0);
        if (! std::isfinite (h.real()) || ! std::isfinite (h.imag()))
            ++notFinite;
    }

    done = true;
    audio.join();

    EXPECT_EQ (notFinite, 0);
    EXPECT_GT (blocks.load(), 0);
}
