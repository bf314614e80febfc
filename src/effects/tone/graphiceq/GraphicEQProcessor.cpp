/*
 * Runs audio through a chain of peaking sections with ramped gains, then hands the result to a
 * spectrum analyser. The work is divided by how often it changes: writeShapes computes the
 * trigonometric part for a rate and Q, takeUpNewShapes adopts it at the start of a block, and
 * process joins it with each band's ramped gain. A new shape or a new gain marks the band dirty,
 * and updateCoefficients clears the mark. computeResponseCurve works from latestShapes under the
 * lock and from atomics, so it touches none of the audio thread's own state.
 */
#include "effects/tone/graphiceq/GraphicEQProcessor.h"

#include "dsp/FiniteCheck.h"
#include "effects/tone/EffectSkeleton.h"

#include <cmath>
#include <complex>
#include <limits>

namespace
{
constexpr double firstMel = 31.748415, melSpan = 3785.165;
constexpr float initialQ = 0.70710677f;
// Gains ramp in pieces of this many samples, each piece with coefficients of its own.
constexpr int rampPiece = 32;

// Inverse of the mel formula 2595 log10(1 + hz / 700): 31.748415 mel gives 20 Hz, and melSpan more
// gives 20 kHz.
double melToHz (double mel)
{
    return 700.0 * (std::pow (10.0, mel / 2595.0) - 1.0);
}

// The cookbook peaking section of a band shape at a linear gain.
Dsp::Biquad peakingSection (double cosW, double alpha, double gain)
{
    // The gain must be above zero, since alpha is divided by this root. At the centre frequency
    // the section's gain is a squared, so a gain of 4 uses a = 2; at a gain of 1 numerator and
    // denominator are equal and the section changes nothing.
    const auto a = std::sqrt (gain);
    const auto a0 = 1.0 + alpha / a;

    Dsp::Biquad s;
    s.b0 = (1.0 + alpha * a) / a0;
    s.b1 = -2.0 * cosW / a0;
    s.b2 = (1.0 - alpha * a) / a0;
    s.a1 = s.b1;
    s.a2 = (1.0 - alpha / a) / a0;
    return s;
}
} // namespace

GraphicEQProcessor::GraphicEQProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    members.add (analyser);
    analyserMidi.ensureSize (256);

    effectId = id;

    using EffectSkeleton::ParamRow;

    auto* mix = EffectSkeleton::wrapParam (*this, mixParam);
    mix->setDefaultValue (1.0f, true);
    mix->setNormalisedValue (1.0f, true, 0.0);

    EffectSkeleton::declareParam (*this, ParamRow ("Q").range (0.1f, 20.0f).skewCentre (5.0f).initial (initialQ).defaultNormalised (initialQ));

    for (int k = 0; k < numBands; ++k)
    {
        const auto hz = juce::String ((int) bandFrequency (k));
        auto* band = EffectSkeleton::declareParam (*this, ParamRow (juce::String (k) + "Band " + hz).shownName ("Freq " + hz).units ("dB").range (-100.0f, 20.0f).skewCentre (0.0f).initial (0.0f).defaultNormalised (100.0f / 120.0f));
        band->setIdentifier ("test" + juce::String (k));
    }

    for (auto& g : smoothedGains)
        g.store (1.0f);

    // Publishing and taking up here fills the audio thread's set before any block can run; prepare
    // repeats both for the real rate.
    writeShapes (44100.0, initialQ);
    takeUpNewShapes();
    finishConstruction();
}

GraphicEQProcessor::~GraphicEQProcessor()
{
    // A posted rebuild would call back into this object, so it is withdrawn while the shape sets
    // and their lock still exist.
    cancelUpdate();
    stopThreads();
}

double GraphicEQProcessor::bandFrequency (int band) noexcept
{
    return melToHz (firstMel + melSpan * (double) band / (double) numBands);
}

double GraphicEQProcessor::curveFrequency (int point) noexcept
{
    return melToHz (firstMel + melSpan * (double) point / (double) curveSize);
}

float GraphicEQProcessor::currentQ() const noexcept
{
    const auto* q = getParam (qIndex);

    if (q == nullptr || q->getValueObject() == nullptr)
        return 0.01f;

    // The lower limit keeps Q away from zero, because writeShapes divides by it.
    return juce::jlimit (0.01f, 20.0f, q->getValueInUnits());
}

