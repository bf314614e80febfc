#pragma once

#include "dsp/ScopeFifo.h"
#include "framework/InternalPlugin.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <complex>
#include <memory>
#include <vector>

// The built-in "FFT Processor" (id 12): passes audio through unchanged and keeps the newest samples of
// channel 0 for spectrum displays, which ask for mel-band spectra on the message thread. Effects that
// show a spectrum hold one as their analyser and run it on their processed block.
//
// The FFT size, engine, window and buffers travel together as one analysis set. A new size builds a new
// set off the audio thread and publishes it; the audio thread takes it up at the start of its next block
// and hands the old one back, which is deleted later under sizeLock, never while a spectrum reader (who
// holds sizeLock) is using it. The audio thread never waits, allocates or frees.
class FFTProcessor : public InternalPlugin
{
public:
    static constexpr int id = 12;

    FFTProcessor();
    ~FFTProcessor() override;

    const juce::String getName() const override { return "FFT Processor"; }
    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}

    // Takes the smallest power of two that is at least n (16 to 262144).
    void setFFTSize (int n);
    // The size last set; the blocks analyse at it from the block after it was set.
    int getFFTSize() const noexcept { return fftSize.load(); }
    // Puts the size last set in force at once. Only while no block runs (an owner's prepare).
    void adoptNewSize();

    // The spectrum of the oldest fftSize pending samples in numBands mel bands from 20 Hz to 20 kHz, each
    // log10 (1 + triangle-weighted magnitudes). With fewer samples pending the last frame is analysed
    // again; with none the previous bands come back unchanged. For one reader at a time.
    std::vector<float> getMelSpectrum (int numBands);

    // Samples waiting for the next spectrum.
    int getNumPendingSamples() const;

    // What the audio thread analyses with. For an owner running on the audio thread only (the pitch
    // shifter transforms its own frames with the engine, window and work buffer).
    struct Analysis
    {
        explicit Analysis (int sizeToUse, int windowTypeToUse);

        const int size;
        juce::dsp::FFT engine;
        std::vector<float> window, workBuffer, frame;
        std::vector<std::complex<float>> spectrum;
        ScopeFifo inputFifo;
    };

    Analysis& getAudioThreadAnalysis() noexcept { return *active.load(); }

    // 1: periodic Hann window; anything else: none. Read when a set is built.
    int windowType = 1;

    // Written by every processed block, read by the spectrum view.
    std::atomic<bool> signalPresent { false };
    std::atomic<juce::uint32> lastProcessTime { 0 };

private:
    void takeUpNewAnalysis() noexcept;
    void deleteRetiredAnalysis();

    std::atomic<int> fftSize { 0 };
    std::atomic<Analysis*> active { nullptr }, pending { nullptr }, retired { nullptr };
    std::atomic<double> analysisRate { 44100.0 };

    // Held while the size changes and while a spectrum is computed.
    juce::CriticalSection sizeLock;
    std::vector<float> bandValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTProcessor)
};
