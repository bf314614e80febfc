#include "BlockTiming.h"

#include "BenchDataRoot.h"

#include "dsp/filters/Designs.h"
#include "effects/tone/autofilter/AutoFilterProcessor.h"
#include "effects/tone/dynfilter/DynFilterProcessor.h"
#include "effects/tone/parametriceq/ParametricEQProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>

namespace
{
constexpr double benchRate = 44100.0;
constexpr int benchBlock = 512;

// The effect's block run on 512-sample stereo blocks of a sine at 44.1 kHz; beforeBlock (untimed) may
// move a control. realtime_factor is seconds of audio per second of processing.
void runEffect (benchmark::State& state, InternalPlugin& effect, const std::function<void (int)>& beforeBlock = {})
{
    BenchDataRoot root;
    root.shared->deviceSetup.set (benchRate, benchBlock);
    effect.setPlayHead (&root.shared->playHead);
    effect.prepareToPlay (benchRate, benchBlock);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    int block = 0;

    const auto fill = [&] {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < benchBlock; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (0.142 * (double) (position + i)));
        position += benchBlock;

        if (beforeBlock)
            beforeBlock (block++);
    };

    timeBlocks (state, benchBlock, benchRate, fill, [&] {
        effect.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });
}

void BM_AutoFilter (benchmark::State& state)
{
    AutoFilterProcessor filter;
    filter.setFilterType (1);
    filter.getParam (AutoFilterProcessor::lfoFreqIndex)->setValueInUnits (2.0f);
    filter.getParam (AutoFilterProcessor::lfoAmpIndex)->setValueInUnits (100.0f);
    runEffect (state, filter);
}

void BM_DynamicFilter (benchmark::State& state)
{
    DynFilterProcessor filter;
    runEffect (state, filter);
}

void BM_ParametricEQ (benchmark::State& state)
{
    ParametricEQProcessor eq;
    const float gains[] = { -6.0f, 6.0f, 6.0f, -6.0f };
    for (int k = 0; k < ParametricEQProcessor::numBands; ++k)
        eq.getBand (k).getParam (DynFilterProcessor::gainIndex)->setValueInUnits (gains[k]);
    for (int k = 0; k < ParametricEQProcessor::numBands; ++k)
        eq.getBand (k).applyControl (DynFilterProcessor::gainIndex);
    runEffect (state, eq);
}

// The dynamic filter holding a smoothed two-channel design of the given order, its "Freq" moved before
// every block as its change handler applies it.
template <class Design>
void dynFilterHolding (benchmark::State& state)
{
    DynFilterProcessor filter;
    auto design = std::make_unique<Dsp::SmoothedFilterDesign<Design, 2, Dsp::DirectFormI>> (1024);
    design->setParamById (Dsp::idOrder, (double) state.range (0));
    design->setParamById (Dsp::idBandwidthHz, 500.0);
    filter.setFilter (std::move (design));

    auto* freq = filter.getParam (DynFilterProcessor::freqIndex);
    runEffect (state, filter, [&] (int block) {
        freq->setNormalisedValue (0.55f + 0.05f * (float) std::sin (0.01 * block), true, 0.0);
        filter.applyControl (DynFilterProcessor::freqIndex);
    });
}

void BM_DynFilterChebyshevI4 (benchmark::State& state)
{
    dynFilterHolding<Dsp::ChebyshevI::Design::LowPass<50>> (state);
}

void BM_DynFilterElliptic4BandStop (benchmark::State& state)
{
    dynFilterHolding<Dsp::Elliptic::Design::BandStop<50>> (state);
}

void BM_DynFilterBessel4 (benchmark::State& state)
{
    dynFilterHolding<Dsp::Bessel::Design::LowPass<25>> (state);
}

void BM_DynFilterLegendre4 (benchmark::State& state)
{
    dynFilterHolding<Dsp::Legendre::Design::LowPass<25>> (state);
}
} // namespace

BENCHMARK (BM_AutoFilter)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DynamicFilter)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ParametricEQ)->Unit (benchmark::kMicrosecond);
// order 4 against the target; the highest order is reported without one
BENCHMARK (BM_DynFilterChebyshevI4)->Arg (4)->Arg (50)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DynFilterElliptic4BandStop)->Arg (4)->Arg (50)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DynFilterBessel4)->Arg (4)->Arg (25)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DynFilterLegendre4)->Arg (4)->Arg (25)->Unit (benchmark::kMicrosecond);
