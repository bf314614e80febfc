/*
 * Checks the shape that sets each filter family apart: where it ripples, how steeply it falls, how
 * flat its delay is, and where its band edges and shelves lie. Filters are built at a 1000 Hz
 * cutoff unless told otherwise, and the main levels are taken twice, from a sine run through
 * process and from the computed response. Sweeps over many frequencies use the response alone.
 * Some expected levels are worked out from the family's polynomial, with the frequency first
 * mapped through the bilinear transform. The custom designs have no cutoff and are checked from
 * their pole and zero positions.
 */
#include "dsp/filters/Designs.h"

#include "FilterMeasurement.h"

#include <gtest/gtest.h>

#include <memory>

using namespace rivetta::test;
using namespace Dsp;

namespace
{
// Nothing in these tests sets idSampleRate, so the designs run at their default rate and the
// expected levels hold only while this constant equals it.
constexpr double rate = 44100.0;

template <class D>
std::unique_ptr<Filter> design (std::initializer_list<std::pair<int, double>> values)
{
    auto f = std::make_unique<FilterDesign<D, 1, DirectFormII>>();
    // Set before the list is applied, so a caller can still override the cutoff.
    f->setParamById (idFrequency, 1000.0);
    for (const auto& v : values)
        f->setParamById (v.first, v.second);
    return f;
}

// Checks a level both ways: a steady sine through process, and the response.
void expectLevel (Filter& f, double hz, double db, double tolerance, const char* what)
{
    // This call resets the filter first, so levels can be checked in any order and straight after
    // a parameter change.
    EXPECT_NEAR (sineGainDb (f, hz, rate), db, tolerance) << what << " at " << hz << " Hz (measured)";
    EXPECT_NEAR (responseDb (f, hz, rate), db, tolerance) << what << " at " << hz << " Hz (response)";
}

// x = tan (pi f / fs) / tan (pi Fc / fs), the prototype frequency the bilinear transform maps f to.
double warped (double hz)
{
    // The cutoff is fixed at the 1000 Hz that design sets, so warped (1000) is 1 and warped (2000)
    // is about 2.0102. A filter with another idFrequency would need its own reference here.
    return std::tan (juce::MathConstants<double>::pi * hz / rate) / std::tan (juce::MathConstants<double>::pi * 1000.0 / rate);
}

// Takes the negative slope of the phase over angular frequency, as a central difference across
// 0.02 Hz. The phase is not unwrapped, so hz must not sit where std::arg jumps between -pi and pi.
// At 500 Hz a delay of 0.336 ms means a phase near -1.06 rad, well clear of the jump.
double groupDelaySeconds (const Filter& f, double hz)
{
    const double d = 0.01;
    const auto before = std::arg (f.response ((hz - d) / rate)), after = std::arg (f.response ((hz + d) / rate));
    return -(after - before) / (juce::MathConstants<double>::twoPi * 2.0 * d);
}

// The first frequency, in steps of `step` Hz from `from`, where the response falls to the level.
double firstReaching (const Filter& f, double db, double from, double step)
{
    // The answer can lie up to one step above the true crossing, so the step limits the precision
    // a caller may ask for.
    for (double hz = from; hz < rate / 2; hz += step)
        if (responseDb (f, hz, rate) <= db)
            return hz;
    // Zero means the level was not reached below half the rate; a check against an expected edge
    // then fails.
    return 0.0;
}
} // namespace

