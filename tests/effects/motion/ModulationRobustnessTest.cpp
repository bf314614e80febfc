// The modulation effects at three rates and three block sizes: silence stays exact silence, a NaN or
// an infinity leaves no trace, the level does not depend on the block size, and the audio thread
// allocates nothing once prepared.
#include "effects/motion/ModulationRig.h"
#include "effects/motion/chorus/ChorusProcessor.h"
#include "effects/motion/flanger/FlangerProcessor.h"
#include "effects/motion/ringmod/RingModProcessor.h"
#include "effects/motion/tremolo/TremoloProcessor.h"
#include "effects/motion/vibrato/VibratoProcessor.h"
#include "framework/ParameterAutomator.h"
#include "support/AllocationCounter.h"

#include <limits>

using namespace rivetta::test;

namespace
{
// One row of the effect table: the name used in test names and messages, and a factory, since a
// run may need several fresh instances.
struct EffectKind
{
    const char* name;
    std::function<std::unique_ptr<InternalPlugin>()> create;
};

const std::vector<EffectKind>& effectKinds()
{
    // Built on the first call and kept until the program ends, so the references that kind() hands
    // out stay valid.
    static const std::vector<EffectKind> kinds {
        { "Flanger", [] { return std::make_unique<FlangerProcessor>(); } },
        { "Chorus", [] { return std::make_unique<ChorusProcessor>(); } },
        { "Tremolo", [] { return std::make_unique<TremoloProcessor>(); } },
        { "Vibrato", [] { return std::make_unique<VibratoProcessor>(); } },
        { "RingMod", [] { return std::make_unique<RingModProcessor>(); } },
    };
    return kinds;
}

// Holds an index into effectKinds() instead of the row itself, so cases stay cheap to copy and the
// name is looked up when needed.
struct RobustnessCase
{
    size_t kind;
    double rate;
    int block;
};

void PrintTo (const RobustnessCase& c, std::ostream* os)
{
    *os << effectKinds()[c.kind].name << " at " << c.rate << " Hz, blocks of " << c.block;
}

std::vector<RobustnessCase> everyCase()
{
    std::vector<RobustnessCase> cases;
    // Follows the table's size, so a new row brings nine more cases; the five present rows give
    // 45.
    for (size_t k = 0; k < effectKinds().size(); ++k)
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const int block : { 1, 17, 4096 })
                cases.push_back ({ k, rate, block });
    return cases;
}

std::string caseName (const testing::TestParamInfo<RobustnessCase>& info)
{
    // Index 2 at 44100 with blocks of 17 becomes Tremolo_44100_17. The integer cast keeps a
    // decimal point out of the name.
    return std::string (effectKinds()[info.param.kind].name) + "_" + std::to_string ((int) info.param.rate) + "_"
           + std::to_string (info.param.block);
}

// One effect on the shared transport (120 bpm, 4/4), run block by block; the output of channel 0 kept.
class Runner
{
public:
    Runner (const EffectKind& kind, double rateToUse, int blockToUse) : rate (rateToUse), block (blockToUse)
    {
        FakePlayHead t (120.0, 0.0, false, 4);
        context->playHead.copyPositionFrom (&t);
        // Transport, rate and block size go into the shared context before the effect is created,
        // so they are already in place for its constructor and for prepareToPlay.
        context->deviceSetup.set (rate, block);
        effect = kind.create();
        effect->setPlayHead (&context->playHead);
        effect->prepareToPlay (rate, block);
        buffer.setSize (2, block);
        midi.ensureSize (256);
    }

    void fill (const std::function<float (juce::int64)>& generate)
    {
        // Both channels get the same samples. The index continues from position, so the signal
        // runs on without a jump from block to block, provided each block ends by advancing
        // position.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, generate (position + i));
    }

    void runProcess (const std::function<float (juce::int64)>& generate)
    {
        fill (generate);
        midi.clear();
        effect->process (buffer, midi);
        keep();
    }

