/*
 * Checks the gain of RBJ and Butterworth filters, first against tabulated decibel levels and then
 * against the response the filters compute for themselves. A table pairs each design with a
 * factory, so both table-driven tests build a fresh filter at the case's rate and send sine tones
 * through it. Wrong coefficients show up in the first test, and a mismatch between the computed
 * response and the actual processing in the second. The last test takes the notch depth and the
 * all-pass phase, which a table of finite levels cannot express.
 */
#include "dsp/filters/Designs.h"

#include "FilterMeasurement.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace rivetta::test;
using namespace Dsp;

namespace
{
using Make = std::function<std::unique_ptr<Filter> (double rate)>;

template <class D>
Make smoothed (std::initializer_list<std::pair<int, double>> list)
{
    // The list is copied into a vector because an initializer_list only refers to a temporary
    // array, which is gone by the time the returned lambda runs.
    return [values = std::vector<std::pair<int, double>> (list)] (double rate) -> std::unique_ptr<Filter> {
        auto f = std::make_unique<SmoothedFilterDesign<D, 2, DirectFormI>> (1024);
        for (const auto& v : values)
            f->setParamById (v.first, v.second);
        // The rate is set last, so it wins over a sample rate given in the list.
        f->setParamById (idSampleRate, rate);
        return f;
    };
}

struct Point
{
    double hz, db, tolerance;
};

struct Case
{
    const char* name;
    Make make;
    double rate;
    std::vector<Point> points;
};

std::vector<Case> levelCases()
{
    // With this response the gain at the cutoff equals Q, so 0.7071 puts 1000 Hz at 20 log10
    // (0.7071) = -3.01 dB.
    const auto lowPass = smoothed<RBJ::Design::LowPass> ({ { idFrequency, 1000.0 }, { idQ, 0.7071 } });
    const auto highPass = smoothed<RBJ::Design::HighPass> ({ { idFrequency, 1000.0 }, { idQ, 0.7071 } });
    // A shelf reaches half its decibel gain at its frequency, which is why -6 dB is expected as -3
    // dB at 1000 Hz.
    const auto lowShelf = smoothed<RBJ::Design::LowShelf> ({ { idFrequency, 1000.0 }, { idGain, -6.0 }, { idSlope, 1.0 } });
    const auto highShelf = smoothed<RBJ::Design::HighShelf> ({ { idFrequency, 1000.0 }, { idGain, -6.0 }, { idSlope, 1.0 } });
    // The same type, with 8 as its template argument, serves orders 1, 4 and 8; the order is
    // picked at run time through idOrder.
    const auto bwLowPass = [] (int order) { return smoothed<Butterworth::Design::LowPass<8>> ({ { idFrequency, 1000.0 }, { idOrder, (double) order } }); };

    // Levels away from the cutoff depend on the rate, because the bilinear transform bends the
    // frequency axis. At 44100 Hz, 2000 Hz maps to x = tan (pi 2000 / 44100) / tan (pi 1000 /
    // 44100) = 2.0102, so order 2 gives -10 log10 (1 + x^4) = -12.39 dB. At 96000 Hz the bend is
    // smaller and the result is -12.32 dB.
    return {
        { "RBJ low pass 44.1k", lowPass, 44100.0, { { 100.0, 0.0, 0.05 }, { 1000.0, -3.01, 0.05 }, { 2000.0, -12.39, 0.05 }, { 10000.0, -43.32, 0.05 } } },
        { "RBJ low pass 48k", lowPass, 48000.0, { { 1000.0, -3.01, 0.05 }, { 2000.0, -12.37, 0.05 }, { 10000.0, -42.74, 0.05 } } },
        { "RBJ low pass 96k", lowPass, 96000.0, { { 1000.0, -3.01, 0.05 }, { 2000.0, -12.32, 0.05 }, { 10000.0, -40.63, 0.05 } } },
        { "RBJ high pass", highPass, 44100.0, { { 100.0, -40.03, 0.05 }, { 500.0, -12.33, 0.05 }, { 1000.0, -3.01, 0.05 }, { 10000.0, 0.0, 0.05 } } },
        { "RBJ band pass 2", smoothed<RBJ::Design::BandPass2> ({ { idFrequency, 1000.0 }, { idBandwidth, 1.0 } }), 44100.0, { { 1000.0, 0.0, 0.05 }, { 707.1, -3.01, 0.05 }, { 500.0, -7.39, 0.05 }, { 2000.0, -7.44, 0.05 } } },
        { "RBJ band pass 1", smoothed<RBJ::Design::BandPass1> ({ { idFrequency, 1000.0 }, { idBandwidth, 1.0 } }), 44100.0, { { 1000.0, 2.98, 0.05 } } },
        { "RBJ band stop", smoothed<RBJ::Design::BandStop> ({ { idFrequency, 1000.0 }, { idBandwidth, 1.0 } }), 44100.0, { { 707.1, -3.01, 0.05 }, { 1414.2, -3.01, 0.05 }, { 100.0, -0.02, 0.05 } } },
        { "RBJ low shelf", lowShelf, 44100.0, { { 20.0, -6.0, 0.05 }, { 1000.0, -3.0, 0.05 }, { 10000.0, 0.0, 0.05 } } },
        { "RBJ high shelf", highShelf, 44100.0, { { 20.0, 0.0, 0.05 }, { 1000.0, -3.0, 0.05 }, { 20000.0, -6.0, 0.05 } } },
        { "RBJ band shelf", smoothed<RBJ::Design::BandShelf> ({ { idFrequency, 1000.0 }, { idGain, -6.0 }, { idBandwidth, 1.0 } }), 44100.0, { { 1000.0, -6.0, 0.05 }, { 100.0, -0.03, 0.05 } } },
        { "RBJ all pass", smoothed<RBJ::Design::AllPass> ({ { idFrequency, 1000.0 }, { idQ, 0.7071 } }), 44100.0, { { 100.0, 0.0, 0.05 }, { 1000.0, 0.0, 0.05 }, { 10000.0, 0.0, 0.05 } } },
        { "Butterworth low pass 4", bwLowPass (4), 44100.0, { { 1000.0, -3.01, 0.1 }, { 2000.0, -24.28, 0.1 } } },
        { "Butterworth low pass 4 48k", bwLowPass (4), 48000.0, { { 2000.0, -24.25, 0.1 } } },
        { "Butterworth low pass 4 96k", bwLowPass (4), 96000.0, { { 2000.0, -24.14, 0.1 } } },
        { "Butterworth low pass 1", bwLowPass (1), 44100.0, { { 2000.0, -7.03, 0.1 } } },
        { "Butterworth low pass 8", bwLowPass (8), 44100.0, { { 2000.0, -48.52, 0.1 } } },
        { "Butterworth high pass 4", smoothed<Butterworth::Design::HighPass<4>> ({ { idFrequency, 1000.0 }, { idOrder, 4.0 } }), 44100.0, { { 500.0, -24.14, 0.1 } } },
        { "Butterworth band pass 2", smoothed<Butterworth::Design::BandPass<2>> ({ { idFrequency, 1000.0 }, { idBandwidthHz, 500.0 }, { idOrder, 2.0 } }), 44100.0, { { 1000.0, 0.0, 0.05 }, { 780.8, -3.01, 0.2 }, { 1280.8, -3.01, 0.2 } } },
        { "Butterworth low shelf 2", smoothed<Butterworth::Design::LowShelf<2>> ({ { idFrequency, 1000.0 }, { idGain, -12.0 }, { idOrder, 2.0 } }), 44100.0, { { 20.0, -12.0, 0.2 }, { 1000.0, -6.0, 0.2 }, { 20000.0, 0.0, 0.2 } } },
        { "Butterworth band shelf 2", smoothed<Butterworth::Design::BandShelf<2>> ({ { idFrequency, 2000.0 }, { idBandwidthHz, 1720.0 }, { idGain, -12.0 }, { idOrder, 2.0 } }), 44100.0, { { 2000.0, -12.0, 0.3 }, { 1317.0, -6.0, 0.3 }, { 3037.0, -6.0, 0.3 }, { 5000.0, -0.4, 0.3 }, { 200.0, 0.0, 0.3 } } },
    };
}
} // namespace

