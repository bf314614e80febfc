#include "ConvolutionResponse.h"
#include "EffectBlockBench.h"

#include "effects/motion/echothief/EchoThiefProcessor.h"
#include "effects/motion/vocoder/Vocoder.h"

namespace
{
// The convolution alone with a one-second stereo response.
void BM_Convolution (benchmark::State& state)
{
    BenchDataRoot root;
    root.shared->deviceSetup.set (44100.0, 512);
    ConvolutionProcessor convolution;

    if (! loadBenchResponse (convolution))
    {
        state.SkipWithError ("the response did not load");
        return;
    }

    runEffectBlocks (state, convolution);
}

// The reverb at its defaults around the same response: convolution, pre-delay, equaliser, compressor.
void BM_EchoThief (benchmark::State& state)
{
    BenchDataRoot root;
    root.shared->deviceSetup.set (44100.0, 512);
    EchoThiefProcessor reverb;

    if (! loadBenchResponse (reverb.convolution))
    {
        state.SkipWithError ("the response did not load");
        return;
    }

    runEffectBlocks (state, reverb);
}

// The pitch shifter a fifth up: four hops of analysis and resynthesis per 512-sample block.
void BM_Vocoder (benchmark::State& state)
{
    Vocoder vocoder;
    vocoder.getParam (Vocoder::pitchShiftIndex)->setValueInUnits (7.0f);
    runEffectBlocks (state, vocoder);
}
} // namespace

BENCHMARK (BM_Convolution);
BENCHMARK (BM_EchoThief);
BENCHMARK (BM_Vocoder);
