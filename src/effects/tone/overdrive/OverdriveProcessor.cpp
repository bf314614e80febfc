#include "effects/tone/overdrive/OverdriveProcessor.h"

#include "dsp/FiniteCheck.h"
#include "dsp/GainMath.h"
#include "dsp/SoftClip.h"
#include "effects/tone/EffectSkeleton.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define OVERDRIVE_VECTORS 1
#else
#define OVERDRIVE_VECTORS 0
#endif

namespace
{
constexpr float preGainMin = -100.0f, preGainMax = 24.0f;
// 0 dB as a linear proportion of the pre-gain range
constexpr float preGainDefault = 0.8064516f;

// x -> sign (x) |x|^e, giving exactly what (x > 0 ? 1 : -1) std::pow (|x|, e) gives, without calling it
// for most samples. The float std::pow rounds its own double-precision result, which lies within about
// 0.002 of a step of the exact power; so wherever the power worked out here (to about 1e-12) lies more than
// 0.01 of a step from a halfway point between two floats, both round to the same float. Elsewhere (about
// one value in 50, and zeros, tiny values and non-finite ones) std::pow itself is taken. Bit for bit the
// same output matters here: the compressor's envelope carries any difference onwards.
float powerAlone (float x, float e) noexcept
{
    return (x > 0.0f ? 1.0f : -1.0f) * std::pow (std::abs (x), e);
}

// Rounds the double power to the value std::pow gives, or takes std::pow where it cannot be sure.
inline float roundedLikePow (double y, float x, float e) noexcept
{
    constexpr std::int64_t halfStep = std::int64_t (1) << 28, margin = halfStep / 50;
    std::uint64_t bits;
    std::memcpy (&bits, &y, sizeof (bits));
    // the 29 bits a float drops, against the halfway point 2^28
    const auto offset = (std::int64_t) (bits & 0x1fffffffu) - halfStep;
    const auto clear = offset >= margin || offset <= -margin;
    const auto usable = clear && y >= 1.1754943508222875e-38 && y < 3.4e38 && std::abs (x) >= 1.0e-30f && std::abs (x) < 1.0e30f;
    return usable ? (x > 0.0f ? (float) y : -(float) y) : powerAlone (x, e);
}
} // namespace

void OverdriveProcessor::PowerTable::setExponent (float exponent) noexcept
{
    if (exponent == e)
        return;

    e = exponent;
    const auto ed = (double) exponent;

    // (2^e)^k by repeated multiplication: within about 1e-14 of the exact powers
    const auto base = std::exp2 (ed);
    double up = 1.0, down = 1.0;
    twoToTheK[(size_t) -minExponent] = 1.0;
    for (int k = 1; k <= maxExponent; ++k)
        twoToTheK[(size_t) (k - minExponent)] = up *= base;
    for (int k = -1; k >= minExponent; --k)
        twoToTheK[(size_t) (k - minExponent)] = down /= base;

    for (int j = 0; j < nodes; ++j)
    {
        const auto node = 1.0 + (double) j / (double) nodes;
        nodePower[(size_t) j] = std::exp (ed * std::log (node));
        inverseNode[(size_t) j] = 1.0 / node;
    }

    // (1 + d)^e = 1 + c1 d + c2 d^2 + ..., d below 1 / nodes
    c1 = ed;
    c2 = c1 * (ed - 1.0) / 2.0;
    c3 = c2 * (ed - 2.0) / 3.0;
    c4 = c3 * (ed - 3.0) / 4.0;
    c5 = c4 * (ed - 4.0) / 5.0;
}