    // Goes through processBlock, the complete frame, where runProcess calls process directly.
    void runFrame (const std::function<float (juce::int64)>& generate)
    {
        fill (generate);
        midi.clear();
        effect->processBlock (buffer, midi);
        keep();
    }

    // The frame only, keeping nothing (for the allocation counts).
    void runFrameOnly (const std::function<float (juce::int64)>& generate)
    {
        // Leaves out keep(), whose growing vector would allocate, but still advances position so
        // that the input continues.
        fill (generate);
        midi.clear();
        effect->processBlock (buffer, midi);
        position += block;
    }

    void keep()
    {
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        position += block;
    }

    // Rounds up, so a run never falls short: 0.1 s at 44100 is 4410 samples, which takes two
    // blocks of 4096 or 260 blocks of 17.
    int blocksFor (double seconds) const { return juce::jmax (1, (int) std::ceil (seconds * rate / block)); }

    MidiParam* findParam (const juce::String& name) const
    {
        for (int i = 0; i < effect->getNumParams(); ++i)
            if (effect->getParam (i)->getName (30) == name)
                return effect->getParam (i);
        // Null means that the effect has no control of exactly this name; callers have to check.
        return nullptr;
    }

    const double rate;
    const int block;
    // Declared before the effect and so destroyed after it, which keeps the play head valid for
    // the effect's whole life.
    std::shared_ptr<EngineContext> context = EngineContext::getShared();
    std::unique_ptr<InternalPlugin> effect;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    std::vector<float> out;
};

std::function<float (juce::int64)> sineAt (double rate)
{
    // At 44100 one period is exactly 100 samples.
    return [rate] (juce::int64 i) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * (double) i / rate); };
}

float nonFinite (juce::int64 i)
{
    // Repeats NaN, infinity, 0.25. With blocks of one sample, position alone decides which of the
    // three a test feeds.
    return i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : 0.25f);
}

double rmsDbOf (const std::vector<float>& x, size_t from, size_t count)
{
    // Callers give a length, while rmsDb wants an end index.
    return rmsDb (x, from, from + count);
}

class ModulationRobustness : public DataRootTest, public testing::WithParamInterface<RobustnessCase>
{
protected:
    const EffectKind& kind() const { return effectKinds()[GetParam().kind]; }
};
} // namespace

TEST_P (ModulationRobustness, SilenceInGivesExactZerosOut)
{
    Runner r (kind(), GetParam().rate, GetParam().block);
    for (int b = 0; b < r.blocksFor (1.0); ++b)
        r.runProcess ([] (juce::int64) { return 0.0f; });

    for (const auto x : r.out)
        ASSERT_EQ (x, 0.0f);
}

TEST_P (ModulationRobustness, NonFiniteInputLeavesNoTrace)
{
    const auto& c = GetParam();

    // Through the frame: the input guard keeps the block finite.
    {
        Runner r (kind(), c.rate, c.block);
        r.runFrame (sineAt (c.rate));
        r.runFrame (nonFinite);
        for (int i = 0; i < c.block; ++i)
            ASSERT_TRUE (std::isfinite (r.buffer.getSample (0, i)) && std::isfinite (r.buffer.getSample (1, i))) << i;
    }

    // Straight into process: from the next block on everything is finite, and a second later the
    // level is that of a run that never saw it.
    Runner clean (kind(), c.rate, c.block), hit (kind(), c.rate, c.block);
    const auto sine = sineAt (c.rate);
    // With one-sample blocks at 44100 this is 4410, a multiple of three, so the single bad sample
    // is a NaN.
    const int before = clean.blocksFor (0.1);
    for (int b = 0; b < before; ++b)
    {
        clean.runProcess (sine);
        hit.runProcess (sine);
    }

    // The clean run gets a sine block here, which keeps both runs at the same position and their
    // later samples comparable.
    clean.runProcess (sine);
    hit.runProcess (nonFinite);
    // Taken after the bad block, so that block's own output is exempt from the finite check.
    const auto nextBlock = hit.out.size();

    // One second to recover plus half a second to measure; rounding up to whole blocks can only
    // lengthen the second part.
    for (int b = 0; b < clean.blocksFor (1.5); ++b)
    {
        clean.runProcess (sine);
        hit.runProcess (sine);
    }

    for (size_t i = nextBlock; i < hit.out.size(); ++i)
        ASSERT_TRUE (std::isfinite (hit.out[i])) << i;

    const auto from = nextBlock + (size_t) c.rate;
    const auto count = hit.out.size() - from;
    EXPECT_NEAR (rmsDbOf (hit.out, from, count), rmsDbOf (clean.out, from, count), 0.5);
}

