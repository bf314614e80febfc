/*
 * Checks that opening the editors of the dynamics effects leaves their processors as they were,
 * and that two editors on one processor keep their sliders in step. EditorProbe does the opening
 * and comparing; Fields adds the compressor settings the tests compare directly, taken once before
 * the probe and once after. The last test looks inside Picante's editor for its curve graph.
 */
#include "effects/tone/limiter/LimiterProcessor.h"
#include "effects/tone/multibandcomp/MBandCompressorProcessor.h"
#include "effects/tone/picante/PicanteProcessor.h"
#include "framework/EngineContext.h"
#include "ui/effect_editors/picante/PicanteProcessorUI.h"

#include "support/EditorProbe.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
// A copy of one compressor's mode, routing and listening flags. The values are loaded one by one,
// so a snapshot is consistent only while nothing else changes them.
struct Fields
{
    int mode, mid, side;
    bool midSide, audition;

    explicit Fields (const CompressorProcessor& c)
        : mode (c.getCompressorMode()), mid (c.midCompBy.load()), side (c.sideCompBy.load()), midSide (c.useMidSideMode.load()), audition (c.listenToDetector.load())
    {
    }

    bool operator== (const Fields& o) const
    {
        return mode == o.mode && mid == o.mid && side == o.side && midSide == o.midSide && audition == o.audition;
    }
};
} // namespace

class DynamicsEditorProbeTest : public DataRootTest
{
protected:
    void SetUp() override { EngineContext::getShared()->deviceSetup.set (44100.0, 512); }
};

// Opening the editors sets the ratio's display format and lets every curve graph rebuild; neither
// may change a value, a mode, a routing or the saved state.
TEST_F (DynamicsEditorProbeTest, OpeningTheDynamicsEditorsChangesNothingInTheirCompressors)
{
    CompressorProcessor compressor;
    compressor.setCompressorMode (CompressorProcessor::expandUpwards);
    compressor.useMidSideMode = true;
    compressor.midCompBy = 1;
    compressor.sideCompBy = 0;
    // Pending messages are handled before the snapshot, so their effects aren't mistaken for the
    // editor's.
    pumpMessages (20);
    const Fields before (compressor);
    EXPECT_TRUE (EditorProbe (compressor).leavesProcessorUnchanged (300));
    EXPECT_TRUE (Fields (compressor) == before);

    LimiterProcessor limiter;
    // The limiter holds three compressors, and each gets its own snapshot, so a change in one
    // can't hide behind the others.
    const Fields compressStage (limiter.compressStage), expandStage (limiter.expandStage), gateStage (limiter.gateStage);
    EXPECT_TRUE (EditorProbe (limiter).leavesProcessorUnchanged (300));
    EXPECT_TRUE (Fields (limiter.compressStage) == compressStage);
    EXPECT_TRUE (Fields (limiter.expandStage) == expandStage);
    EXPECT_TRUE (Fields (limiter.gateStage) == gateStage);

    MBandCompressorProcessor multiband;
    EXPECT_TRUE (EditorProbe (multiband).leavesProcessorUnchanged (300));

    PicanteProcessor picante;
    const Fields picanteCompressor (picante.compressor);
    EXPECT_TRUE (EditorProbe (picante).leavesProcessorUnchanged (300));
    EXPECT_TRUE (Fields (picante.compressor) == picanteCompressor);
}

TEST_F (DynamicsEditorProbeTest, ThreeEditorsShareAKnobAcrossTheirTwoInstances)
{
    CompressorProcessor compressor;
    LimiterProcessor limiter;
    MBandCompressorProcessor multiband;

    // The list type is spelled out because three different pointer types give the compiler no
    // common element type to deduce.
    for (InternalPlugin* p : std::initializer_list<InternalPlugin*> { &compressor, &limiter, &multiband })
    {
        // The probe reports through this flag whether the editors had a knob in common; without
        // checking it, a plugin with nothing to compare could pass.
        bool shared = false;
        EXPECT_TRUE (EditorProbe (*p).slidersFollowEachOther (shared));
        EXPECT_TRUE (shared) << p->getName();
    }
}

TEST_F (DynamicsEditorProbeTest, PicantesEditorHoldsTheCurveGraphOfItsCompressorAtEmptyBounds)
{
    PicanteProcessor picante;
    std::unique_ptr<juce::Component> ui (picante.createUI());
    auto* editor = dynamic_cast<PicanteProcessorUI*> (ui.get());
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (editor->curveGraph, nullptr);
    EXPECT_EQ (editor->curveGraph->compressor, &picante.compressor);
    // The graph exists as a child of the editor but takes up no area.
    EXPECT_TRUE (editor->curveGraph->getBounds().isEmpty());
    EXPECT_EQ (editor->curveGraph->getParentComponent(), editor);
}