void OverdriveProcessor::PowerTable::apply (float* x, int n) const noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto in = x[i];
        const auto magnitude = (double) std::abs (in);
        std::uint64_t bits;
        std::memcpy (&bits, &magnitude, sizeof (bits));

        // |x| = 2^k m, m in [1, 2), m = node j times (1 + d)
        const auto k = (int) (bits >> 52) - 1023;
        const auto j = (int) ((bits >> (52 - nodeBits)) & (std::uint64_t) (nodes - 1));
        const auto mantissaBits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;
        double m;
        std::memcpy (&m, &mantissaBits, sizeof (m));

        const auto d = m * inverseNode[(size_t) j] - 1.0;
        const auto series = 1.0 + d * (c1 + d * (c2 + d * (c3 + d * (c4 + d * c5))));
        const auto kk = juce::jlimit (minExponent, maxExponent, k);
        const auto y = twoToTheK[(size_t) (kk - minExponent)] * nodePower[(size_t) j] * series;

        x[i] = roundedLikePow (y, in, e);
    }
}

OverdriveProcessor::OverdriveProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    // the compressor's state is saved before the equaliser's
    members.add (compressor);
    members.add (multiBandEq);
    memberMidi.ensureSize (256);

    enabledParam.setValueInUnits (0.0f);
    effectId = id;

    using EffectSkeleton::ParamRow;

    EffectSkeleton::wrapParam (*this, enabledParam);
    EffectSkeleton::wrapParam (*this, mixParam)->setDefaultValue (1.0f, true);
    EffectSkeleton::declareParam (*this, ParamRow ("Pre Gain").outerRange (preGainMin, preGainMax).units ("dB").skewCentre (0.0f).initial (0.0f).defaultNormalised (preGainDefault));
    EffectSkeleton::declareParam (*this, ParamRow ("Fatten").outerRange (0.0f, 100.0f).units ("%").skewCentre (25.0f).initial (0.0f));

    for (const auto* name : { "Dist B", "Dist C", "Dist D", "Dist E" })
        EffectSkeleton::declareParam (*this, ParamRow (name).outerRange (0.0f, 100.0f).units ("%").initial (0.0f));

    EffectSkeleton::wrapParam (*this, *multiBandEq.getParam (MultiBandEQProcessor::lowIndex), "Lo");
    EffectSkeleton::wrapParam (*this, *multiBandEq.getParam (MultiBandEQProcessor::midIndex), "Mid");
    EffectSkeleton::wrapParam (*this, *multiBandEq.getParam (MultiBandEQProcessor::midHiIndex), "Mid-Hi");
    EffectSkeleton::wrapParam (*this, *multiBandEq.getParam (MultiBandEQProcessor::hiIndex), "Hi");
    EffectSkeleton::wrapParam (*this, *compressor.getParam (CompressorProcessor::thresholdIndex), "Threshold");
    EffectSkeleton::wrapParam (*this, *compressor.getParam (CompressorProcessor::ratioIndex), "Ratio");
    EffectSkeleton::declareParam (*this, ParamRow ("Gain").outerRange (0.0f, 24.0f).units ("dB").initial (0.0f));

    for (int i = 0; i < numStages; ++i)
        stages[(size_t) i].setOrder (HarmonicShaper::minOrder + i);

    members.clearDefaultPresetFlags();

    compressor.getParam (CompressorProcessor::autoReleaseIndex)->setValueInUnits (1.0f);
    compressor.getParam (CompressorProcessor::attackIndex)->setValueInUnits (0.25f);
    compressor.getParam (CompressorProcessor::windowIndex)->setValueInUnits (128.0f);
    compressor.getParam (CompressorProcessor::softClipIndex)->setValueInUnits (1.0f);

    finishConstruction();
}

OverdriveProcessor::~OverdriveProcessor()
{
    stopThreads();
}

void OverdriveProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);

    const auto block = juce::jmax (1, samplesPerBlock);
    for (auto* b : { &stageInput, &harmonics, &work })
    {
        b->setSize (2, block, false, true, false);
        b->clear();
    }

    for (auto& stage : stages)
        stage.prepare (block);

    members.prepare (sampleRate, samplesPerBlock);

    for (auto& filter : dcBlock)
    {
        filter.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, dcBlockHz, 1.0 / std::sqrt (2.0)));
        filter.reset();
    }

    scopePhase = 0;
}

void OverdriveProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (enabledParam.getValueObject() == nullptr || enabledParam.getValueInUnits() == 0.0f)
        return;

    const auto numSamples = buffer.getNumSamples();
    const auto capacity = work.getNumSamples();

    if (numSamples == 0 || capacity == 0)
        return;

    // a block longer than prepared goes through in prepared-size pieces
    for (int start = 0; start < numSamples; start += capacity)
        processChunk (buffer, start, juce::jmin (capacity, numSamples - start));
}

void OverdriveProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int n)
{
    juce::AudioBuffer<float> w (work.getArrayOfWritePointers(), 2, n);
    juce::AudioBuffer<float> input (stageInput.getArrayOfWritePointers(), 2, n);
    juce::AudioBuffer<float> sum (harmonics.getArrayOfWritePointers(), 2, n);

    const auto channels = juce::jmin (2, buffer.getNumChannels());
    const auto preGain = decibelsToGain (getParam (preGainIndex)->getValueInUnits());

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.applyGain (c, start, n, preGain);

    for (int c = 0; c < 2; ++c)
        w.copyFrom (c, 0, buffer, juce::jmin (c, channels - 1), start, n);

    // the power curve: 0 % leaves the signal alone, 25 % takes the square root, 100 % the cube root
    const auto f = getParam (fattenIndex)->getNormalisedValue();
    if (f != 0.0f)
    {
        const auto e = 1.0f / (2.0f * f + 1.0f);

        power.setExponent (e);
        for (int c = 0; c < 2; ++c)
            power.apply (w.getWritePointer (c), n);
    }

    softClipStereo (w);

    sum.clear();
    for (int i = 0; i < numStages; ++i)
    {
        const auto u = getParam (distBIndex + i)->getNormalisedValue();
        if (u == 0.0f)
            continue;

        for (int c = 0; c < 2; ++c)
            input.copyFrom (c, 0, w, c, 0, n);

        stages[(size_t) i].process (input);

        for (int c = 0; c < 2; ++c)
            sum.addFrom (c, 0, input, c, 0, n, u);
    }

    // the clip goes first: clipping the DC-free sum would bring a DC back (about -58 dB at "Dist B" 100 %)
    softClipStereo (sum);

    DcBlock::processPair (dcBlock[0], dcBlock[1], sum.getWritePointer (0), sum.getWritePointer (1), n);

    for (int c = 0; c < 2; ++c)
        w.addFrom (c, 0, sum, c, 0, n);

    // one NaN or infinity would stay in the shapers' interpolators and filters and the DC block for good
    if (! allSamplesFinite (w, 2, n))
    {
        w.clear();
        clearHistory();
    }

    memberMidi.clear();
    multiBandEq.processBlock (w, memberMidi);
    memberMidi.clear();
    compressor.processBlock (w, memberMidi);

    const auto* gain = getParam (gainIndex);
    w.applyGain (gain->getValueObject() != nullptr ? decibelsToGain (gain->getValueInUnits()) : 1.0f);

    const auto* left = w.getReadPointer (0);
    const auto* right = w.getReadPointer (1);
    const auto count = (n - scopePhase) / scopeDecimation;
    for (int j = 0; j < count; ++j)
    {
        const auto at = scopePhase + scopeDecimation * j;
        const auto value = 0.5f * (left[at] + right[at]);
        scope.push (&value, 1);
    }
    scopePhase = (scopePhase + n) % scopeDecimation;

    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, start, w, c, 0, n);
}

void OverdriveProcessor::DcBlock::setCoefficients (const juce::IIRCoefficients& c) noexcept
{
    // JUCE's coefficients come normalised by a0
    b0 = c.coefficients[0];
    b1 = c.coefficients[1];
    b2 = c.coefficients[2];
    a1 = c.coefficients[3];
    a2 = c.coefficients[4];
}