TEST (FilterFamilies, ChebyshevTypeOneRipplesInThePassBand)
{
    auto lowPass = design<ChebyshevI::Design::LowPass<50>> ({ { idOrder, 4.0 }, { idRippleDb, 1.0 } });
    // An even order starts at the bottom of its ripple, so 10 Hz lies at -1 dB rather than 0. The
    // cutoff is the end of the ripple band, so 1000 Hz is at -1 dB too and not at -3.
    for (const auto& p : { std::pair { 10.0, -1.0 }, { 500.0, -0.27 }, { 1000.0, -1.0 }, { 2000.0, -34.07 }, { 5000.0, -69.24 } })
        expectLevel (*lowPass, p.first, p.second, 0.05, "order 4");

    // |H|^2 = 1 / (1 + e^2 T4^2 (x)), e^2 = 10^0.1 - 1.
    const auto e2 = std::pow (10.0, 0.1) - 1.0;
    // With x = 2.0102, T4 is about 99.3 and e^2 is 0.2589, which gives -10 log10 (1 + 0.2589 *
    // 9863) = -34.07 dB, the level in the list above.
    const auto x = warped (2000.0), t4 = 8 * std::pow (x, 4) - 8 * x * x + 1;
    EXPECT_NEAR (responseDb (*lowPass, 2000.0, rate), -10.0 * std::log10 (1.0 + e2 * t4 * t4), 0.01);

    double highest = -100.0;
    for (double hz = 10.0; hz <= 1000.0; hz += 5.0)
    {
        const auto db = responseDb (*lowPass, hz, rate);
        EXPECT_LE (db, 0.001) << hz;
        EXPECT_GE (db, -1.001) << hz;
        highest = std::max (highest, db);
    }
    // The limits in the loop would also accept a flat response at -0.5 dB; this shows that the
    // ripple really climbs to 0 dB.
    EXPECT_NEAR (highest, 0.0, 0.01);

    // The order changes on the live filter, which must recompute its coefficients without being
    // rebuilt.
    lowPass->setParamById (idOrder, 8.0);
    expectLevel (*lowPass, 2000.0, -80.03, 0.05, "order 8");

    auto highPass = design<ChebyshevI::Design::HighPass<50>> ({ { idOrder, 4.0 }, { idRippleDb, 1.0 } });
    expectLevel (*highPass, 1000.0, -1.0, 0.05, "high pass");
    // Not quite the mirror of the low pass at 2000 Hz: the warped ratio of 1000 to 500 Hz is
    // 2.0026 instead of 2.0102, so the level is -33.92 instead of -34.07 dB.
    expectLevel (*highPass, 500.0, -33.92, 0.05, "high pass");
}

TEST (FilterFamilies, ChebyshevTypeTwoRipplesInTheStopBand)
{
    auto lowPass = design<ChebyshevII::Design::LowPass<50>> ({ { idOrder, 4.0 }, { idStopDb, 40.0 } });
    expectLevel (*lowPass, 100.0, 0.0, 0.05, "order 4");
    expectLevel (*lowPass, 500.0, -3.12, 0.05, "order 4");
    // In this family the frequency marks the start of the stop band, so 1000 Hz is already at the
    // full -40 dB and the pass band ends well below it.
    expectLevel (*lowPass, 1000.0, -40.0, 0.2, "order 4");
    expectLevel (*lowPass, 2000.0, -46.20, 0.2, "order 4");
    expectLevel (*lowPass, 5000.0, -42.90, 0.2, "order 4");

    // The ripple peaks touch -40 dB, hence the 0.05 dB of slack. ASSERT ends the test at the first
    // miss instead of reporting up to 2101 points.
    for (double hz = 1000.0; hz <= 22000.0; hz += 10.0)
        ASSERT_LE (responseDb (*lowPass, hz, rate), -39.95) << hz;
}

TEST (FilterFamilies, EllipticRipplesInBothBands)
{
    auto lowPass = design<Elliptic::Design::LowPass<50>> ({ { idOrder, 4.0 }, { idRippleDb, 1.0 }, { idStopDb, 40.0 } });
    expectLevel (*lowPass, 1000.0, -1.0, 0.05, "order 4");
    expectLevel (*lowPass, 300.0, responseDb (*lowPass, 300.0, rate), 0.05, "order 4"); // measured as computed

    for (double hz = 10.0; hz <= 1000.0; hz += 5.0)
    {
        ASSERT_LE (responseDb (*lowPass, hz, rate), 0.001) << hz;
        ASSERT_GE (responseDb (*lowPass, hz, rate), -1.001) << hz;
    }

    // The search starts at the end of the pass band, where the level is still -1 dB, so the hit is
    // the far side of the transition band, about 512 Hz wide at order 4.
    const auto edge = firstReaching (*lowPass, -40.0, 1000.0, 0.5);
    EXPECT_NEAR (edge, 1512.0, 5.0);
    for (double hz = edge + 0.5; hz < 22000.0; hz += 2.0)
        ASSERT_LT (responseDb (*lowPass, hz, rate), -39.9) << hz;

    lowPass->setParamById (idOrder, 6.0);
    // Two more orders narrow the transition band from about 512 Hz to about 98 Hz.
    EXPECT_NEAR (firstReaching (*lowPass, -40.0, 1000.0, 0.5), 1098.0, 5.0);
}

