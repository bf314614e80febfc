/*
 * Times whole blocks of the auto filter, the dynamic filter and the parametric EQ by handing each
 * configured effect to runEffectBlocks. Set-up comes before that call, so the run starts with the
 * settings in place. The four design benchmarks share one template: the design type picks the
 * filter family, the benchmark argument gives its order, and a per-block callback keeps the
 * frequency moving.
 */
#include "EffectBlockBench.h"

#include "dsp/filters/Designs.h"
#include "effects/tone/autofilter/AutoFilterProcessor.h"
#include "effects/tone/dynfilter/DynFilterProcessor.h"
#include "effects/tone/parametriceq/ParametricEQProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>

namespace
{
void BM_AutoFilter (benchmark::State& state)
{
    AutoFilterProcessor filter;
    filter.setFilterType (1);
    filter.getParam (AutoFilterProcessor::lfoFreqIndex)->setValueInUnits (2.0f);
    filter.getParam (AutoFilterProcessor::lfoAmpIndex)->setValueInUnits (100.0f);
    runEffectBlocks (state, filter);
}

void BM_DynamicFilter (benchmark::State& state)
{
    DynFilterProcessor filter;
    runEffectBlocks (state, filter);
}

void BM_ParametricEQ (benchmark::State& state)
{
    ParametricEQProcessor eq;
    // One gain per band: the loop below indexes this array up to numBands, so a band added to the
    // EQ needs an entry here too.
    const float gains[] = { -6.0f, 6.0f, 6.0f, -6.0f };
    for (int k = 0; k < ParametricEQProcessor::numBands; ++k)
        eq.getBand (k).getParam (DynFilterProcessor::gainIndex)->setValueInUnits (gains[k]);
    // Setting a gain and applying it to its band are separate steps, both done before the first
    // block.
    for (int k = 0; k < ParametricEQProcessor::numBands; ++k)
        eq.getBand (k).applyControl (DynFilterProcessor::gainIndex);
    runEffectBlocks (state, eq);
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
    // The filter takes ownership here and design is null afterwards, so its order and bandwidth
    // have to be set first.
    filter.setFilter (std::move (design));

    auto* freq = filter.getParam (DynFilterProcessor::freqIndex);
    runEffectBlocks (state, filter, [&] (int block) {
        // The normalised frequency swings between 0.50 and 0.60 and repeats about every 628 blocks
        // (2 pi / 0.01). Block 157, for example, gives sin (1.57), close to 1, and so 0.60.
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
