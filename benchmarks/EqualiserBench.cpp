/*
 * Runs four tone effects through runEffectBlocks, which prepares them, feeds the blocks and
 * reports the realtime factor. What differs is the set-up: the two equalisers get non-zero gains,
 * the multiband compressor keeps its constructed state, and the last effect has its limiter
 * switched on.
 */
#include "EffectBlockBench.h"

#include "effects/tone/graphiceq/GraphicEQProcessor.h"
#include "effects/tone/multibandcomp/MBandCompressorProcessor.h"
#include "effects/tone/multibandeq/MultiBandEQProcessor.h"
#include "effects/tone/picante/PicanteProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_MultiBandEQ (benchmark::State& state)
{
    MultiBandEQProcessor eq;
    // One gain per band, so numBands must not exceed four or the loop reads past the end. The band
    // parameters must follow lowIndex without a gap.
    const float gains[] = { -6.0f, 3.0f, -3.0f, 6.0f };
    for (int b = 0; b < MultiBandEQProcessor::numBands; ++b)
        eq.getParam (MultiBandEQProcessor::lowIndex + b)->setValueInUnits (gains[b]);
    runEffectBlocks (state, eq);
}

void BM_GraphicEQ (benchmark::State& state)
{
    GraphicEQProcessor eq;
    // Even bands get +3 and odd ones -3, so no band is left at zero.
    for (int k = 0; k < GraphicEQProcessor::numBands; ++k)
        eq.getParam (GraphicEQProcessor::firstBandIndex + k)->setValueInUnits (k % 2 == 0 ? 3.0f : -3.0f);
    runEffectBlocks (state, eq);
}

void BM_MultibandCompressor (benchmark::State& state)
{
    MBandCompressorProcessor compressor;
    runEffectBlocks (state, compressor);
}

void BM_Picante (benchmark::State& state)
{
    PicanteProcessor picante;
    picante.enabledParam.setValueInUnits (1.0f);
    picante.getParam (PicanteProcessor::useLimiterIndex)->setValueInUnits (1.0f);
    picante.getParam (PicanteProcessor::filterMixIndex)->setValueInUnits (1.0f);
    runEffectBlocks (state, picante);
}
} // namespace

BENCHMARK (BM_MultiBandEQ)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GraphicEQ)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_MultibandCompressor)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Picante)->Unit (benchmark::kMicrosecond);
