#include "dsp/filters/FilterFactory.h"
#include "effects/BuiltInCatalogue.h"
#include "effects/tone/autofilter/AutoFilterProcessor.h"
#include "effects/tone/dynfilter/DynFilterProcessor.h"
#include "framework/InternalPlugin.h"

#include "support/EditorProbe.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

class EditorProbeTest : public DataRootTest
{
};

// Opening and closing an editor never changes its processor: every built-in processor, with whatever
// editor the registry gives it now or later.
TEST_F (EditorProbeTest, OpeningAndClosingEveryBuiltInEditorLeavesItsProcessorAsItWas)
{
    int probed = 0;
    for (const auto& row : BuiltInCatalogue::getRows())
    {
        if (row.create == nullptr)
            continue;

        SCOPED_TRACE (row.processorName);
        auto processor = row.create();
        ASSERT_NE (processor, nullptr);

        EditorProbe probe (*processor);
        EXPECT_TRUE (probe.leavesProcessorUnchanged());
        ++probed;
    }
    EXPECT_GE (probed, 27);
}

// Two editors on one processor (its window and its effect row): a value set in one shows in the other.
TEST_F (EditorProbeTest, AValueSetThroughOneEditorShowsInTheOther)
{
    juce::StringArray shared;
    for (const auto& row : BuiltInCatalogue::getRows())
    {
        if (row.create == nullptr)
            continue;

        SCOPED_TRACE (row.processorName);
        auto processor = row.create();
        ASSERT_NE (processor, nullptr);

        bool found = false;
        EXPECT_TRUE (EditorProbe (*processor).slidersFollowEachOther (found));
        if (found)
            shared.add (row.processorName);
    }

    for (const auto* name : { "Chorus", "Tremolo", "Vibrato", "LFO", "Flanger", "AutoFilter", "Dynamic Filter", "Parametric EQ" })
        EXPECT_TRUE (shared.contains (name)) << name << " has no slider the probe could set";
}

// The filter editors show what the processor holds, also where the chooser has no entry for it.
TEST_F (EditorProbeTest, TheFilterEditorsLeaveTypesWithoutAChooserEntryAlone)
{
    AutoFilterProcessor bandPass;
    bandPass.setFilterType (3);
    pumpMessages (50);
    EXPECT_TRUE (EditorProbe (bandPass).leavesProcessorUnchanged());
    EXPECT_EQ (bandPass.getFilterType(), 3);

    DynFilterProcessor bandStop;
    bandStop.prepareToPlay (48000.0, 512);
    bandStop.setFilter (Dsp::createSmoothedFilter (5, 5));
    pumpMessages (50);
    EXPECT_TRUE (EditorProbe (bandStop).leavesProcessorUnchanged());
}
