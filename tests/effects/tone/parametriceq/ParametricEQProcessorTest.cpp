/*
 * Measures an equaliser of three parameters per band from the outside. A test moves a band's own
 * gain, switch or filter design, delivers the pending parameter changes, prepares the processor
 * and then reads the gain in dB that sines of chosen frequencies get. Expected values are either
 * fixed levels or the readings of a second equaliser set up for comparison.
 */
#include "effects/tone/parametriceq/ParametricEQProcessor.h"

#include "dsp/filters/Designs.h"
#include "effects/InternalPluginFactory.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

using namespace rivetta::test;

namespace
{
// Finds the frequency by its id inside the design, so it works whichever position the parameter
// has there. The 0.0 start value would fail the cutoff comparison if the callback did not run.
double bandCutoff (DynFilterProcessor& band)
{
    double cutoff = 0.0;
    band.withDesign ([&] (Dsp::Filter& d) { cutoff = d.getParam (d.findParamIndex (Dsp::idFrequency)); });
    return cutoff;
}

// Goes to the gain of the band's own processor, not to one of the equaliser's twelve parameters.
void setBandGain (ParametricEQProcessor& eq, int band, float db)
{
    eq.getBand (band).getParam (DynFilterProcessor::gainIndex)->setValueInUnits (db);
}

class ParametricEQTest : public DataRootTest
{
protected:
    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_F (ParametricEQTest, ANewOneIsFlatWithItsBandsSpreadFromTwentyHertzToFiveKilohertz)
{
    auto made = createInternalPlugin (ParametricEQProcessor::id);
    auto* eq = dynamic_cast<ParametricEQProcessor*> (made.get());
    ASSERT_NE (eq, nullptr);
    EXPECT_EQ (eq->getName(), "Parametric EQ");
    ASSERT_EQ (eq->getNumParams(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (eq->getParam (i)->paramID, "p" + juce::String (i));
    // Names count bands from 1 and each band takes three parameters, so "Band 2" starts at index 3
    // * (2 - 1) = 3.
    EXPECT_EQ (eq->getParam (3)->getName (100), "Band 2 Fc");
    EXPECT_EQ (eq->getParam (4)->getName (100), "Band 2 Gain");
    EXPECT_EQ (eq->getParam (5)->getName (100), "Band 2 BW");
    EXPECT_FLOAT_EQ (eq->getParam (6)->getValue(), 0.6f);

    const double cutoffs[] = { 21.59, 100.68, 469.47, 4726.8 };
    // The tolerance is 0.01 % of the cutoff plus 0.01 Hz: about 0.012 Hz for the lowest band and
    // 0.48 Hz for the highest.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR (bandCutoff (eq->getBand (k)), cutoffs[k], 0.01 * cutoffs[k] / 100.0 + 0.01) << k;

    prepareEffect (*eq, head, 44100.0);
    for (const double hz : { 20.0, 50.0, 120.0, 300.0, 470.0, 1000.0, 2500.0, 4700.0, 10000.0, 20000.0 })
        EXPECT_NEAR (sineGainDb (*eq, hz, 44100.0), 0.0, 0.05) << hz;
}

TEST_F (ParametricEQTest, EachBandShapesItsOwnPartOfTheSpectrum)
{
    struct Case
    {
        int band;
        float gainDb;
        std::vector<std::pair<double, double>> levels; // Hz, dB
        double tolerance;
    };

    // Band 2 is a peak that has half its dB gain at both edges, and the edges lie around the
    // centre geometrically: sqrt (119.8 * 1839.8) = 469.47. Band 3 is a high shelf, with half its
    // gain at the cutoff, all of it at 20 kHz and next to nothing at 1 kHz.
    const Case cases[] = {
        { 2, 12.0f, { { 469.47, 12.0 }, { 119.8, 6.0 }, { 1839.8, 6.0 } }, 0.3 }, // edges 1720 Hz apart
        { 3, -12.0f, { { 4726.8, -6.0 }, { 20000.0, -12.0 } }, 0.2 },
        { 3, -12.0f, { { 1000.0, -0.03 } }, 0.05 },
    };

    for (const auto& c : cases)
    {
        ParametricEQProcessor eq;
        setBandGain (eq, c.band, c.gainDb);
        deliverParameterChanges();
        prepareEffect (eq, head, 44100.0);

        for (const auto& [hz, db] : c.levels)
            EXPECT_NEAR (sineGainDb (eq, hz, 44100.0), db, c.tolerance) << "band " << c.band << " at " << hz << " Hz";
    }
}

TEST_F (ParametricEQTest, ABandSwitchedOffPassesItsInputAndThePParametersMoveNothing)
{
    ParametricEQProcessor eq;
    setBandGain (eq, 1, 12.0f);
    setBandGain (eq, 2, -12.0f);
    deliverParameterChanges();
    prepareEffect (eq, head, 44100.0);
    const auto both = sineGainDb (eq, 469.47, 44100.0);
    const auto atBandOne = sineGainDb (eq, 100.68, 44100.0);

    eq.getBand (1).enabledParam.setValueInUnits (0.0f);
    const auto withoutBandOne = sineGainDb (eq, 469.47, 44100.0);

    // The reference never had band 1 raised, so equal readings mean that the switched-off band
    // adds nothing at all.
    ParametricEQProcessor onlyBandTwo;
    setBandGain (onlyBandTwo, 2, -12.0f);
    deliverParameterChanges();
    prepareEffect (onlyBandTwo, head, 44100.0);
    EXPECT_NEAR (withoutBandOne, sineGainDb (onlyBandTwo, 469.47, 44100.0), 0.01);
    EXPECT_GT (withoutBandOne, -12.5);
    // Band 1's boost reaches up to 469.47 Hz, so switching it off must show there; without this
    // check a switch that does nothing could go unnoticed.
    EXPECT_GT (std::abs (withoutBandOne - both), 1.0);
    EXPECT_GT (atBandOne, 6.0);

    // Both ends of the normalised range are tried on "Band 2 Fc", and the response must stay as it
    // was.
    for (const float v : { 0.0f, 1.0f })
    {
        eq.getParam (3)->setValue (v);
        deliverParameterChanges();
        EXPECT_NEAR (sineGainDb (eq, 469.47, 44100.0), withoutBandOne, 0.01) << v;
    }
}

TEST_F (ParametricEQTest, BandDesignsAndSettingsSurviveASaveAndReload)
{
    ParametricEQProcessor source;
    setBandGain (source, 2, 12.0f);
    // Puts another kind of filter into band 0, so the reload has to restore the design itself and
    // not just values for the default one.
    auto shelf = std::make_unique<Dsp::SmoothedFilterDesign<Dsp::RBJ::Design::LowShelf, 2, Dsp::DirectFormI>> (50);
    shelf->setParamById (Dsp::idFrequency, 200.0);
    shelf->setParamById (Dsp::idGain, -9.0);
    source.getBand (0).setFilter (std::move (shelf));
    source.getBand (3).enabledParam.setValueInUnits (0.0f);
    // The cut sits on the band that is switched off. If the switch were lost on reload, the 10 kHz
    // reading would drop far below the source's.
    setBandGain (source, 3, -12.0f);
    deliverParameterChanges();
    source.setDirty (false);
    juce::MemoryBlock saved;
    source.getStateInformation (saved);

    ParametricEQProcessor loaded;
    ASSERT_TRUE (loadStateInto (loaded, saved));
    deliverParameterChanges();
    EXPECT_FLOAT_EQ (loaded.getBand (3).enabledParam.getValueInUnits(), 0.0f);

    prepareEffect (source, head, 44100.0);
    prepareEffect (loaded, head, 44100.0);

    for (const double hz : { 50.0, 1000.0, 3000.0, 10000.0 })
        EXPECT_NEAR (sineGainDb (loaded, hz, 44100.0), sineGainDb (source, hz, 44100.0), 0.05) << hz;

    // Equal readings alone would also pass if both had lost the shelf, so its cut is checked as an
    // absolute level too.
    EXPECT_LT (sineGainDb (loaded, 50.0, 44100.0), -8.0);
}