TEST (FilterFamilies, BesselHasAFlatGroupDelay)
{
    auto lowPass = design<Bessel::Design::LowPass<25>> ({ { idOrder, 4.0 } });
    expectLevel (*lowPass, 1000.0, -3.01, 0.05, "order 4");
    expectLevel (*lowPass, 2000.0, -13.53, 0.1, "order 4");

    const auto delay = groupDelaySeconds (*lowPass, 20.0);
    // In milliseconds; 0.336 ms is about 14.8 samples at 44100 Hz.
    EXPECT_NEAR (delay * 1000.0, 0.336, 0.005);
    // At half the cutoff the delay may differ by no more than 0.5 percent from the one at 20 Hz.
    EXPECT_NEAR (groupDelaySeconds (*lowPass, 500.0), delay, 0.005 * delay);

    // Measured too: the delay of a low tone through process.
    const int n = 44100;
    std::vector<float> impulse ((size_t) n, 0.0f);
    impulse[0] = 1.0f;
    // Clears what the sine measurements left in the filter, which would otherwise add to the
    // impulse response.
    lowPass->reset();
    const auto out = runThrough (*lowPass, impulse);
    double weighted = 0.0, sum = 0.0;
    // The sum of n h[n] over the sum of h[n] is the group delay at 0 Hz, in samples. The divisor
    // is the gain at 0 Hz, near 1 for this low pass. With a delay of about 15 samples, 2000 are
    // ample for the response to die away.
    for (int i = 0; i < 2000; ++i)
    {
        weighted += i * (double) out[(size_t) i];
        sum += out[(size_t) i];
    }
    EXPECT_NEAR (weighted / sum / rate, delay, 0.01 * delay); // the centroid of the impulse response
}

TEST (FilterFamilies, LegendreFollowsTheOptimumLPolynomials)
{
    // |H|^2 = 1 / (1 + L_N (x^2)), L_N (1) = 1, monotonic, steepest at the cutoff.
    const auto l2 = [] (double w) { return w * w; };
    const auto l3 = [] (double w) { return 3 * w * w * w - 3 * w * w + w; };
    const auto l4 = [] (double w) { return 6 * std::pow (w, 4) - 8 * w * w * w + 3 * w * w; };

    auto lowPass = design<Legendre::Design::LowPass<25>> ({});

    // Each lambda has its own type, so std::function gives the pairs one common type to fit in a
    // single list.
    for (const auto& c : { std::pair { 2, std::function<double (double)> (l2) }, { 3, l3 }, { 4, l4 } })
    {
        lowPass->setParamById (idOrder, c.first);
        for (const double hz : { 500.0, 1000.0, 2000.0 })
        {
            const auto x = warped (hz);
            expectLevel (*lowPass, hz, -10.0 * std::log10 (1.0 + c.second (x * x)), 0.1, "Legendre");
        }
    }

    lowPass->setParamById (idOrder, 4.0);
    expectLevel (*lowPass, 1000.0, -3.01, 0.05, "order 4");
    // The formula for order 4 gives about -30.5 dB at 2000 Hz, against -24.28 dB for Butterworth,
    // so a margin of 3 dB is met with room to spare.
    EXPECT_LT (responseDb (*lowPass, 2000.0, rate), -24.28 - 3.0); // well steeper than Butterworth order 4

    for (const int order : { 4, 9, 25 })
    {
        lowPass->setParamById (idOrder, order);
        // Starts above 0 dB so that the first point passes; the 1.0e-9 below allows for rounding
        // where the curve is almost flat.
        double previous = 1.0;
        for (double hz = 10.0; hz <= 20000.0; hz *= 1.01)
        {
            const auto db = responseDb (*lowPass, hz, rate);
            ASSERT_LT (db, previous + 1.0e-9) << order << " at " << hz;
            previous = db;
        }
    }
}

