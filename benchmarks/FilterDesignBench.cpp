/*
 * Times filter designs from several families and the spectrum analyser. The filter runs go through
 * smoothedDesign, which sets up a two-channel smoothed filter, and then runFilter, which sets the
 * sample rate and clocks the blocks. The analyser has two runs: one for the cost of taking in
 * audio, the other for computing a mel spectrum from audio pushed beforehand. Runs that process
 * audio report a realtime factor, while the spectrum run has just the library's time per call.
 */
#include "dsp/filters/Designs.h"
#include "effects/tone/fft/FFTProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int benchBlock = 512;
constexpr double benchRate = 44100.0;

// Filters 512-sample stereo blocks, moving the cutoff every block when asked; reports seconds of audio per
// second of processing.
void runFilter (benchmark::State& state, Dsp::Filter& filter, bool moveCutoff)
{
    filter.setParamById (Dsp::idSampleRate, benchRate);
    std::vector<float> left ((size_t) benchBlock), right ((size_t) benchBlock);
    // The block is written once. The filter works in place, so an iteration takes the previous
    // one's output as its input.
    for (int i = 0; i < benchBlock; ++i)
        left[(size_t) i] = right[(size_t) i] = (float) std::sin (0.05 * i);
    // Points into the vectors, which must therefore keep their size while the filter runs.
    float* channels[] = { left.data(), right.data() };

    double elapsed = 0.0;
    int block = 0;

    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();

        // Swings the cutoff between 500 and 1300 Hz, starting at 900 and coming round after about
        // 628 blocks. It sits after the clock is read, so the cost of redesigning the filter is
        // measured too.
        if (moveCutoff)
            filter.setParamById (Dsp::idFrequency, 500.0 + 400.0 * (1.0 + std::sin (0.01 * block++)));

        filter.process (benchBlock, channels, 2);
        elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        benchmark::DoNotOptimize (left.data());
    }

    const auto audioSeconds = (double) benchBlock / benchRate * (double) state.iterations();
    state.counters["realtime_factor"] = elapsed > 0.0 ? audioSeconds / elapsed : 0.0;
}

// D is the design to wrap. The smoothing takes 1024 samples, two blocks of 512, so a cutoff that
// moves every block is still gliding when the next move comes.
template <class D>
void smoothedDesign (benchmark::State& state, int order, bool moveCutoff)
{
    Dsp::SmoothedFilterDesign<D, 2, Dsp::DirectFormI> filter (1024);
    filter.setParamById (Dsp::idFrequency, 1000.0);
    // One set-up serves low-pass, band-pass and band-stop designs; the bandwidth describes the
    // width of a band.
    filter.setParamById (Dsp::idBandwidthHz, 500.0);
    filter.setParamById (Dsp::idOrder, order);
    runFilter (state, filter, moveCutoff);
}

void BM_RbjSmoothedLowPass (benchmark::State& state)
{
    smoothedDesign<Dsp::RBJ::Design::LowPass> (state, 1, true);
}

// The cutoff stays at 1 kHz, so this run shows filtering without redesign. A band-pass doubles the
// order of its prototype: order 8 gives 16 poles, or 8 second-order sections.
void BM_ButterworthBandPass8 (benchmark::State& state)
{
    smoothedDesign<Dsp::Butterworth::Design::BandPass<8>> (state, 8, false);
}

// The other families as the dynamic filter holds them (smoothed, two channels), cutoff moving every block;
// the argument is the order (4, and the family's highest).
void BM_ChebyshevI (benchmark::State& state)
{
    // The template argument is the highest order the design has room for, so an argument
    // registered below must not exceed it.
    smoothedDesign<Dsp::ChebyshevI::Design::LowPass<50>> (state, (int) state.range (0), true);
}

// A band-stop doubles the order as a band-pass does: order 50 means 50 second-order sections,
// where a low-pass of that order needs 25.
void BM_EllipticBandStop (benchmark::State& state)
{
    smoothedDesign<Dsp::Elliptic::Design::BandStop<50>> (state, (int) state.range (0), true);
}

void BM_Bessel (benchmark::State& state)
{
    smoothedDesign<Dsp::Bessel::Design::LowPass<25>> (state, (int) state.range (0), true);
}

void BM_Legendre (benchmark::State& state)
{
    smoothedDesign<Dsp::Legendre::Design::LowPass<25>> (state, (int) state.range (0), true);
}
// A host transport that is always there.
struct BenchPlayHead : juce::AudioPlayHead
{
    // The position exists but is empty: it carries no tempo, time or playing state.
    juce::Optional<PositionInfo> getPosition() const override { return PositionInfo(); }
};

// The analyser's block as an effect runs it: level, time stamp and the push of the newest samples.
void BM_FFTProcessor (benchmark::State& state)
{
    // Declared before the analyser, which holds a pointer to it, so that it is destroyed later.
    BenchPlayHead head;
    FFTProcessor analyser;
    analyser.setPlayHead (&head);
    analyser.prepareToPlay (benchRate, benchBlock);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < benchBlock; ++i)
            buffer.setSample (c, i, (float) std::sin (0.05 * i));
    juce::MidiBuffer midi;

    double elapsed = 0.0;

    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        analyser.processBlock (buffer, midi);
        elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = (double) benchBlock / benchRate * (double) state.iterations();
    state.counters["realtime_factor"] = elapsed > 0.0 ? audioSeconds / elapsed : 0.0;
}

// One 256-band spectrum of an 8192-point frame, as the spectrum view asks for it on the message thread.
void BM_FFTMelSpectrum (benchmark::State& state)
{
    BenchPlayHead head;
    FFTProcessor analyser;
    analyser.setPlayHead (&head);
    // The block length equals the frame length, so a single processBlock call delivers a whole
    // frame.
    analyser.prepareToPlay (benchRate, 8192);

    juce::AudioBuffer<float> buffer (2, 8192);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8192; ++i)
            buffer.setSample (c, i, (float) std::sin (0.05 * i));
    juce::MidiBuffer midi;
    // Two blocks push 16384 samples per channel, twice the frame, before a spectrum is asked for.
    analyser.processBlock (buffer, midi);
    analyser.processBlock (buffer, midi);

    // No audio is processed in this loop, so there is no realtime factor to report.
    for (auto _ : state)
        benchmark::DoNotOptimize (analyser.getMelSpectrum (256));
}
} // namespace

BENCHMARK (BM_FFTProcessor)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FFTMelSpectrum)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RbjSmoothedLowPass)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ButterworthBandPass8)->Unit (benchmark::kMicrosecond);
// The second argument is the limit in the family's template: 50 for these two, 25 for Bessel and
// Legendre.
BENCHMARK (BM_ChebyshevI)->Arg (4)->Arg (50)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EllipticBandStop)->Arg (4)->Arg (50)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Bessel)->Arg (4)->Arg (25)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Legendre)->Arg (4)->Arg (25)->Unit (benchmark::kMicrosecond);
