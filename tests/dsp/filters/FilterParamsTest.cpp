/*
 * Checks how filter parameters are scaled, found, stored and copied, and which channels process
 * touches. Control values from 0 to 1 map to native units through ParamInfo, while setParamById
 * takes native values and stores them unclamped. Copying between designs is stricter, since it
 * limits values to the target's range. The last test passes fewer channel pointers than the filter
 * has channels, or a null one, and looks at the buffers.
 */
#include "dsp/filters/Designs.h"

#include "FilterMeasurement.h"

#include <gtest/gtest.h>

using namespace rivetta::test;
using namespace Dsp;

TEST (FilterParams, ControlValuesMapToNativeValuesAndBack)
{
    struct Case
    {
        int id;
        double control, native;
    };

    // Frequency runs on a log scale from 10 to 22040 Hz, so the middle of the control is the
    // geometric mean, sqrt (10 * 22040) = 469.4677.
    const Case cases[] = {
        { idFrequency, 0.5, 469.4677 },
        { idFrequency, 0.0, 10.0 },
        { idFrequency, 1.0, 22040.0 },
        { idQ, 0.5, 1.0 },
        { idQ, 1.0, 16.0 },
        { idBandwidth, 0.5, 1.0 },
        { idBandwidth, 1.0, 16.0 },
        { idBandwidthHz, 0.5, 469.4677 },
        { idGain, 0.5, 0.0 },
        { idGain, 0.0, -24.0 },
        { idSlope, 1.0, 4.0 },
        { idSlope, 0.5, 1.0 },
        { idRippleDb, 1.0, 12.0 },
        { idRippleDb, 0.0, 0.001 },
        { idStopDb, 0.0, 3.0 },
        { idStopDb, 1.0, 60.0 },
        { idPole, 0.5, 0.0 },
        { idZeroTheta, 1.0, juce::MathConstants<double>::pi },
    };

    for (const auto& c : cases)
    {
        const auto info = ParamInfo::forId (c.id);
        // The tolerance is relative for large values and absolute for small ones: 2.204 Hz at
        // 22040 Hz, but 1.0e-4 where the native value is 0.
        EXPECT_NEAR (info.toNativeValue (c.control), c.native, 1.0e-4 * std::max (1.0, std::abs (c.native))) << info.getName();

        for (const double control : { 0.0, 0.1, 0.37, 0.5, 0.99, 1.0 })
            EXPECT_NEAR (info.toControlValue (info.toNativeValue (control)), control, 1.0e-9) << info.getName();
    }

    const auto order = ParamInfo::forId (idOrder, 8);
    EXPECT_EQ (order.getMin(), 1.0);
    EXPECT_EQ (order.getMax(), 8.0);
    EXPECT_EQ (order.getDefaultValue(), 2.0);
    // A straight line from 1 to 8 gives 1 + 0.49 * 7 = 4.43, which has to come out as 4.
    EXPECT_EQ (order.toNativeValue (0.49), 4.0); // whole numbers only
}

TEST (FilterParams, IdsAreFoundFromTheLastEntryAndAbsentIdsChangeNothing)
{
    FilterDesign<RBJ::Design::LowPass, 2, DirectFormI> lowPass;
    ASSERT_EQ (lowPass.getNumParams(), 3);
    EXPECT_EQ (lowPass.findParamIndex (idSampleRate), 0);
    EXPECT_EQ (lowPass.findParamIndex (idFrequency), 1);
    EXPECT_EQ (lowPass.findParamIndex (idQ), 2);
    EXPECT_EQ (lowPass.findParamIndex (idStopDb), -1);

    const auto before = lowPass.getParams();
    // This design has no such id, so the lookup gives -1, and that index must not be written
    // through.
    lowPass.setParamById (idStopDb, 30.0);
    const auto after = lowPass.getParams();
    for (int i = 0; i < lowPass.getNumParams(); ++i)
        EXPECT_EQ (after[i], before[i]);

    // Values are stored as given; the caller clamps.
    lowPass.setParamById (idQ, 40.0);
    // 40 lies above 16, the top of the control range for Q, and is still kept.
    EXPECT_EQ (lowPass.getParam (2), 40.0);
    EXPECT_EQ (lowPass.getParamInfo (1).getLabel(), std::string ("Fc"));
    EXPECT_EQ (lowPass.getParamInfo (2).getLabel(), std::string ("Q"));
}

TEST (FilterParams, CopyingTakesSharedIdsLimitedToTheNewRangeAndDefaultsTheRest)
{
    FilterDesign<RBJ::Design::LowPass, 1> source;
    // Q is deliberately out of range here, so the copies below can show whether it is limited.
    setParams (source, { { idSampleRate, 48000.0 }, { idFrequency, 3000.0 }, { idQ, 20.0 } });

    FilterDesign<RBJ::Design::BandPass2, 1> bandPass;
    // Moves the bandwidth off its default; without this the check for 1.0 would pass even if the
    // copy left the bandwidth alone.
    bandPass.setParamById (idBandwidth, 4.0);
    bandPass.copyParamsFrom (source);
    EXPECT_EQ (bandPass.getParam (0), 48000.0);
    EXPECT_EQ (bandPass.getParam (1), 3000.0);
    EXPECT_EQ (bandPass.getParam (2), 1.0); // the bandwidth starts again at its default

    FilterDesign<RBJ::Design::LowPass, 2> lowPass;
    lowPass.copyParamsFrom (source);
    EXPECT_EQ (lowPass.getParam (1), 3000.0);
    // The source's 20 is cut to 16 here, although setParamById would have stored it.
    EXPECT_EQ (lowPass.getParam (2), 16.0);

    FilterDesign<Butterworth::Design::BandShelf<2>, 1> shelf;
    // The source supplies only the sample rate and the frequency to this design, so the other
    // three values must be defaults.
    shelf.copyParamsFrom (source);
    EXPECT_EQ (shelf.getParam (shelf.findParamIndex (idFrequency)), 3000.0);
    EXPECT_EQ (shelf.getParam (shelf.findParamIndex (idBandwidthHz)), 1720.0);
    EXPECT_EQ (shelf.getParam (shelf.findParamIndex (idGain)), -6.0);
    EXPECT_EQ (shelf.getParam (shelf.findParamIndex (idOrder)), 2.0);
}

TEST (FilterParams, OneChannelPointerFiltersThatChannelAndTouchesNothingElse)
{
    SmoothedFilterDesign<RBJ::Design::LowPass, 2, DirectFormI> filter (1024);
    setParams (filter, { { idFrequency, 200.0 } });

    const auto input = sineSignal (5000.0, 44100.0, 4096);
    auto left = input, right = input;
    float* both[] = { left.data(), right.data() };
    filter.process (4096, both, 1);
    // The tone lies 25 times above the cutoff, where a second-order low pass leaves about 0.0015
    // of it. The first half is skipped to let the start-up transient pass.
    EXPECT_LT (peakOf (left.data() + 2048, 2048), 0.01f);
    // An exact comparison: the second channel must keep every sample unchanged.
    EXPECT_EQ (right, input);

    // A null pointer is skipped as well.
    auto again = input;
    // The null comes first, so the filter has to skip it and still go on to the next channel
    // instead of stopping there.
    float* withNull[] = { nullptr, again.data() };
    filter.process (4096, withNull, 2);
    EXPECT_LT (peakOf (again.data() + 2048, 2048), 0.01f);
}