void GraphicEQProcessor::parameterValueChanged (int index, float newValue)
{
    InternalPlugin::parameterValueChanged (index, newValue);

    // Only Q enters the shapes. Band gains need no rebuild, as process reads them at each block.
    if (index == qIndex)
        requestUpdate();
}

void GraphicEQProcessor::rebuildFilters()
{
    writeShapes ((double) (int) shapesRate.load(), currentQ());
}

void GraphicEQProcessor::writeShapes (double rate, float q)
{
    // Keeps prepare and a posted rebuild from filling the same set together, and guards
    // latestShapes. The audio thread does not take this lock in process.
    const juce::ScopedLock sl (writerLock);

    auto& set = shapeSets[(size_t) writerSet];
    set.q = q;

    for (int k = 0; k < numBands; ++k)
    {
        const auto hz = bandFrequency (k);
        auto& shape = set.bands[(size_t) k];
        // a band at or above the Nyquist frequency has no section
        shape.valid = hz < 0.49 * rate;
        // The cap holds the angle below pi for bands marked invalid. At 44100 Hz the limit is
        // 21609 Hz, above the highest band, so all bands are valid there.
        const auto w = juce::MathConstants<double>::twoPi * juce::jmin (hz, 0.49 * rate) / rate;
        shape.cosW = std::cos (w);
        shape.alpha = std::sin (w) / (2.0 * (double) q);
    }

    // Copied before the exchange, because afterwards the set may already belong to the audio
    // thread.
    latestShapes = set;
    requestedQ.store (q);
    // Hands over the filled set and takes back whichever one was waiting. From the initial state,
    // writer 1 and shared 2, the shared value becomes 5 (set 1 plus freshBit) and the writer goes
    // on with set 2. A second write before any take-up gets set 1 back, so the unread shapes are
    // replaced by newer ones.
    writerSet = sharedSet.exchange (writerSet | freshBit) & 3;
}

void GraphicEQProcessor::takeUpNewShapes() noexcept
{
    // Without this test an exchange with nothing new would swap the current set for an older one.
    if ((sharedSet.load() & freshBit) == 0)
        return;

    // The old set goes back without freshBit, which marks the shared slot as already taken up:
    // with audioSet 0 and shared value 5, the slot becomes 0 and audioSet becomes 1.
    audioSet = sharedSet.exchange (audioSet) & 3;
    activeQ.store (shapeSets[(size_t) audioSet].q);

    for (auto& band : bands)
        band.dirty = true;
}

void GraphicEQProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);

    const auto rate = (double) (int) sampleRate;
    shapesRate.store (rate);
    writeShapes (rate, currentQ());
    // Changes audioSet, which process reads without a lock, so prepare must not overlap a running
    // block.
    takeUpNewShapes();

    for (int k = 0; k < numBands; ++k)
    {
        auto& band = bands[(size_t) k];
        // A gain change takes 10 ms, 441 samples at 44100 Hz. The value set next starts at its
        // target, so nothing ramps in after prepare.
        band.gain.reset ((int) std::floor (rate * 0.01));
        band.gain.setCurrentAndTargetValue (targetGainOf (k));
        band.active = false;
        band.dirty = true;
        smoothedGains[(size_t) k].store (band.gain.getCurrentValue());
    }

    resetSections();
    members.prepare (sampleRate, samplesPerBlock);
}

float GraphicEQProcessor::targetGainOf (int k) noexcept
{
    const auto* param = getParam (firstBandIndex + k);
    const auto db = param != nullptr && param->getValueObject() != nullptr ? param->getValueInUnits() : 0.0f;
    auto& band = bands[(size_t) k];

    // -100 dB still has a section: a peaking section cannot reach zero
    if (db != band.db)
    {
        band.db = db;
        // Done only when the dB value has changed, to spare the power calculation. The floor of
        // minus infinity matters: with the default floor -100 dB would become exactly 0 and
        // peakingSection would divide by zero, whereas here it becomes 0.00001.
        band.dbGain = (float) juce::Decibels::decibelsToGain (juce::jlimit (-100.0, 20.0, (double) db), -std::numeric_limits<double>::infinity());
    }

    return band.dbGain;
}

void GraphicEQProcessor::updateCoefficients (int k) noexcept
{
    const auto& shape = shapeSets[(size_t) audioSet].bands[(size_t) k];
    sections[(size_t) k].setCoefficients (peakingSection (shape.cosW, shape.alpha, (double) bands[(size_t) k].gain.getCurrentValue()));
    bands[(size_t) k].dirty = false;
}