TEST (FilterDesignLevels, SteadySinesMeetTheDesignedLevels)
{
    for (const auto& c : levelCases())
    {
        // One filter serves all points of a case; sineGainDb resets it before each tone, so no
        // state carries over from one point to the next.
        auto filter = c.make (c.rate);
        for (const auto& p : c.points)
            EXPECT_NEAR (sineGainDb (*filter, p.hz, c.rate), p.db, p.tolerance) << c.name << " at " << p.hz << " Hz";
    }
}

TEST (FilterDesignLevels, ResponseAgreesWithTheMeasuredLevels)
{
    for (const auto& c : levelCases())
    {
        auto filter = c.make (c.rate);
        for (int i = 0; i < 10; ++i)
        {
            // Ten points spaced evenly on a log scale, each about 1.946 times the one before. The
            // top one stays below half of 44100 Hz, the lowest rate in the table.
            const auto hz = 40.0 * std::pow (400.0, i / 9.0); // 40 Hz .. 16 kHz
            const auto measured = sineGainDb (*filter, hz, c.rate);
            EXPECT_NEAR (responseDb (*filter, hz, c.rate), measured, 0.05) << c.name << " at " << hz << " Hz";
        }
    }
}

TEST (FilterDesignLevels, NotchAndAllPassPhaseAtTheCentre)
{
    SmoothedFilterDesign<RBJ::Design::BandStop, 2, DirectFormI> notch (1024);
    // No sample rate is set here, so both checks rest on the design's default being the 44100 Hz
    // used below.
    setParams (notch, { { idFrequency, 1000.0 }, { idBandwidth, 1.0 } });
    // An upper bound, since an ideal notch has zero gain at its centre and so no finite level to
    // compare with.
    EXPECT_LT (sineGainDb (notch, 1000.0, 44100.0), -60.0);

    SmoothedFilterDesign<RBJ::Design::AllPass, 2, DirectFormI> allPass (1024);
    setParams (allPass, { { idFrequency, 1000.0 }, { idQ, 0.7071 } });
    const auto phase = std::arg (allPass.response (1000.0 / 44100.0));
    // The absolute value is taken because pi and -pi are the same phase, and the sign of a tiny
    // imaginary part decides which one std::arg returns.
    EXPECT_NEAR (std::abs (phase), juce::MathConstants<double>::pi, 1.0e-6);
}