TEST_P (ModulationRobustness, TheLevelDoesNotDependOnTheBlockSize)
{
    const auto& c = GetParam();
    Runner r (kind(), c.rate, c.block), reference (kind(), c.rate, 512);

    for (int b = 0; b < r.blocksFor (2.5); ++b)
        r.runProcess (sineAt (c.rate));
    for (int b = 0; b < reference.blocksFor (2.5); ++b)
        reference.runProcess (sineAt (c.rate));

    // Both runs are measured over the same samples, 2.0 to 2.5 s, whatever their block size; at
    // 44100 that is 88200 up to 110250. Extra output from rounding up to whole blocks is left out.
    const auto count = (size_t) (0.5 * c.rate);
    const auto end = (size_t) (2.5 * c.rate);
    EXPECT_NEAR (rmsDbOf (r.out, end - count, count), rmsDbOf (reference.out, end - count, count), 0.5);
}

TEST_P (ModulationRobustness, TheAudioThreadDoesNotAllocate)
{
    const auto& c = GetParam();
    Runner r (kind(), c.rate, c.block);
    // Depth may be missing, so each use is guarded; Freq is required.
    auto* depth = r.findParam ("Depth");
    auto* freq = r.findParam ("Freq");
    ASSERT_NE (freq, nullptr);

    const auto sine = sineAt (c.rate);
    r.runFrameOnly (sine);
    // At 44100, 0.05 s is a single block of 4096, so the minimum of eight applies; it also lets
    // the seven-step Depth pattern below complete a cycle.
    const int blocks = juce::jmax (8, r.blocksFor (0.05));

    // Blocks post change notes for the message thread, which does not run here: each scenario runs
    // once uncounted, so the message queue has grown to hold what its moves post, then again counted.
    auto counted = [&] (const std::function<void (int)>& beforeBlock) {
        long allocations = 0;
        for (int round = 0; round < 2; ++round)
            for (int b = 0; b < blocks; ++b)
            {
                beforeBlock (b);
                r.fill (sine);
                r.midi.clear();
                // Opened after the parameter moves and the fill, so only processBlock is counted.
                // Position does not advance in here, so each block gets the same stretch of sine.
                const AllocationCounter::ScopedCount count;
                r.effect->processBlock (r.buffer, r.midi);
                allocations += round == 1 ? count.count() : 0;
            }
        return allocations;
    };

    EXPECT_EQ (counted ([] (int) {}), 0) << "steady";
    EXPECT_EQ (counted ([&] (int b) {
                   if (depth != nullptr)
                       depth->setValue ((float) (b % 7) / 6.0f);
                   // Cycles of seven and five steps both reach 0 and 1 but drift apart, so the two
                   // controls meet in changing combinations.
                   freq->setValue ((float) (b % 5) / 4.0f);
               }),
               0)
        << "moving Depth and Freq";

    freq->getOrCreateAutomator()->setActive (true);
    if (depth != nullptr)
        depth->getOrCreateAutomator()->setActive (true);
    // The first automated frame runs uncounted, as the very first frame did.
    r.runFrameOnly (sine);
    EXPECT_EQ (counted ([] (int) {}), 0) << "automated";
    freq->getOrCreateAutomator()->setActive (false);
    if (depth != nullptr)
        depth->getOrCreateAutomator()->setActive (false);
}

INSTANTIATE_TEST_SUITE_P (Modulation, ModulationRobustness, testing::ValuesIn (everyCase()), caseName);
