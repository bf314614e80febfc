#include "EffectBlockBench.h"

#include "effects/motion/vocoder/Vocoder.h"

namespace
{
// The pitch shifter a fifth up: four hops of analysis and resynthesis per 512-sample block.
void BM_Vocoder (benchmark::State& state)
{
    Vocoder vocoder;
    vocoder.getParam (Vocoder::pitchShiftIndex)->setValueInUnits (7.0f);
    runEffectBlocks (state, vocoder);
}
} // namespace

BENCHMARK (BM_Vocoder);
