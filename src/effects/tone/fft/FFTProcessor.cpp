/*
 * Queues channel 0 on the audio thread and turns the queue into band values on the reader's
 * thread. Analysis sets move through three atomic pointers: setFFTSize fills pending,
 * takeUpNewAnalysis shifts pending to active and active to retired, and deleteRetiredAnalysis,
 * called under sizeLock, empties retired. process and getMelSpectrum use active without a null
 * check, so the constructor fills it before either can run.
 */
#include "effects/tone/fft/FFTProcessor.h"

#include "dsp/BlockLevels.h"
#include "effects/tone/EffectSkeleton.h"
#include "platform/Clock.h"

#include <cmath>

namespace
{
constexpr int smallestSize = 16, largestSize = 1 << 18;
constexpr double lowestMel = 31.748415, highestMel = 3816.9136; // 20 Hz and 20 kHz

// Inverse of mel = 2595 log10 (1 + Hz / 700): 2595 mel gives 700 x (10 - 1) = 6300 Hz.
double melToHz (double mel)
{
    return 700.0 * (std::pow (10.0, mel / 2595.0) - 1.0);
}

int powerOfTwoAtLeast (int n)
{
    int s = smallestSize;
    while (s < n && s < largestSize)
        s *= 2;
    return s;
}
} // namespace

// The size must be a power of two, as the engine takes its exponent: 2048 gives 11. The work
// buffer is twice the size because the real-only transform works in place and writes complex
// pairs.
FFTProcessor::Analysis::Analysis (int sizeToUse, int windowTypeToUse)
    : size (sizeToUse),
      engine (juce::roundToInt (std::log2 ((double) sizeToUse))),
      window ((size_t) sizeToUse, 1.0f),
      workBuffer ((size_t) (2 * sizeToUse), 0.0f),
      frame ((size_t) sizeToUse, 0.0f),
      spectrum ((size_t) sizeToUse)
{
    inputFifo.setSize (2 * sizeToUse);

    if (windowTypeToUse == 1)
        for (int i = 0; i < size; ++i)
            window[(size_t) i] = (float) (0.5 * (1.0 - std::cos (juce::MathConstants<double>::twoPi * i / size)));
}

FFTProcessor::FFTProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    effectId = id;
    enabledParam.setValueInUnits (1.0f);

    // This only fills pending; the exchange on the next line makes the set active. fftSize starts
    // at 0, so the equal-size return can't skip the build.
    setFFTSize (2048);
    active.store (pending.exchange (nullptr));

    finishConstruction();
}

FFTProcessor::~FFTProcessor()
{
    stopThreads();

    delete active.exchange (nullptr);
    delete pending.exchange (nullptr);
    delete retired.exchange (nullptr);
}

void FFTProcessor::setFFTSize (int n)
{
    const auto s = powerOfTwoAtLeast (n);
    const juce::ScopedLock sl (sizeLock);

    // A change of windowType alone builds nothing, as an equal size returns here.
    if (s == fftSize.load())
        return;

    fftSize = s;
    bandValues.assign ((size_t) s, 0.0f);

    // A set still waiting was never seen by the audio thread; a retired one no longer is.
    delete pending.exchange (new Analysis (s, windowType));
    deleteRetiredAnalysis();
}

void FFTProcessor::deleteRetiredAnalysis()
{
    delete retired.exchange (nullptr);
}

void FFTProcessor::takeUpNewAnalysis() noexcept
{
    // The previous hand-back must have been collected first; until then the new set waits.
    if (retired.load() != nullptr)
        return;

    // No other code makes retired non-null, so the check above still holds and the store
    // overwrites no set.
    if (auto* next = pending.exchange (nullptr))
        retired.store (active.exchange (next));
}

void FFTProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);

    if (sampleRate > 0.0)
        analysisRate = sampleRate;

    // About a tenth of a second, rounded up: 44100 Hz asks for 4410 samples and gets 8192.
    setFFTSize ((int) (sampleRate / 10.0));

    // No block runs while the processor is prepared: the new set is taken up at once.
    adoptNewSize();
}

void FFTProcessor::adoptNewSize()
{
    const juce::ScopedLock sl (sizeLock);

    // The old set is deleted directly, without passing through retired, so a running block would
    // lose the set under it.
    if (auto* next = pending.exchange (nullptr))
        delete active.exchange (next);

    deleteRetiredAnalysis();
}

void FFTProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Comes before the early return, so a disabled processor still takes up a new size.
    takeUpNewAnalysis();

    const auto n = buffer.getNumSamples();

    if (enabledParam.getValueInUnits() == 0.0f || n == 0 || buffer.getNumChannels() == 0)
        return;

    auto level = buffer.hasBeenCleared() ? 0.0f : std::abs (blockRms (buffer.getReadPointer (0), n));

    if (buffer.getNumChannels() >= 2 && ! buffer.hasBeenCleared())
        level = 0.5f * std::abs (blockRms (buffer.getReadPointer (1), n)) + 0.5f * level;

    signalPresent = level >= 0.00001f;
    lastProcessTime = Clock::getMillisecondCounter();

    auto& analysis = *active.load();
    // A block as long as the frame or longer gives only its newest size - 1 samples: with size 16
    // and 100 samples, the last 15 are pushed.
    const auto count = std::min (n, analysis.size - 1);
    analysis.inputFifo.push (buffer.getReadPointer (0) + (n - count), count);
}

int FFTProcessor::getNumPendingSamples() const
{
    const juce::ScopedLock sl (sizeLock);
    return active.load()->inputFifo.getNumPending();
}

std::vector<float> FFTProcessor::getMelSpectrum (int numBands)
{
    numBands = std::max (0, numBands);

    const juce::ScopedLock sl (sizeLock);
    deleteRetiredAnalysis();

    if ((int) bandValues.size() < numBands)
        bandValues.resize ((size_t) numBands, 0.0f);

    // The audio thread may retire this set meanwhile; it is only deleted under sizeLock.
    auto& a = *active.load();
    const auto waiting = a.inputFifo.getNumPending();

    if (waiting == 0)
        return { bandValues.begin(), bandValues.begin() + numBands };

    if (waiting >= a.size)
        a.inputFifo.read (a.frame.data(), a.size);

    for (int i = 0; i < a.size; ++i)
        a.workBuffer[(size_t) i] = a.frame[(size_t) i] * a.window[(size_t) i];

    std::fill (a.workBuffer.begin() + a.size, a.workBuffer.end(), 0.0f);
    a.engine.performRealOnlyForwardTransform (a.workBuffer.data(), true);

    const int half = a.size / 2;

    // The transform leaves real and imaginary parts side by side, so bin k sits at 2k and 2k + 1.
    // Bins past half were not asked for and are not read.
    for (int k = 0; k <= half && k < a.size; ++k)
        a.spectrum[(size_t) k] = { a.workBuffer[(size_t) (2 * k)], a.workBuffer[(size_t) (2 * k + 1)] };

    const auto nyquist = analysisRate.load() / 2.0;
    const auto binHz = nyquist / half;
    const auto step = (highestMel - lowestMel) / std::max (1, numBands);

    for (int band = 0; band < numBands; ++band)
    {
        // A triangle centred on the band's lower edge, one band width to either side.
        const auto lo = melToHz (lowestMel + band * step);
        const auto width = melToHz (lowestMel + (band + 1) * step) - lo;
        // Keeps to bins under the triangle that exist. With 40 bands at 44100 Hz and size 8192,
        // band 0 is centred on 20 Hz and about 63 Hz wide to either side, so first is raised from
        // below zero to 0 and last is 15.
        const auto first = std::max (0, (int) std::ceil ((lo - width) / binHz));
        const auto last = std::min (half, (int) std::floor ((lo + width) / binHz));
        double sum = 0.0;

        for (int k = first; k <= last; ++k)
        {
            const auto distance = std::abs (lo - k * binHz);

            // The weight falls from 1 at the centre to 0 one width away; a bin half a width off
            // counts half.
            if (distance < width)
                sum += (1.0 - distance / width) * std::abs (a.spectrum[(size_t) k]);
        }

        const auto value = (float) std::log10 (1.0 + sum);
        // These values are returned again while no samples wait, so a non-finite result is stored
        // as 0.
        bandValues[(size_t) band] = std::isfinite (value) ? value : 0.0f;
    }

    return { bandValues.begin(), bandValues.begin() + numBands };
}
