/*
 * Renders a fixed signal through several dynamics setups and compares a hash of the results with
 * stored numbers. For each case, render builds a fresh effect, feeds it ReferenceSignal block by
 * block, hashes the output and meters after each block, and adds the history at the end. The hash
 * depends on order, so a change to the signal, the settings, the block sizes or the sequence of
 * additions alters the results just as a change in the effects does. A mismatch tells that
 * something differs, but not where.
 */
#include "effects/tone/compressor/CompressorProcessor.h"
#include "effects/tone/limiter/LimiterProcessor.h"

#include "support/DynamicsTestSupport.h"
#include "support/TempDataRoot.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

using namespace rivetta::test;

// Renderings of the dynamics effects kept as fingerprints of every output bit, of the meters each block
// publishes and of the history, taken from a build known to be right: faster code must give the same.
namespace
{
// FNV-1a over the bit patterns of the values it is given.
struct Fingerprint
{
    std::uint64_t hash = 1469598103934665603ull;

    // Works on the bit pattern, so even 0.0 and -0.0 count as different. Bytes are taken by
    // shifting, lowest first, which keeps the result independent of the machine's byte order:
    // 1.0f, or 0x3f800000, goes in as 00, 00, 80, 3f.
    void add (float value) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));

        for (int b = 0; b < 4; ++b)
        {
            hash ^= (bits >> (8 * b)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }
};

// Two tones and a little noise under a schedule of levels (loud, quiet, silent, full scale, rising),
// different in each channel. Only exact arithmetic and square roots, so it is the same on any machine.
class ReferenceSignal
{
public:
    explicit ReferenceSignal (double sampleRate) : rate (sampleRate) {}

    // Tones, noise and time carry over from one call to the next, so the signal does not depend on
    // the block size. Each rendering needs its own instance to start from the beginning.
    void fill (juce::AudioBuffer<float>& block, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i, ++index)
        {
            // Each tone turns by a fixed angle per sample, so its pitch scales with the rate: a
            // cosine of 0.99 is about 993 Hz at 44.1 kHz and 2163 Hz at 96 kHz.
            step (toneA, 0.99);
            step (toneB, 0.9);
            // Unsigned arithmetic wraps around by definition, so the sequence is the same
            // everywhere. Dropping the low 8 bits leaves 24, which map to -1 up to just under 1.
            noise = noise * 1664525u + 1013904223u;
            const auto white = (double) (noise >> 8) / 8388608.0 - 1.0;
            const auto level = levelAt ((double) index / rate);

            for (int c = 0; c < block.getNumChannels(); ++c)
            {
                const auto x = c % 2 == 0 ? 0.8 * toneA.s + 0.2 * toneB.s : 0.6 * toneA.c + 0.3 * toneB.s;
                block.setSample (c, i, (float) (level * (c % 2 == 0 ? 1.0 : 0.7) * (x + 0.02 * white)));
            }
        }
    }

private:
    struct Rotation
    {
        double c = 1.0, s = 0.0;
    };

    // Rotates the point (c, s) by the angle whose cosine is given. The new c is kept aside until s
    // is computed, because both need the old c. From (1, 0) with 0.99 the first step gives about
    // (0.99, 0.141).
    static void step (Rotation& r, double cosine) noexcept
    {
        const auto sine = std::sqrt (1.0 - cosine * cosine);
        const auto c = r.c * cosine - r.s * sine;
        r.s = r.s * cosine + r.c * sine;
        r.c = c;
    }

    static double levelAt (double seconds) noexcept
    {
        if (seconds < 0.8)
            return 0.9;
        if (seconds < 1.4)
            return 0.05;
        if (seconds < 1.6)
            return 0.0;
        if (seconds < 2.1)
            return 1.0;
        // Rises from zero at 2.1 s. A rendering lasts about 3 s, so the level ends near 0.9 x 0.8
        // = 0.72, below the cap.
        return juce::jmin (1.0, (seconds - 2.1) * 0.8);
    }

    double rate;
    juce::int64 index = 0;
    Rotation toneA, toneB;
    std::uint32_t noise = 12345u;
};

void addMeters (Fingerprint& print, const InternalPlugin& frame)
{
    for (const auto* levels : { &frame.node.inputRMS, &frame.node.inputPeak, &frame.node.outputRMS, &frame.node.outputPeak })
        for (int c = 0; c < 2; ++c)
            print.add ((*levels)[c]);
}

void addMeters (Fingerprint& print, CompressorProcessor& comp)
{
    // The cast picks the overload for the frame's meters; without it this function would call
    // itself without end.
    addMeters (print, static_cast<const InternalPlugin&> (comp));
    const auto& m = comp.meters;

    for (int c = 0; c < 2; ++c)
        for (const auto* value : { &m.inputRms[c], &m.outputRms[c], &m.envelope[c] })
            print.add (value->load());

    for (const auto* value : { &m.inputLevel, &m.compressedLevel, &m.saturationChange })
        print.add (value->load());

    print.add (comp.getAutoReleaseMs());
}

void addHistory (Fingerprint& print, CompressorProcessor& comp)
{
    // Starts as zeros, so the hash never takes in uninitialised memory.
    std::vector<float> values ((size_t) CompressorProcessor::historyFifoSize);

    for (int k = 0; k < CompressorProcessor::numHistoryFifos; ++k)
    {
        comp.getHistoryFifo (k).copyLatest (values.data(), (int) values.size());

        for (auto v : values)
            print.add (v);
    }
}

struct Case
{
    const char* name;
    double rate;
    int block;
    // A factory rather than an instance, so that no state passes from one rendering to another.
    std::function<std::unique_ptr<InternalPlugin>()> make;
    std::uint64_t expected;
};

