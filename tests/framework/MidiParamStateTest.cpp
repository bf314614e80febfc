/*
 * Pins down how a parameter's state travels through juce::ValueTree. saveState and loadState use
 * one child per parameter, named by its identifier and holding ranges, units, quantisation and
 * value; saveSettings and loadSettings wrap inversion and, in save mode 2, a nested record of the
 * same layout. Tests either round-trip a saved record or edit one made by hand before loading it.
 * Ranges, quantisation and save mode are set up before a load, because they decide what is taken
 * from the record.
 */
#include "framework/MidiParam.h"
#include "support/ParamTestSupport.h"
#include "framework/ParameterAutomator.h"
#include "support/TempDataRoot.h"

#include <limits>

using namespace rivetta::test;

namespace
{
class MidiParamStateTest : public DataRootTest
{
};

// Starts from 0..1 and lets setRange move the outer range to min..max, so min must lie below max:
// an empty or backwards range is ignored and would leave 0..1 in place.
std::unique_ptr<MidiParam> makeParam (const juce::String& name, float min, float max, const juce::String& units)
{
    auto p = std::make_unique<MidiParam> (name, juce::NormalisableRange<float> { 0.0f, 1.0f });
    p->setRange (min, max);
    p->setUnits (units);
    return p;
}

// The id must be the parameter's identifier, not its display name: "Dry Mix" is looked up as
// "DryMix". ValueTree objects are shared handles, so a test can go on editing the record through
// parent.getChild (0) after this returns.
juce::ValueTree recordWithValue (const juce::Identifier& id, const juce::var& value)
{
    juce::ValueTree parent ("state");
    juce::ValueTree child (id);
    child.setProperty ("value", value, nullptr);
    parent.appendChild (child, nullptr);
    return parent;
}
} // namespace

