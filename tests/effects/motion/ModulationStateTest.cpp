// What the modulation effects keep in their saved state: their LFO's wave, "Freq" in measures and
// "Warp", and the ring modulator's sections.
#include "effects/motion/ModulationRig.h"
#include "effects/motion/chorus/ChorusProcessor.h"
#include "effects/motion/flanger/FlangerProcessor.h"
#include "effects/motion/ringmod/RingModProcessor.h"
#include "effects/motion/tremolo/TremoloProcessor.h"
#include "effects/motion/vibrato/VibratoProcessor.h"

using namespace rivetta::test;

namespace
{
// Each test sets up a source effect, copies its state into a fresh target, and compares the two
// through their parameters and oscillators.
class ModulationState : public DataRootTest
{
protected:
    // Saves the source's state and loads it into the target, waiting until the load has ended.
    static bool copyState (InternalPlugin& source, InternalPlugin& target)
    {
        juce::MemoryBlock state;
        source.getStateInformation (state);
        // Read before the load is requested, so a load that ends before the wait begins still
        // shows as a higher count.
        const auto loads = target.hookCalls->loadTree.load();
        if (! target.setStateFromData (state.getData(), (int) state.getSize(), true))
            return false;
        // Both conditions matter: the count shows that a load has run, and isBusy that nothing is
        // still in progress. A timeout makes the copy fail.
        const bool loaded = pumpUntil ([&] { return target.hookCalls->loadTree.load() > loads && ! target.isBusy(); }, 10000);
        pumpMessages (50); // the parameters' late reports
        return loaded;
    }

    static MidiParam* named (InternalPlugin& p, const juce::String& name)
    {
        for (int i = 0; i < p.getNumParams(); ++i)
            if (p.getParam (i)->getName (30) == name)
                return p.getParam (i);
        // The tests use the result without checking it, so the names they pass must match exactly,
        // including case and spaces.
        return nullptr;
    }

    // The accessor is passed in because the effects are asked for their LFO through their own
    // type. An empty warpName skips the warp steps for an effect without such a control.
    template <typename Effect>
    void checkLfoSettingsSurvive (const juce::String& warpName, WaveGenProcessor& (*lfoOf) (Effect&) )
    {
        Effect source, target;
        lfoOf (source).oscillator.setWaveType (WaveOscillator::square);
        named (source, "Freq")->setValueInUnits (0.5f);
        if (warpName.isNotEmpty())
            named (source, warpName)->setValueInUnits (30.0f);
        // Confirms the premise first: unless the source is in measures, finding the target in
        // measures would prove nothing about the copy.
        ASSERT_EQ (named (source, "Freq")->getUnits(), "meas");

        ASSERT_TRUE (copyState (source, target)) << source.getName();
        EXPECT_EQ (lfoOf (target).oscillator.getWaveType(), (int) WaveOscillator::square) << source.getName();
        EXPECT_EQ (named (target, "Freq")->getUnits(), "meas") << source.getName();
        EXPECT_FLOAT_EQ (named (target, "Freq")->getValueInUnits(), 0.5f) << source.getName();
        if (warpName.isNotEmpty())
            EXPECT_FLOAT_EQ (named (target, warpName)->getValueInUnits(), 30.0f) << source.getName();
    }
};

template <typename Effect>
WaveGenProcessor& lfoMember (Effect& e)
{
    // Works for any effect with a WaveGenProcessor member called lfo. The ring modulator's carrier
    // is reached directly in its own test.
    return e.lfo;
}
} // namespace

TEST_F (ModulationState, EachLfoKeepsItsWaveFrequencyAndWarp)
{
    checkLfoSettingsSurvive<FlangerProcessor> ("Warp", &lfoMember<FlangerProcessor>);
    checkLfoSettingsSurvive<ChorusProcessor> ({}, &lfoMember<ChorusProcessor>); // no warp of its own
    checkLfoSettingsSurvive<TremoloProcessor> ("Skew", &lfoMember<TremoloProcessor>);
    checkLfoSettingsSurvive<VibratoProcessor> ("Skew", &lfoMember<VibratoProcessor>);
}

TEST_F (ModulationState, TheRingModulatorKeepsItsCarrierAndSections)
{
    RingModProcessor source, target;
    source.carrier.oscillator.setWaveType (WaveOscillator::triangle);
    named (source, "Freq")->setValueInUnits (7.0f);
    named (source, "Flanger Enable")->setValueInUnits (1.0f);
    named (source, "Flanger Feedback")->setValueInUnits (30.0f);
    named (source, "Chorus Enable")->setValueInUnits (1.0f);
    named (source, "Chorus Depth")->setValueInUnits (40.0f);
    named (source, "Filter Enable")->setValueInUnits (1.0f);
    named (source, "Filter F")->setValueInUnits (2000.0f);
    // A different wave from the carrier's triangle, so a load that mixed up the two oscillators
    // would show.
    source.flanger.lfo.oscillator.setWaveType (WaveOscillator::risingSaw);

    ASSERT_TRUE (copyState (source, target));
    EXPECT_EQ (target.carrier.oscillator.getWaveType(), (int) WaveOscillator::triangle);
    EXPECT_EQ (target.flanger.lfo.oscillator.getWaveType(), (int) WaveOscillator::risingSaw);
    // Compares with what the source reports, not with the numbers set above, so any rounding by a
    // parameter itself does not count as a loss.
    for (const auto* name : { "Freq", "Flanger Enable", "Flanger Feedback", "Chorus Enable", "Chorus Depth", "Filter Enable", "Filter F" })
        EXPECT_NEAR (named (target, name)->getValueInUnits(), named (source, name)->getValueInUnits(), 0.01f) << name;
    // Reads the section's own member as well, not only the parameter found by name.
    EXPECT_EQ (target.flanger.enabledParam.getValueInUnits(), 1.0f);
}