void OverdriveProcessor::DcBlock::processSamples (float* samples, int numSamples) noexcept
{
    constexpr double flushLevel = 1.0e-8;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = (double) samples[i];
        const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;

        if (std::abs (x1) < flushLevel && std::abs (x2) < flushLevel && std::abs (y1) < flushLevel && std::abs (y2) < flushLevel)
        {
            reset();
            samples[i] = 0.0f;
        }
        else
        {
            samples[i] = (float) y;
        }
    }
}

void OverdriveProcessor::DcBlock::processPair (DcBlock& left, DcBlock& right, float* l, float* r, int numSamples) noexcept
{
#if OVERDRIVE_VECTORS
    constexpr double flushLevel = 1.0e-8;
    const auto pair = [] (double a, double b) { return _mm_set_pd (b, a); };

    const auto b0 = pair (left.b0, right.b0), b1 = pair (left.b1, right.b1), b2 = pair (left.b2, right.b2);
    const auto a1 = pair (left.a1, right.a1), a2 = pair (left.a2, right.a2);
    auto x1 = pair (left.x1, right.x1), x2 = pair (left.x2, right.x2);
    auto y1 = pair (left.y1, right.y1), y2 = pair (left.y2, right.y2);
    const auto noSign = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    const auto level = _mm_set1_pd (flushLevel);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i)));
        // the plain loop's sum, term by term in its order
        const auto y = _mm_sub_pd (_mm_sub_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (b0, x), _mm_mul_pd (b1, x1)), _mm_mul_pd (b2, x2)), _mm_mul_pd (a1, y1)),
                                   _mm_mul_pd (a2, y2));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;

        // a lane whose whole state is below the flush level starts again from zero and gives 0
        const auto quiet = _mm_and_pd (_mm_and_pd (_mm_cmplt_pd (_mm_and_pd (x1, noSign), level), _mm_cmplt_pd (_mm_and_pd (x2, noSign), level)),
                                       _mm_and_pd (_mm_cmplt_pd (_mm_and_pd (y1, noSign), level), _mm_cmplt_pd (_mm_and_pd (y2, noSign), level)));
        x1 = _mm_andnot_pd (quiet, x1);
        x2 = _mm_andnot_pd (quiet, x2);
        y1 = _mm_andnot_pd (quiet, y1);
        y2 = _mm_andnot_pd (quiet, y2);

        const auto out = _mm_cvtpd_ps (_mm_andnot_pd (quiet, y));
        _mm_store_ss (l + i, out);
        _mm_store_ss (r + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    const auto store = [] (__m128d v, double& a, double& b) {
        a = _mm_cvtsd_f64 (v);
        b = _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
    };

    store (x1, left.x1, right.x1);
    store (x2, left.x2, right.x2);
    store (y1, left.y1, right.y1);
    store (y2, left.y2, right.y2);
#else
    left.processSamples (l, numSamples);
    right.processSamples (r, numSamples);
#endif
}

void OverdriveProcessor::clearHistory()
{
    for (auto& stage : stages)
        stage.reset();

    for (auto& filter : dcBlock)
        filter.reset();
}

void OverdriveProcessor::loadExtraState (juce::ValueTree state)
{
    InternalPlugin::loadExtraState (state);
    applyPreGainRange();
}

void OverdriveProcessor::applyPreGainRange()
{
    // whatever range a saved state gave it, the pre-gain spans -100..24 dB with 0 dB at its centre
    auto* preGain = getParam (preGainIndex);
    preGain->setUnits ("dB");
    preGain->getValueObject()->setRange (preGainMin, preGainMax);
    preGain->setRange (preGainMin, preGainMax);
    preGain->setSkewForCentre (0.0f);
    preGain->setDefaultValue (preGainDefault, true);
}