TEST_F (MidiParamStateTest, RecordRoundTripsRangesQuantisationUnitsAndValue)
{
    auto source = makeParam ("Delay Time", 0.0f, 1000.0f, "ms");
    source->setQuantisedRange (ParameterValueObject::Beat, { 0.0f, 4.0f }, false);
    source->setRange (100.0f, 800.0f); // narrows the plain current range
    // Set after the narrowing, as setRange clamps the value. 250 lies inside both 0..1000 and
    // 100..800, so neither range alters it.
    source->setValueInUnits (250.0f);

    juce::ValueTree parent ("Plugin");
    source->saveState (parent);

    const auto child = parent.getChildWithName ("DelayTime");
    ASSERT_TRUE (child.isValid());
    // The position of each property is part of the stored layout. ValueTree keeps properties in
    // the order they were first set, so reordering the writes in saveState fails here even when
    // each value is right.
    const char* order[] = { "UnQ_Prop_CurrentRange_min", "UnQ_Prop_CurrentRange_max", "Beat_Prop_CurrentRange_min",
                            "Beat_Prop_CurrentRange_max", "Pitch_Prop_CurrentRange_min", "Pitch_Prop_CurrentRange_max",
                            "units", "QIndex", "pitch_QIndex", "value" };
    // Stops the test before the loop if the count is off; an eleventh property would otherwise go
    // unnoticed, since the loop looks at ten.
    ASSERT_EQ (child.getNumProperties(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (child.getPropertyName (i).toString(), juce::String (order[i]));
    // The record holds display units: 250, not 0.25, its position on the 0..1000 scale.
    EXPECT_DOUBLE_EQ ((double) child["value"], 250.0);
    EXPECT_FALSE (child.getChildWithName ("Automator").isValid());

    // saving again updates the same child rather than adding one
    source->saveState (parent);
    EXPECT_EQ (parent.getNumChildren(), 1);

    // The target declares the wide 0..1000 range and never narrows it, so the 100..800 found below
    // can only come from the record.
    auto target = makeParam ("Delay Time", 0.0f, 1000.0f, "ms");
    target->setQuantisedRange (ParameterValueObject::Beat, { 0.0f, 4.0f }, false);
    target->loadState (parent);
    EXPECT_FLOAT_EQ (target->getValueInUnits(), 250.0f);
    EXPECT_FLOAT_EQ (target->getCurrentRange().start, 100.0f);
    EXPECT_FLOAT_EQ (target->getCurrentRange().end, 800.0f);
    EXPECT_EQ (target->getUnits(), "ms");
    // The mirror has to follow a load too, under the same property names as the record.
    EXPECT_EQ (target->getStateMirror()["units"].toString(), "ms");
    EXPECT_DOUBLE_EQ ((double) target->getStateMirror()["UnQ_Prop_CurrentRange_min"], 100.0);
}

TEST_F (MidiParamStateTest, MissingValueGivesTheDeclaredDefault)
{
    auto p = makeParam ("Cutoff", 0.0f, 100.0f, "Hz");
    p->setSkew (2.0f);
    // The default is a linear fraction of the range, so 0.5 means 50 Hz of 0..100. On the skewed
    // host scale the same point is 0.5 squared, 0.25, which is why the two checks below expect
    // different numbers.
    p->setDefaultValue (0.5f, true);
    // Moves the value well away from 50, so that a load which left it alone would fail.
    p->setValueInUnits (90.0f);

    juce::ValueTree parent ("state");
    parent.appendChild (juce::ValueTree ("Cutoff"), nullptr); // a record without "value"
    p->loadState (parent);

    EXPECT_NEAR (p->getValue(), 0.25f, 1.0e-5f);
    EXPECT_NEAR (p->getValueInUnits(), 50.0f, 1.0e-3f);

    // a missing record does the same and leaves an empty child behind
    p->setValueInUnits (90.0f);
    juce::ValueTree empty ("state");
    p->loadState (empty);
    EXPECT_NEAR (p->getValueInUnits(), 50.0f, 1.0e-3f);
    EXPECT_TRUE (empty.getChildWithName ("Cutoff").isValid());
}

TEST_F (MidiParamStateTest, StoredValuesAreHeldInsideTheCurrentRange)
{
    struct Case
    {
        double stored;
        float expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Three outcomes: a value in range is taken, a finite one outside is clamped to the nearer end
    // (1e9 gives 80, -1e9 gives 10), and NaN or an infinity is dropped, leaving the 30 set
    // beforehand. An infinity is therefore not treated as a very large number.
    const Case cases[] = { { 42.0, 42.0f }, { nan, 30.0f }, { inf, 30.0f }, { -inf, 30.0f }, { 1.0e9, 80.0f }, { -1.0e9, 10.0f } };

    for (const auto& c : cases)
    {
        auto p = makeParam ("Level", 0.0f, 100.0f, "dB");
        p->setRange (10.0f, 80.0f);
        p->setValueInUnits (30.0f);

        auto parent = recordWithValue ("Level", c.stored);
        // The record repeats the range already set, so the limits are 10 and 80 before and after
        // the ranges are loaded.
        parent.getChild (0).setProperty ("UnQ_Prop_CurrentRange_min", 10.0, nullptr);
        parent.getChild (0).setProperty ("UnQ_Prop_CurrentRange_max", 80.0, nullptr);
        p->loadState (parent);
        EXPECT_FLOAT_EQ (p->getValueInUnits(), c.expected) << c.stored;
    }
}

TEST_F (MidiParamStateTest, QuantisationIndexIsIgnoredOnPercentAndMixParameters)
{
    // "%" units: a saved beat type of 3 is not taken
    auto percent = makeParam ("Depth", 0.0f, 100.0f, "%");
    // With a beat range configured, the units are what keeps the saved index out; the "ms"
    // parameter at the end has the same setup and accepts it.
    percent->setQuantisedRange (ParameterValueObject::Beat, { 0.0f, 4.0f }, false);
    auto parent = recordWithValue ("Depth", 50.0);
    parent.getChild (0).setProperty ("QIndex", 3, nullptr);
    percent->loadState (parent);
    EXPECT_EQ (percent->getValueObject()->getBeatType(), 0);
    EXPECT_EQ (percent->getUnits(), "%");

    // a "Mix" parameter with beat quantisation on: it is switched off
    auto mix = makeParam ("Dry Mix", 0.0f, 1.0f, "");
    mix->setQuantisedRange (ParameterValueObject::Beat, { 0.0f, 4.0f }, false);
    // Starts from beat type 2, so the 0 expected after loading shows an active switch-off, not
    // just a saved index that was passed over. The units are empty here, which keeps the percent
    // rule out of the result.
    mix->setBeatQuantisation (2);
    auto mixParent = recordWithValue ("DryMix", 0.5);
    mixParent.getChild (0).setProperty ("QIndex", 3, nullptr);
    mix->loadState (mixParent);
    EXPECT_EQ (mix->getValueObject()->getBeatType(), 0);

    // a plain parameter takes it
    auto beat = makeParam ("Rate", 0.0f, 1.0f, "ms");
    beat->setQuantisedRange (ParameterValueObject::Beat, { 0.0f, 4.0f }, false);
    auto beatParent = recordWithValue ("Rate", 1.0);
    beatParent.getChild (0).setProperty ("QIndex", 3, nullptr);
    beat->loadState (beatParent);
    EXPECT_EQ (beat->getValueObject()->getBeatType(), 3);
}

TEST_F (MidiParamStateTest, MetaParameterKeepsItsValue)
{
    auto p = makeParam ("Macro", 0.0f, 10.0f, "");
    p->setMeta (true);
    p->setValueInUnits (7.0f);
    // 2 is a valid value inside 0..10, so only the meta flag can keep it from replacing the 7.
    p->loadState (recordWithValue ("Macro", 2.0));
    EXPECT_FLOAT_EQ (p->getValueInUnits(), 7.0f);
}

TEST_F (MidiParamStateTest, RunningOscillatorSavesAndLoadsItsBase)
{
    auto p = makeParam ("Pan", -1.0f, 1.0f, "");
    p->setValueInUnits (0.5f);
    auto* automator = p->getOrCreateAutomator();
    // The base is on the 0..1 scale while the value is in display units. On this -1..1 range a
    // base of 0.3 corresponds to -0.4, and neither equals the 0.5 set above, so the checks can
    // tell which number was saved.
    automator->setBaseValue (0.3f);
    automator->setActive (true);

    juce::ValueTree parent ("state");
    p->saveState (parent);
    const auto child = parent.getChildWithName ("Pan");
    // While the oscillator runs, "value" holds the base in place of the display value. The
    // "Automator" child beside it marks the record as one of this kind.
    EXPECT_NEAR ((double) child["value"], 0.3, 1.0e-6);
    ASSERT_TRUE (child.getChildWithName ("Automator").isValid());

    auto loaded = makeParam ("Pan", -1.0f, 1.0f, "");
    // Differs from 0.3, -0.4 and 0.5, so a base written into the value, converted or not, would
    // show.
    loaded->setValueInUnits (-0.25f);
    loaded->loadState (parent);
    // The fresh parameter never asked for an automator; loadState has to create it from the child.
    // The assertion guards the dereference further down.
    ASSERT_NE (loaded->getAutomator(), nullptr);
    EXPECT_TRUE (loaded->isAutomationRunning());
    EXPECT_NEAR (loaded->getAutomator()->getBaseValue(), 0.3f, 1.0e-6f);
    EXPECT_FLOAT_EQ (loaded->getValueInUnits(), -0.25f); // the 0..1 base never lands in the value

    // once stopped, a save removes the old "Automator" child and a load switches the oscillator off
    automator->setActive (false);
    // Saves into the same tree on purpose. The child left from the first save must go, as a later
    // load would take it for a running oscillator.
    p->saveState (parent);
    EXPECT_FALSE (parent.getChildWithName ("Pan").getChildWithName ("Automator").isValid());
    loaded->loadState (parent);
    EXPECT_FALSE (loaded->isAutomationRunning());
}

TEST_F (MidiParamStateTest, SettingsHoldInversionMidiMapAndModeTwoState)
{
    auto p = makeParam ("Live", 0.0f, 1.0f, "");
    p->setSaveMode (2);
    juce::ValueTree settings ("settings");
    // Has to come before addMapEntry, so that the learner already has a tree to write the new
    // entry to.
    p->loadSettings (settings); // the learner now writes its map into this tree
    p->setInverted (true);
    p->setValueInUnits (1.0f);
    p->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 20, 0), {}));
    p->saveSettings (settings);

    const auto child = settings.getChildWithName ("Live");
    ASSERT_TRUE (child.isValid());
    EXPECT_TRUE ((bool) child["inverted"]);
    // Two levels share the name "Live": the outer child holds the inversion flag, the inner one is
    // a full record with the ten properties in saveState's order, plus the MIDI map.
    const auto nested = child.getChildWithName ("Live");
    ASSERT_TRUE (nested.isValid());
    EXPECT_EQ (nested.getNumProperties(), 10);
    EXPECT_EQ (nested.getPropertyName (0).toString(), "UnQ_Prop_CurrentRange_min");
    EXPECT_EQ (nested.getPropertyName (9).toString(), "value");
    EXPECT_TRUE (nested.getChildWithName ("midiMap").isValid());

    // a mode-0 parameter writes only "inverted"
    auto plain = makeParam ("Gain", 0.0f, 1.0f, "dB");
    plain->saveSettings (settings);
    EXPECT_EQ (settings.getChildWithName ("Gain").getNumChildren(), 0);

    // read back from a copy of the file's tree into a fresh parameter
    auto copy = settings.createCopy();
    auto restored = makeParam ("Live", 0.0f, 1.0f, "");
    restored->setSaveMode (2);
    restored->loadSettings (copy);
    EXPECT_TRUE (restored->isInverted());
    EXPECT_EQ (restored->getNumMappings(), 1);
    // Inversion mirrors the host scale, not display units. A load that passed the stored 1 through
    // the inverted scale would end at 0.
    EXPECT_FLOAT_EQ (restored->getValueInUnits(), 1.0f);
}

