#include "BlockTiming.h"

#include "BenchDataRoot.h"

#include "effects/tone/graphiceq/GraphicEQProcessor.h"
#include "effects/tone/multibandcomp/MBandCompressorProcessor.h"
#include "effects/tone/multibandeq/MultiBandEQProcessor.h"
#include "effects/tone/picante/PicanteProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double benchRate = 44100.0;
constexpr int benchBlock = 512;

// processBlock on 512-sample stereo blocks of a sine at 44.1 kHz; realtime_factor is seconds of audio per
// second of processing.
void runEffect (benchmark::State& state, InternalPlugin& effect)
{
    BenchDataRoot root;
    root.shared->deviceSetup.sampleRate = benchRate;
    root.shared->deviceSetup.bufferSize = benchBlock;
    effect.setPlayHead (&root.shared->playHead);
    effect.prepareToPlay (benchRate, benchBlock);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    juce::MidiBuffer midi;
    juce::int64 position = 0;

    const auto fill = [&] {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < benchBlock; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (0.142 * (double) (position + i)));
        position += benchBlock;
    };

    timeBlocks (state, benchBlock, benchRate, fill, [&] {
        effect.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });
}

void BM_MultiBandEQ (benchmark::State& state)
{
    MultiBandEQProcessor eq;
    const float gains[] = { -6.0f, 3.0f, -3.0f, 6.0f };
    for (int b = 0; b < MultiBandEQProcessor::numBands; ++b)
        eq.getParam (MultiBandEQProcessor::lowIndex + b)->setValueInUnits (gains[b]);
    runEffect (state, eq);
}

void BM_GraphicEQ (benchmark::State& state)
{
    GraphicEQProcessor eq;
    for (int k = 0; k < GraphicEQProcessor::numBands; ++k)
        eq.getParam (GraphicEQProcessor::firstBandIndex + k)->setValueInUnits (k % 2 == 0 ? 3.0f : -3.0f);
    runEffect (state, eq);
}

void BM_MultibandCompressor (benchmark::State& state)
{
    MBandCompressorProcessor compressor;
    runEffect (state, compressor);
}

void BM_Picante (benchmark::State& state)
{
    PicanteProcessor picante;
    picante.enabledParam.setValueInUnits (1.0f);
    picante.getParam (PicanteProcessor::useLimiterIndex)->setValueInUnits (1.0f);
    picante.getParam (PicanteProcessor::filterMixIndex)->setValueInUnits (1.0f);
    runEffect (state, picante);
}
} // namespace

BENCHMARK (BM_MultiBandEQ)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GraphicEQ)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_MultibandCompressor)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Picante)->Unit (benchmark::kMicrosecond);