void GraphicEQProcessor::resetSections() noexcept
{
    for (auto& s : sections)
        s.reset();
}

void GraphicEQProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    takeUpNewShapes();

    // Catches a Q that differs from the one last written, however it was changed. This block still
    // runs with the shapes taken up above.
    if (currentQ() != requestedQ.load())
        requestUpdate();

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numSamples > 0 && numChannels > 0)
    {
        for (int k = 0; k < numBands; ++k)
        {
            auto& band = bands[(size_t) k];
            const auto before = band.gain.getCurrentValue();
            band.gain.setTargetValue (targetGainOf (k));
            // A ramp with no length jumps straight to its target and never reports smoothing, so
            // the jump itself has to mark the coefficients as stale.
            band.dirty = band.dirty || band.gain.getCurrentValue() != before;
        }

        const auto& shapes = shapeSets[(size_t) audioSet].bands;
        auto* left = buffer.getWritePointer (0);
        auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

        for (int done = 0; done < numSamples;)
        {
            bool ramping = false;
            for (const auto& band : bands)
                ramping = ramping || band.gain.isSmoothing();

            // While any band ramps, the block is cut up: 100 samples run as 32, 32, 32 and 4. Once
            // all ramps have ended, the remainder goes through in one piece.
            const auto piece = ramping ? juce::jmin (rampPiece, numSamples - done) : numSamples - done;
            int numActive = 0;

            for (int k = 0; k < numBands; ++k)
            {
                auto& band = bands[(size_t) k];

                if (band.gain.isSmoothing())
                {
                    // Advances first, so the whole piece is filtered with the gain reached at its
                    // end.
                    band.gain.skip (piece);
                    band.dirty = true;
                }

                // The smoothing test keeps a band in the chain while its ramp merely passes
                // through 1 on the way to another gain.
                const auto active = shapes[(size_t) k].valid && (band.gain.getCurrentValue() != 1.0f || band.gain.isSmoothing());

                if (! active)
                {
                    band.active = false;
                    continue;
                }

                if (! band.active)
                {
                    // A section that sat out holds history from an earlier signal, which would
                    // sound as a burst on its return.
                    sections[(size_t) k].reset();
                    band.active = true;
                    band.dirty = true;
                }

                if (band.dirty)
                    updateCoefficients (k);

                // Packs the running sections together in band order, so runCascade spends no time
                // on bands at unit gain.
                activeSections[(size_t) numActive++] = &sections[(size_t) k];
            }

            Dsp::runCascade (activeSections.data(), numActive, left + done, right != nullptr ? right + done : nullptr, piece);
            done += piece;
        }

        for (int k = 0; k < numBands; ++k)
            smoothedGains[(size_t) k].store (bands[(size_t) k].gain.getCurrentValue());

        // one NaN or infinity would stay in the sections for good
        if (! allSamplesFinite (buffer, numChannels, numSamples))
        {
            buffer.clear();
            resetSections();
        }
    }

    analyserMidi.clear();
    // Runs after the equaliser, so it sees the filtered signal, and also on an empty block.
    analyser.processBlock (buffer, analyserMidi);
}

std::array<float, GraphicEQProcessor::curveSize> GraphicEQProcessor::computeResponseCurve()
{
    // Copied under the lock and evaluated outside it, so a rebuild waits only for the copy and not
    // for the whole curve.
    ShapeSet shapes;
    {
        const juce::ScopedLock sl (writerLock);
        shapes = latestShapes;
    }

    const auto rate = shapesRate.load();
    std::array<float, curveSize> curve {};
    std::array<Dsp::Biquad, numBands> designs;
    std::array<bool, numBands> used {};

    for (int k = 0; k < numBands; ++k)
    {
        const auto g = (double) smoothedGains[(size_t) k].load();
        const auto& shape = shapes.bands[(size_t) k];
        used[(size_t) k] = shape.valid && g != 1.0;

        if (used[(size_t) k])
            designs[(size_t) k] = peakingSection (shape.cosW, shape.alpha, g);
    }

    for (int p = 0; p < curveSize; ++p)
    {
        const auto normalised = curveFrequency (p) / rate;
        double magnitude = 1.0;

        // Sections in series multiply, so magnitudes of 2 and 0.5 at one point give 1. Skipped
        // bands count as 1.
        for (int k = 0; k < numBands; ++k)
            if (used[(size_t) k])
                magnitude *= std::abs (designs[(size_t) k].response (normalised));

        curve[(size_t) p] = (float) magnitude;
    }

    return curve;
}