TEST_F (MidiParamStateTest, ModeTwoRestoresOnlyValueFromAnyRecord)
{
    auto p = makeParam ("Volume", 0.0f, 100.0f, "dB");
    p->setSaveMode (2);

    // 40 fits both the stored 20..60 and the declared 0..100, so the value loads the same either
    // way and the range checks below show which range is in force.
    auto parent = recordWithValue ("Volume", 40.0);
    auto child = parent.getChild (0);
    child.setProperty ("UnQ_Prop_CurrentRange_min", 20.0, nullptr);
    child.setProperty ("UnQ_Prop_CurrentRange_max", 60.0, nullptr);
    child.setProperty ("units", "ms", nullptr);
    p->loadState (parent);

    EXPECT_FLOAT_EQ (p->getValueInUnits(), 40.0f);
    EXPECT_FLOAT_EQ (p->getCurrentRange().start, 0.0f);
    EXPECT_FLOAT_EQ (p->getCurrentRange().end, 100.0f);
    EXPECT_EQ (p->getUnits(), "dB");
}

TEST_F (MidiParamStateTest, DamagedRangesFallBackToTheOuterRange)
{
    auto p = makeParam ("Freq", 20.0f, 200.0f, "Hz");
    auto parent = recordWithValue ("Freq", 100.0);
    auto child = parent.getChild (0);
    child.setProperty ("UnQ_Prop_CurrentRange_min", 150.0, nullptr); // backwards
    child.setProperty ("UnQ_Prop_CurrentRange_max", 50.0, nullptr);
    p->loadState (parent);
    EXPECT_FLOAT_EQ (p->getCurrentRange().start, 20.0f);
    EXPECT_FLOAT_EQ (p->getCurrentRange().end, 200.0f);
    // A bad range does not discard the value stored beside it.
    EXPECT_FLOAT_EQ (p->getValueInUnits(), 100.0f);

    // The handle still points into the same record, so this reloads it with new bounds. Clamping
    // -1e6 gives 20, and NaN, which has no nearest end, gives way to 200.
    child.setProperty ("UnQ_Prop_CurrentRange_min", -1.0e6, nullptr); // pulled inside the outer range
    child.setProperty ("UnQ_Prop_CurrentRange_max", std::numeric_limits<double>::quiet_NaN(), nullptr);
    p->loadState (parent);
    EXPECT_FLOAT_EQ (p->getCurrentRange().start, 20.0f);
    EXPECT_FLOAT_EQ (p->getCurrentRange().end, 200.0f);
}