// Accepts a limiter, which yields its three stages, or a compressor, which yields itself. The
// pointers belong to the effect and are valid only while it lives.
std::vector<CompressorProcessor*> compressorsOf (InternalPlugin& effect)
{
    if (auto* limiter = dynamic_cast<LimiterProcessor*> (&effect))
        return { &limiter->compressStage, &limiter->gateStage, &limiter->expandStage };

    return { dynamic_cast<CompressorProcessor*> (&effect) };
}

std::uint64_t render (const Case& c)
{
    auto effect = c.make();
    // The rig only prepares the effect here; the blocks go straight to processBlock so that meters
    // can be read after each one.
    DynamicsRig rig (*effect, c.rate, c.block);
    ReferenceSignal signal (c.rate);
    juce::AudioBuffer<float> block (2, c.block);
    juce::MidiBuffer midi;
    Fingerprint print;
    const auto compressors = compressorsOf (*effect);

    // Rounds up to whole blocks: 132300 samples at 512 make 259 blocks, or 132608 samples.
    for (int done = 0; done < (int) (3.0 * c.rate); done += c.block)
    {
        signal.fill (block, c.block);
        effect->processBlock (block, midi);
        midi.clear();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.block; ++i)
                print.add (block.getSample (ch, i));

        // For a compressor case the loop below meets the same object, so its frame meters enter
        // the hash twice. The stored numbers include that.
        addMeters (print, *effect);

        for (auto* comp : compressors)
            addMeters (print, *comp);
    }

    for (auto* comp : compressors)
        addHistory (print, *comp);

    return print.hash;
}

// Turns on lookahead, knee, half stereo link, detector filter and all three saturation stages. The
// stages must also be held, since their amount alone does nothing.
std::unique_ptr<InternalPlugin> busiestCompressor()
{
    auto comp = std::make_unique<CompressorProcessor>();
    comp->getParam (CompressorProcessor::lookaheadIndex)->setValueInUnits (5.0f);
    comp->getParam (CompressorProcessor::kneeIndex)->setNormalisedValue (0.5f, true, 0.0);
    comp->getParam (CompressorProcessor::stereoLinkIndex)->setValueInUnits (50.0f);
    comp->getParam (CompressorProcessor::filterEnabledIndex)->setValueInUnits (1.0f);

    for (int index : { CompressorProcessor::softClipIndex, CompressorProcessor::saturationIndex, CompressorProcessor::tanhSaturationIndex })
    {
        comp->getParam (index)->setValueInUnits (50.0f);
        comp->getParam (index)->setHeld (true);
    }

    return comp;
}

// Upward expansion on the peak with automatic release and make-up, a short window and a narrow knee.
std::unique_ptr<InternalPlugin> peakCompressor()
{
    auto comp = std::make_unique<CompressorProcessor>();
    comp->setCompressorMode (CompressorProcessor::expandUpwards);
    comp->getParam (CompressorProcessor::usePeakIndex)->setValueInUnits (1.0f);
    comp->getParam (CompressorProcessor::autoReleaseIndex)->setValueInUnits (1.0f);
    comp->getParam (CompressorProcessor::autoMakeupIndex)->setValueInUnits (1.0f);
    comp->getParam (CompressorProcessor::kneeIndex)->setNormalisedValue (0.3f, true, 0.0);
    comp->getParam (CompressorProcessor::windowIndex)->setValueInUnits (64.0f);
    comp->getParam (CompressorProcessor::thresholdIndex)->setValueInUnits (-20.0f);
    comp->getParam (CompressorProcessor::filterEnabledIndex)->setValueInUnits (0.0f);
    return comp;
}

// Mid/side with the envelope fed back into the level, knee off.
std::unique_ptr<InternalPlugin> feedbackCompressor()
{
    auto comp = std::make_unique<CompressorProcessor>();
    comp->useMidSideMode = true;
    comp->midCompBy = 0;
    comp->sideCompBy = 1;
    comp->getParam (CompressorProcessor::feedbackModeIndex)->setValueInUnits (1.0f);
    comp->getParam (CompressorProcessor::kneeIndex)->setNormalisedValue (0.0f, true, 0.0);
    comp->getParam (CompressorProcessor::ratioIndex)->setValueInUnits (0.8f);
    return comp;
}
} // namespace

class DynamicsReferenceTest : public DataRootTest
{
protected:
    std::shared_ptr<EngineContext> context = EngineContext::getShared();
};

TEST_F (DynamicsReferenceTest, RenderingsMatchTheStoredOnes)
{
    auto limiter = [] { return std::make_unique<LimiterProcessor>(); };

    // Blocks of 17 and 100 are not multiples of 8 or 16, so code working on groups of that size
    // has a remainder to deal with.
    const Case cases[] = {
        { "limiter 44.1 kHz / 512", 44100.0, 512, limiter, 3349139828197737512ull },
        { "limiter 96 kHz / 17", 96000.0, 17, limiter, 5414870967210706313ull },
        { "busiest compressor 44.1 kHz / 512", 44100.0, 512, busiestCompressor, 14893160095486913343ull },
        { "peak compressor 48 kHz / 100", 48000.0, 100, peakCompressor, 3852847065822520450ull },
        { "feedback compressor 44.1 kHz / 256", 44100.0, 256, feedbackCompressor, 588738226922770128ull },
    };

    // Uses EXPECT so that one differing case does not hide the others.
    for (const auto& c : cases)
        EXPECT_EQ (render (c), c.expected) << c.name;
}
