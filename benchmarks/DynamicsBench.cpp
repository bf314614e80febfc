#include "BlockTiming.h"

#include "effects/tone/compressor/CompressorProcessor.h"
#include "effects/tone/limiter/LimiterProcessor.h"
#include "framework/EngineContext.h"

#include <cmath>

namespace
{
constexpr double benchRate = 44100.0;
constexpr int benchBlock = 512;

// processBlock on 512-sample stereo blocks of a sine loud enough to be compressed, at 44.1 kHz;
// realtime_factor is seconds of audio per second of processing.
void runDynamics (benchmark::State& state, InternalPlugin& processor)
{
    processor.setPlayHead (&EngineContext::getShared()->playHead);
    processor.prepareToPlay (benchRate, benchBlock);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    juce::MidiBuffer midi;
    juce::int64 position = 0;

    auto fill = [&] {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < benchBlock; ++i)
                buffer.setSample (c, i, (c == 0 ? 0.7f : 0.5f) * (float) std::sin (0.142 * (double) (position + i)));
        position += benchBlock;
        midi.clear();
    };

    for (int warmUp = 0; warmUp < 50; ++warmUp)
    {
        fill();
        processor.processBlock (buffer, midi);
    }

    timeBlocks (state, benchBlock, benchRate, fill, [&] {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });
}

std::shared_ptr<EngineContext> sharedAt44k()
{
    auto context = EngineContext::getShared();
    context->deviceSetup.set (benchRate, benchBlock);
    return context;
}

// Lookahead 5 ms, knee 0.5, half stereo link, the detector filter on and every saturation stage held
// at 50 %: the compressor's busiest path.
void BM_Compressor (benchmark::State& state)
{
    const auto context = sharedAt44k();
    CompressorProcessor comp;
    comp.getParam (CompressorProcessor::lookaheadIndex)->setValueInUnits (5.0f);
    comp.getParam (CompressorProcessor::kneeIndex)->setNormalisedValue (0.5f, true, 0.0);
    comp.getParam (CompressorProcessor::stereoLinkIndex)->setValueInUnits (50.0f);
    comp.getParam (CompressorProcessor::filterEnabledIndex)->setValueInUnits (1.0f);

    for (int index : { CompressorProcessor::softClipIndex, CompressorProcessor::saturationIndex, CompressorProcessor::tanhSaturationIndex })
    {
        comp.getParam (index)->setValueInUnits (50.0f);
        comp.getParam (index)->setHeld (true);
    }

    runDynamics (state, comp);
}

// A new limiter: its three stages in series.
void BM_Limiter (benchmark::State& state)
{
    const auto context = sharedAt44k();
    LimiterProcessor limiter;
    runDynamics (state, limiter);
}
} // namespace

BENCHMARK (BM_Compressor)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Limiter)->Unit (benchmark::kMicrosecond);