TEST (FilterFamilies, BandAndShelfKinds)
{
    const std::initializer_list<std::pair<int, double>> band { { idOrder, 2.0 }, { idBandwidthHz, 500.0 } };

    auto bandPass = design<ChebyshevI::Design::BandPass<50>> (band);
    // The edges are 500 Hz apart and their product is about 1000 squared, so the band is centred
    // geometrically and not at 1030.8 Hz. No ripple is set, so the design's default applies.
    expectLevel (*bandPass, 780.8, -0.01, 0.2, "Chebyshev I band pass");
    expectLevel (*bandPass, 1280.8, -0.01, 0.2, "Chebyshev I band pass");
    for (double hz = 790.0; hz < 1280.0; hz += 5.0)
    {
        ASSERT_LE (responseDb (*bandPass, hz, rate), 0.001) << hz;
        ASSERT_GE (responseDb (*bandPass, hz, rate), -0.2) << hz;
    }

    // Held through the base class, so designs of different types can go through one loop.
    std::vector<std::unique_ptr<Filter>> stops;
    stops.push_back (design<Butterworth::Design::BandStop<50>> (band));
    stops.push_back (design<ChebyshevI::Design::BandStop<50>> (band));
    stops.push_back (design<ChebyshevII::Design::BandStop<50>> (band));
    stops.push_back (design<Elliptic::Design::BandStop<50>> (band));
    stops.push_back (design<Bessel::Design::BandStop<25>> (band));
    stops.push_back (design<Legendre::Design::BandStop<25>> (band));
    for (auto& f : stops)
    {
        EXPECT_LT (sineGainDb (*f, 1000.0, rate), -40.0) << f->getFamilyName();
        EXPECT_LT (responseDb (*f, 1000.0, rate), -40.0) << f->getFamilyName();
    }

    // One list serves all three kinds of shelf; a design without a bandwidth ignores that entry.
    const std::initializer_list<std::pair<int, double>> shelf { { idOrder, 2.0 }, { idBandwidthHz, 500.0 }, { idGain, -12.0 } };
    std::vector<std::unique_ptr<Filter>> lows, highs, bands;
    lows.push_back (design<Butterworth::Design::LowShelf<50>> (shelf));
    lows.push_back (design<ChebyshevI::Design::LowShelf<50>> (shelf));
    lows.push_back (design<ChebyshevII::Design::LowShelf<50>> (shelf));
    lows.push_back (design<Bessel::Design::LowShelf<25>> (shelf));
    highs.push_back (design<Butterworth::Design::HighShelf<50>> (shelf));
    highs.push_back (design<ChebyshevI::Design::HighShelf<50>> (shelf));
    highs.push_back (design<ChebyshevII::Design::HighShelf<50>> (shelf));
    bands.push_back (design<Butterworth::Design::BandShelf<50>> (shelf));
    bands.push_back (design<ChebyshevI::Design::BandShelf<50>> (shelf));
    bands.push_back (design<ChebyshevII::Design::BandShelf<50>> (shelf));

    for (auto& f : lows)
    {
        // Levels are taken far from the 1000 Hz transition, where the families agree to within 1
        // dB; near it their shapes differ.
        expectLevel (*f, 10.0, -12.0, 1.0, f->getFamilyName());
        expectLevel (*f, 20000.0, 0.0, 1.0, f->getFamilyName());
    }

    for (auto& f : highs)
    {
        expectLevel (*f, 10.0, 0.0, 1.0, f->getFamilyName());
        expectLevel (*f, 20000.0, -12.0, 1.0, f->getFamilyName());
    }

    for (auto& f : bands)
    {
        // The centre takes the full gain, while a decade to either side must be back near 0 dB.
        expectLevel (*f, 1000.0, -12.0, 1.0, f->getFamilyName());
        expectLevel (*f, 100.0, 0.0, 1.0, f->getFamilyName());
        expectLevel (*f, 10000.0, 0.0, 1.0, f->getFamilyName());
    }
}

TEST (FilterFamilies, CustomPolesAndZeros)
{
    FilterDesign<Custom::Design::OnePole, 1> onePole;
    setParams (onePole, { { idPole, 0.9 }, { idZero, 0.0 } });
    // The gain is not normalised: near 0 Hz a pole at 0.9 gives 1 / (1 - 0.9) = 10, or 20 dB. At
    // half the rate it gives 1 / 1.9, or -5.58 dB.
    EXPECT_NEAR (toDb (std::abs (onePole.response (10.0 / rate))), 20.0, 0.05);
    EXPECT_NEAR (sineGainDb (onePole, 10.0, rate), 20.0, 0.05);
    EXPECT_NEAR (toDb (std::abs (onePole.response (0.5))), -5.58, 0.05);

    FilterDesign<Custom::Design::TwoPole, 1> twoPole;
    setParams (twoPole, { { idPoleRho, 0.9 }, { idPoleTheta, juce::MathConstants<double>::halfPi }, { idZeroRho, 0.0 } });
    // The pole pair at radius 0.9 and angles of plus and minus pi / 2 peaks at a quarter of the
    // rate, with gain 1 / (1 - 0.81) = 5.26, or 14.42 dB.
    EXPECT_NEAR (toDb (std::abs (twoPole.response (0.25))), 14.42, 0.05);
    EXPECT_NEAR (sineGainDb (twoPole, rate / 4, rate), 14.42, 0.05);

    // No custom design may offer a cutoff parameter. The label is wrapped in std::string so that
    // the text is compared and not the pointer.
    for (const Filter* f : { (const Filter*) &onePole, (const Filter*) &twoPole })
        for (int i = 0; i < f->getNumParams(); ++i)
            EXPECT_NE (std::string (f->getParamInfo (i).getLabel()), "Fc");
}