// Bounds that are not finite as a float, or not in order, leave that mode with the parameter's own range;
// the rest of the record still loads.
TEST_F (MidiParamStateTest, CraftedRangeBoundsKeepTheParametersOwnRange)
{
    // 1e308 is a finite double but far above the largest float, about 3.4e38. Testing the stored
    // double for finiteness is not enough; the bound must be judged as a float.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        const char* minKey;
        double min;
        const char* maxKey;
        double max;
    };
    const Case cases[] = {
        { "pitch max 1e308", "Pitch_Prop_CurrentRange_min", -12.0, "Pitch_Prop_CurrentRange_max", 1.0e308 },
        { "pitch min -1e308", "Pitch_Prop_CurrentRange_min", -1.0e308, "Pitch_Prop_CurrentRange_max", 12.0 },
        { "pitch infinite", "Pitch_Prop_CurrentRange_min", -inf, "Pitch_Prop_CurrentRange_max", inf },
        { "pitch not a number", "Pitch_Prop_CurrentRange_min", nan, "Pitch_Prop_CurrentRange_max", 12.0 },
        { "pitch backwards", "Pitch_Prop_CurrentRange_min", 12.0, "Pitch_Prop_CurrentRange_max", -12.0 },
        { "pitch empty", "Pitch_Prop_CurrentRange_min", 3.0, "Pitch_Prop_CurrentRange_max", 3.0 },
        { "beat max 1e308", "Beat_Prop_CurrentRange_min", 0.0, "Beat_Prop_CurrentRange_max", 1.0e308 },
        { "beat backwards", "Beat_Prop_CurrentRange_min", 4.0, "Beat_Prop_CurrentRange_max", 1.0 },
        { "plain max 1e308", "UnQ_Prop_CurrentRange_min", -24.0, "UnQ_Prop_CurrentRange_max", 1.0e308 },
    };

    // Each record damages one pair of bounds and leaves the other two pairs out, so a case covers
    // both a bad pair and missing ones.
    for (const auto& c : cases)
    {
        auto p = makeParam ("Pitch", -24.0f, 24.0f, "");
        p->setQuantisedRange (ParameterValueObject::Beat, { 0.0f, 4.0f }, false);
        p->setQuantisedRange (ParameterValueObject::Pitch, { -24.0f, 24.0f, 0.0f, 1.0f }, false);
        // Pitch mode is on before the load and the record asks for the same setting, so a damaged
        // pitch range is hit while it is the active one.
        p->setPitchQuantisation (0xFFF);

        auto parent = recordWithValue ("Pitch", 5.0);
        auto child = parent.getChild (0);
        child.setProperty ("pitch_QIndex", 0xFFF, nullptr);
        child.setProperty ("units", "semis", nullptr);
        child.setProperty (c.minKey, c.min, nullptr);
        child.setProperty (c.maxKey, c.max, nullptr);
        p->loadState (parent);

        // Looks at all three modes, not just the damaged one. With "beat backwards", 4..1 must
        // leave beat at 0..4 and must not disturb the -24..24 of plain and pitch.
        for (auto mode : { ParameterValueObject::Plain, ParameterValueObject::Beat, ParameterValueObject::Pitch })
        {
            const auto current = p->getValueObject()->getModeRanges (mode).currentRange;
            const auto outer = p->getValueObject()->getModeRanges (mode).outerRange;
            // Needed besides the comparison with the outer range: if a load widened both ranges to
            // infinity, they would still compare equal.
            EXPECT_TRUE (std::isfinite (current.start) && std::isfinite (current.end)) << c.what;
            // Strictly less, because a range such as 3..3 has no width to map onto 0..1.
            EXPECT_LT (current.start, current.end) << c.what;
            EXPECT_FLOAT_EQ (current.start, outer.start) << c.what << ", mode " << (int) mode;
            EXPECT_FLOAT_EQ (current.end, outer.end) << c.what << ", mode " << (int) mode;
        }

        // the rest of the record is taken, and a save writes the own range back
        EXPECT_TRUE (p->getValueObject()->isPitchMode()) << c.what;
        EXPECT_FLOAT_EQ (p->getValueInUnits(), 5.0f) << c.what;
        // A new tree holds only what saveState writes, so none of the damaged numbers can linger
        // from the loaded record. For "pitch max 1e308" the bound saved is the outer end, 24.
        juce::ValueTree saved ("state");
        p->saveState (saved);
        const auto record = saved.getChildWithName ("Pitch");
        EXPECT_TRUE (std::isfinite ((double) record[c.minKey]) && std::isfinite ((double) record[c.maxKey])) << c.what;
    }

    // a sound narrower range is kept
    auto p = makeParam ("Pitch", -24.0f, 24.0f, "");
    p->setQuantisedRange (ParameterValueObject::Pitch, { -24.0f, 24.0f, 0.0f, 1.0f }, false);
    // getCurrentRange reports the active mode. Without pitch quantisation it would give the plain
    // range, which this record does not narrow, and the -12..12 would not be seen.
    p->setPitchQuantisation (0xFFF);
    auto parent = recordWithValue ("Pitch", 2.0);
    parent.getChild (0).setProperty ("pitch_QIndex", 0xFFF, nullptr);
    parent.getChild (0).setProperty ("Pitch_Prop_CurrentRange_min", -12.0, nullptr);
    parent.getChild (0).setProperty ("Pitch_Prop_CurrentRange_max", 12.0, nullptr);
    p->loadState (parent);
    EXPECT_FLOAT_EQ (p->getCurrentRange().start, -12.0f);
    EXPECT_FLOAT_EQ (p->getCurrentRange().end, 12.0f);
}
