#include "looper/BPMShifter.h"
#include "dsp/GainMath.h"

#include "dsp/CircularBuffer.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SHIFTER_VECTORS 1
#else
#define SHIFTER_VECTORS 0
#endif

#if SHIFTER_VECTORS && defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
#include <immintrin.h>
#define SHIFTER_WIDE 1
#else
#define SHIFTER_WIDE 0
#endif

namespace
{
constexpr double maxSoundTouchRate = 192000.0;
constexpr float minTempo = 0.0125f;
constexpr float maxTempo = 8.0f;
constexpr int maxFeedsPerDraw = 512;
constexpr int allSemitones = 0xfff;

double positiveModulo (double x, double length) noexcept
{
    auto r = std::fmod (x, length);
    return r < 0.0 ? r + length : r;
}

double pitchFactor (float semitones) noexcept
{
    return std::exp ((double) semitones / 12.0 * 0.69314718056);
}

float snapTempo (float t) noexcept
{
    return std::abs (t - 1.0f) < 1.0e-5f ? 1.0f : t;
}

// Every rate bit for bit the first one: each overlaps its successor, so one memcmp compares them all.
bool ratesAreConstant (const float* rates, int count) noexcept
{
    return count <= 1 || std::memcmp (rates, rates + 1, (size_t) (count - 1) * sizeof (float)) == 0;
}

bool allRatesAreOne (const float* rates, int count, bool steady) noexcept
{
    return count <= 0 || (rates[0] == 1.0f && (steady || ratesAreConstant (rates, count)));
}

double sumOfRates (const float* rates, int count, bool steady) noexcept
{
    if (count <= 0)
        return 0.0;

    // n equal floats add up exactly in double (each partial sum fits 53 bits), so the product is the
    // sum itself; adding 0 turns a -0 into the +0 the sum would give.
    if (steady || ratesAreConstant (rates, count))
        return (double) count * (double) rates[0] + 0.0;

    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (double) rates[i];
    return sum;
}

// What the resampler lets through: a NaN or a sample beyond +-100 becomes silence.
bool isWithinLimit (float x) noexcept { return std::abs (x) <= 100.0f; }

void limitSamples (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        samples[i] = isWithinLimit (samples[i]) ? samples[i] : 0.0f;
}

#if SHIFTER_VECTORS
// Lanes set where a sample is a NaN or beyond the limit.
__m128 beyondLimit (__m128 x) noexcept
{
    const auto noSign = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    return _mm_cmpnle_ps (_mm_and_ps (x, noSign), _mm_set1_ps (100.0f));
}
#endif

// Applies the limit where a sample needs it; the look for one runs four lanes at a time.
void limitWhereNeeded (float* samples, int count) noexcept
{
    int i = 0;
    bool beyond = false;

#if SHIFTER_VECTORS
    auto lanes = _mm_setzero_ps();
    for (; i + 4 <= count; i += 4)
        lanes = _mm_or_ps (lanes, beyondLimit (_mm_loadu_ps (samples + i)));
    beyond = _mm_movemask_ps (lanes) != 0;
#endif

    for (; i < count && ! beyond; ++i)
        beyond = ! isWithinLimit (samples[i]);

    if (beyond)
        limitSamples (samples, count);
}

#if SHIFTER_WIDE
// The copy and look of copyLimited eight lanes at a time; answers where the single samples start.
__attribute__ ((target ("avx2"))) int copyLimitedWide (const float* source, float* dest, int count, bool& beyond) noexcept
{
    const auto noSign = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const auto limit = _mm256_set1_ps (100.0f);
    auto lanes = _mm256_setzero_ps();
    int i = 0;

    for (; i + 8 <= count; i += 8)
    {
        const auto x = _mm256_loadu_ps (source + i);
        _mm256_storeu_ps (dest + i, x);
        lanes = _mm256_or_ps (lanes, _mm256_cmp_ps (_mm256_and_ps (x, noSign), limit, _CMP_NLE_UQ));
    }

    beyond = _mm256_movemask_ps (lanes) != 0;
    return i;
}

bool hasAvx2() noexcept
{
    static const bool avx2 = __builtin_cpu_supports ("avx2");
    return avx2;
}
#endif

// dest = source, limited: the copy and the look for a sample beyond the limit in one pass.
void copyLimited (const float* source, float* dest, int count) noexcept
{
    int i = 0;
    bool beyond = false;

#if SHIFTER_WIDE
    if (hasAvx2())
    {
        i = copyLimitedWide (source, dest, count, beyond);
    }
    else
#endif
    {
#if SHIFTER_VECTORS
        auto lanes = _mm_setzero_ps();

        for (; i + 8 <= count; i += 8)
        {
            const auto x = _mm_loadu_ps (source + i), y = _mm_loadu_ps (source + i + 4);
            _mm_storeu_ps (dest + i, x);
            _mm_storeu_ps (dest + i + 4, y);
            lanes = _mm_or_ps (lanes, _mm_or_ps (beyondLimit (x), beyondLimit (y)));
        }

        beyond = _mm_movemask_ps (lanes) != 0;
#endif
    }

    for (; i < count; ++i)
    {
        dest[i] = source[i];
        beyond = beyond || ! isWithinLimit (dest[i]);
    }

    if (beyond)
        limitSamples (dest, count);
}

// dest = a + (b - a) * fraction, each step rounded as that scalar expression rounds it, then limited.
void interpolateLimited (const float* a, const float* b, float fraction, float* dest, int count) noexcept
{
    int i = 0;
    bool beyond = false;

#if SHIFTER_VECTORS
    const auto f = _mm_set1_ps (fraction);
    auto lanes = _mm_setzero_ps();

    for (; i + 4 <= count; i += 4)
    {
        const auto x = _mm_loadu_ps (a + i);
        const auto v = _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (b + i), x), f));
        _mm_storeu_ps (dest + i, v);
        lanes = _mm_or_ps (lanes, beyondLimit (v));
    }

    beyond = _mm_movemask_ps (lanes) != 0;
#endif

    for (; i < count; ++i)
    {
        dest[i] = a[i] + (b[i] - a[i]) * fraction;
        beyond = beyond || ! isWithinLimit (dest[i]);
    }

    if (beyond)
        limitSamples (dest, count);
}
} // namespace

BPMShifter::BPMShifter()
{
    auto add = [this] (const char* name, float min, float max, float initial, const char* units = "") -> MidiParam& {
        auto* p = params.add (new MidiParam (name, { min, max }));
        p->setRange (min, max);
        p->setUnits (units);
        p->setDefaultValue (initial, false);
        p->getValueObject()->setValue (initial);
        values.add (p->getValueObject());
        return *p;
    };

    add ("looping", 0.0f, 1.0f, 0.0f);
    add ("Freq", -64.0f, 64.0f, 1.0f);
    add ("syncedLength_Measures", 0.125f, 32.0f, 1.0f);
    add ("Tempo", 0.125f, 8.0f, 1.0f).setSkew (0.4f);

    auto& pitchParam = add ("PitchSemis", -12.0f, 12.0f, 0.0f, "semis");
    pitchParam.setDisplayName ("Pitch");
    pitchParam.setQuantisedRange (ParameterValueObject::Pitch, { -12.0f, 12.0f }, false);
    pitchParam.setPitchQuantisation (allSemitones);

    auto& keyParam = add ("Key", -24.0f, 24.0f, 0.0f, "semis");
    keyParam.setQuantisedRange (ParameterValueObject::Pitch, { -24.0f, 24.0f }, false);
    keyParam.setPitchQuantisation (allSemitones);

    auto& speedParam = add ("Speed", -24.0f, 24.0f, 0.0f, "semis");
    speedParam.setQuantisedRange (ParameterValueObject::Pitch, { -24.0f, 24.0f }, false);
    add ("sync lock", 0.0f, 1.0f, 0.0f);

    jassert (params.size() == numParameters);

    for (auto index : { freqIndex, syncedLengthIndex, tempoIndex, pitchIndex, keyIndex, speedIndex })
        value (index)->addListener (this);

    setRate (1.0);
    setPitch (1.0);
    soundtouch::SoundTouch::setTempo (1.0);
    setChannels (2);
    soundtouch::SoundTouch::setSampleRate (44100);
    setSetting (SETTING_USE_AA_FILTER, 1);
    applySoundTouchSettings();
}

BPMShifter::~BPMShifter()
{
    for (auto index : { freqIndex, syncedLengthIndex, tempoIndex, pitchIndex, keyIndex, speedIndex })
        value (index)->removeListener (this);
}

//==============================================================================
void BPMShifter::prepare (double sampleRate, int blockLength)
{
    const juce::ScopedLock sl (lock);

    if (! (sampleRate > 0.0))
        sampleRate = 44100.0;
    blockLength = juce::jmax (1, blockLength);

    preparedRate = sampleRate;
    blockSize = blockLength;

    // SoundTouch refuses rates above 192 kHz; it then stretches as if at 192 kHz, which only shifts its
    // window lengths.
    try
    {
        soundtouch::SoundTouch::setSampleRate ((uint) juce::jlimit (8000.0, maxSoundTouchRate, sampleRate));
    }
    catch (const std::exception&)
    {
        soundtouch::SoundTouch::setSampleRate (44100);
    }

    envelope.prepare (sampleRate);

    const auto segmentLength = juce::jmax (1, (int) (sampleRate / 20.0));
    ring.prepare (segmentLength);
    ringAhead = 0;

    resampler.setSampleRate ((int) sampleRate);
    feedResampler.setSampleRate ((int) sampleRate);
    filtering = true;

    segmentCapacity = 16 * blockLength + 8;
    segment.setSize (2, segmentCapacity, false, true, false);

    rateCapacity = juce::jmax (blockLength, segmentLength) + 16;
    pieceRates.ensureStorageAllocated (rateCapacity);
    tailBuffer.setSize (2, rateCapacity, false, true, false);
    constantRates.assign ((size_t) rateCapacity, 1.0f);

    triggerCapacity = blockLength + 64;
    triggers.ensureStorageAllocated (triggerCapacity);

    feedChunk = juce::jlimit (64, 1024, blockLength);
    stInput.assign ((size_t) (2 * feedChunk), 0.0f);
    feedBuffer.setSize (2, feedChunk, false, true, false);
    stOutput.assign ((size_t) (2 * rateCapacity), 0.0f);

    // Let SoundTouch grow its internal queues now, at the extremes of tempo and pitch and at their
    // combinations (tempo 8 an octave down asks the most of it), rather than on the audio thread.
    const std::pair<double, double> extremes[] = {
        { 1.0, 1.0 },
        { maxTempo, 1.0 },
        { 0.125, 1.0 },
        { 1.0, 2.0 },
        { 1.0, 0.5 },
        { maxTempo, 0.5 },
        { 0.125, 2.0 },
        { maxTempo, 2.0 },
        { 0.125, 0.5 },
    };
    std::fill (stInput.begin(), stInput.end(), 0.0f);

    // Its queues only ever grow: once warmed at a rate and feed size, a later prepare at no more of
    // either needs nothing new.
    if (sampleRate > warmedRate || feedChunk > warmedChunk)
    {
        for (const auto& [warmTempo, warmPitch] : extremes)
        {
            soundtouch::SoundTouch::setTempo (warmTempo);
            setPitch (warmPitch);
            for (int i = 0; i < 32; ++i)
            {
                putSamples (stInput.data(), (uint) feedChunk);
                while (numSamples() > 0)
                    receiveSamples (stOutput.data(), (uint) rateCapacity);
            }
        }

        // The looper's own "Pitch" widens the first track's range to two octaves either way (tempo 8
        // two octaves down stretches by 32). A stretched draw also lets the output gather up to the
        // longest draw before it takes it, and one feed may add a whole sequence on top: at the
        // largest stretches it gathers four times that much here before it is taken.
        const std::pair<double, double> stretches[] = {
            { maxTempo, 0.25 },
            { 0.125, 4.0 },
            { maxTempo, 0.5 },
            { 0.125, 2.0 },
            { 1.0, 0.25 },
            { 1.0, 4.0 },
        };

        for (const auto& [warmTempo, warmPitch] : stretches)
        {
            soundtouch::SoundTouch::setTempo (warmTempo);
            setPitch (warmPitch);

            for (int round = 0; round < 2; ++round)
            {
                for (int feeds = 0; (int) numSamples() < 4 * rateCapacity && feeds < 4 * maxFeedsPerDraw; ++feeds)
                    putSamples (stInput.data(), (uint) feedChunk);

                while (numSamples() > 0)
                    receiveSamples (stOutput.data(), (uint) rateCapacity);
            }
        }

        warmedRate = sampleRate;
        warmedChunk = feedChunk;
    }

    soundtouch::SoundTouch::setTempo (appliedTempo);
    setPitch (appliedPitch);
    clear();
    applySoundTouchSettings();
    needsPrime = true;
}

void BPMShifter::beginBlock()
{
    // Most blocks have nothing handed over: no lock to take for them.
    if (! hasPendingChanges())
        return;

    const juce::ScopedLock sl (lock);
    applyPendingChanges();
}

bool BPMShifter::hasPendingChanges() const noexcept
{
    return pendingSeekPosted.load() || pendingReset.load() || pendingPipelineClear.load()
           || targetTempo.load() != appliedTempo || targetPitch.load() != appliedPitch;
}

void BPMShifter::rescalePositions (double factor)
{
    if (! (factor > 0.0) || ! std::isfinite (factor) || factor == 1.0)
        return;

    const juce::ScopedLock sl (lock);
    setReadPosition ((float) (head * factor));
    writePosition = writePosition.load() * factor;
    syncPosition = (float) ((double) syncPosition.load() * factor);
}

//==============================================================================
bool BPMShifter::isRenderingThread() const noexcept
{
    const auto id = renderThread.load();
    return id == nullptr || id == juce::Thread::getCurrentThreadId();
}

void BPMShifter::claimRenderingThread()
{
    const auto me = juce::Thread::getCurrentThreadId();

    if (renderThread.load() == me)
        return;

    // Under the lock: what another thread began while it counted as the renderer ends before this one renders.
    const juce::ScopedLock sl (lock);
    renderThread = me;
}

template <typename Fn>
bool BPMShifter::runIfRendering (Fn&& fn)
{
    if (! isRenderingThread())
        return false;

    const juce::ScopedLock sl (lock);

    // asked again under the lock: a renderer may have claimed the head since
    if (! isRenderingThread())
        return false;

    fn();
    return true;
}

bool BPMShifter::wantsStretch() const noexcept
{
    return appliedTempo != 1.0 || appliedPitch != 1.0;
}

void BPMShifter::applySoundTouchSettings()
{
    const auto newTempo = targetTempo.load();
    const auto newPitch = targetPitch.load();

    if (newTempo != appliedTempo)
    {
        soundtouch::SoundTouch::setTempo (newTempo);
        appliedTempo = newTempo;
    }
    if (newPitch != appliedPitch)
    {
        setPitch (newPitch);
        appliedPitch = newPitch;
    }

    effectiveTempo = tempo;
    effectiveRate = rate;
    latencySamples = getSetting (SETTING_INITIAL_LATENCY);
}

void BPMShifter::applyPendingChanges()
{
    if (pendingPipelineClear.exchange (false))
    {
        clear();
        needsPrime = true;
    }

    applySoundTouchSettings();

    bool seekNowPending = false;
    double seekTo = 0.0;
    float seekRate = 1.0f;
    auto envelopeCommand = EnvelopeCommand::none;
    bool envelopeAfterSeek = false;
    {
        const juce::SpinLock::ScopedTryLockType sl (mailboxLock);
        if (sl.isLocked())
        {
            seekNowPending = pendingSeek;
            seekTo = pendingSeekPosition;
            seekRate = pendingSeekRate;
            envelopeCommand = pendingEnvelope;
            envelopeAfterSeek = pendingEnvelopeAfterSeek;
            pendingSeek = false;
            pendingEnvelope = EnvelopeCommand::none;
            pendingSeekPosted = false;
        }
    }

    if (pendingReset.exchange (false))
        setReadPosition (-1.0f);

    // in the order they were asked for: a launch then a stop ends in the release
    if (! envelopeAfterSeek)
        applyEnvelopeCommand (envelopeCommand);

    if (seekNowPending)
        seekNow (seekTo, seekRate);

    if (envelopeAfterSeek)
        applyEnvelopeCommand (envelopeCommand);
}

void BPMShifter::applyEnvelopeCommand (EnvelopeCommand command)
{
    if (command != EnvelopeCommand::none)
        envelope.noteOff (command == EnvelopeCommand::release);
}

void BPMShifter::postEnvelopeCommand (EnvelopeCommand command)
{
    if (runIfRendering ([&] { applyEnvelopeCommand (command); }))
        return;

    const juce::SpinLock::ScopedLockType sl (mailboxLock);
    pendingEnvelope = command;
    pendingEnvelopeAfterSeek = pendingSeek;
    pendingSeekPosted = true;
}

void BPMShifter::releaseEnvelope (bool withRelease)
{
    postEnvelopeCommand (withRelease ? EnvelopeCommand::release : EnvelopeCommand::stop);
}

void BPMShifter::resetEnvelope()
{
    if (runIfRendering ([this] { envelope.reset(); }))
        return;

    // stopped at once by the renderer; the envelope's listeners hear of it from here
    postEnvelopeCommand (EnvelopeCommand::stop);
    envelope.sendChangeMessage();
}

//==============================================================================
void BPMShifter::setSource (juce::AudioBuffer<float>* newSource)
{
    if (newSource == source.load())
        return;

    source = newSource;
    resetParameters();

    if (! runIfRendering ([this] {
            clear();
            needsPrime = true;
        }))
        pendingPipelineClear = true;
}

void BPMShifter::resetParameters()
{
    // Through the value objects, so the values are exact; the parameters pass them on to the host.
    value (freqIndex)->setValue (1.0f);
    value (tempoIndex)->setValue (1.0f);
    value (pitchIndex)->setValue (0.0f);
    targetTempo = 1.0;
    targetPitch = 1.0;

    if (! runIfRendering ([this] {
            applySoundTouchSettings();
            setReadPosition (-1.0f);
        }))
        pendingReset = true;
}

void BPMShifter::setReadPosition (float position)
{
    head = (double) position;
    readPosition = position;
    phase = std::fmod (head, 1.0);
    needsPrime = true;
}

void BPMShifter::queueTrigger (float position, float time, float gain)
{
    // Room for one trigger per sample is reserved at prepare; anything beyond would allocate.
    if (triggers.size() < triggerCapacity)
    {
        triggers.add ({ position, time, gain });
        numPendingTriggers = triggers.size();
    }
}

void BPMShifter::setRendered (bool shouldBeRendered) noexcept
{
    if (rendered.load() != shouldBeRendered)
        rendered = shouldBeRendered;
}

void BPMShifter::setTempo (float newTempo)
{
    if (! std::isfinite (newTempo) || newTempo < minTempo || newTempo > maxTempo)
        return;

    const auto t = (double) snapTempo (newTempo);
    if (t == targetTempo.load())
        return;

    targetTempo = t;

    runIfRendering ([this] { applySoundTouchSettings(); });
}

void BPMShifter::setPitchSemitones (float semitones)
{
    if (! std::isfinite (semitones))
        return;

    targetPitch = pitchFactor (semitones);

    runIfRendering ([this] { applySoundTouchSettings(); });
}

void BPMShifter::parameterValueObjectChanged (ParameterValueObject* changed)
{
    if (! (context->playHead.getBpm() > 0.0))
        return;

    if (changed == value (tempoIndex))
        setTempo (changed->getValue());
    else if (changed == value (pitchIndex))
        setPitchSemitones (changed->getValue());
}

//==============================================================================
void BPMShifter::seek (double position, double timeInBlock, float jumpRate)
{
    juce::ignoreUnused (timeInBlock);

    if (! std::isfinite (position))
        return;

    if (runIfRendering ([&] { seekNow (position, jumpRate); }))
        return;

    const juce::SpinLock::ScopedLockType sl (mailboxLock);
    pendingSeek = true;
    pendingSeekPosition = position;
    pendingSeekRate = jumpRate;
    pendingEnvelopeAfterSeek = false;
    pendingSeekPosted = true;
}

void BPMShifter::seekNow (double position, float jumpRate)
{
    if (position == head && position != 0.0)
        return;

    auto* src = source.load();

    // The old voice fades out of the ring while the new one starts at once.
    if (stretching && ! needsPrime)
        writeStretchedTail (jumpRate);
    else if (src != nullptr)
    {
        CircularBuffer::writeFadingResampledCopy (ring,
                                                  head - (double) jumpRate,
                                                  *src,
                                                  (float) envelope.level.load(),
                                                  jumpRate,
                                                  0);
        noteTailInRing (ring.getSegmentLength());
    }

    envelope.startLevel = envelope.level.load();
    envelope.state = ADSR_Generator::attack;
    envelope.active = true;
    envelope.stageTime = envelope.findTimeForCurrentLevel();

    head = position;
    readPosition = (float) position;
    writePosition = position;
    needsPrime = true;
}

//==============================================================================
double BPMShifter::process (const juce::Array<float>& rateRamp, juce::AudioBuffer<float>& out, bool steadyRamp)
{
    const juce::ScopedLock sl (lock);
    renderThread = juce::Thread::getCurrentThreadId();

    if (hasPendingChanges())
        applyPendingChanges();

    const auto numSamples = juce::jmin (rateRamp.size(), out.getNumSamples());
    if (out.getNumSamples() > numSamples)
        out.clear (numSamples, out.getNumSamples() - numSamples);

    steadyBlock = steadyRamp || ratesAreConstant (rateRamp.begin(), numSamples);
    const auto sum = sumOfRates (rateRamp.begin(), numSamples, steadyBlock);

    const auto* src = source.load();
    const auto length = src != nullptr ? (double) src->getNumSamples() : 0.0;
    const auto headSpeed = tempo * rate; // equals the virtual tempo

    if (length > 0.0)
        syncPosition = (float) std::fmod ((double) numSamples * headSpeed + (double) syncPosition.load(), length);

    rendered = true;

    if (wantsStretch() != stretching)
        switchVoice (wantsStretch(), numSamples > 0 ? rateRamp.getUnchecked (0) : 1.0f);

    renderWithTriggers (rateRamp, out, numSamples);

    if (isLooping() && length > 0.0)
        head = positiveModulo (head, length);

    readPosition = (float) head;
    phase = std::fmod (head, 1.0);

    return (double) (float) (sum * headSpeed);
}

void BPMShifter::renderWithTriggers (const juce::Array<float>& ramp, juce::AudioBuffer<float>& out, int numSamples)
{
    int begin = 0;
    const auto freq = value (freqIndex)->getValue();

    for (const auto& t : triggers)
    {
        if (t.time < 0.0f)
            continue;

        const auto at = juce::jlimit (begin, numSamples, (int) std::floor (t.time));
        renderPiece (ramp, out, begin, at);
        begin = at;
        seekNow ((double) t.position, freq);
    }

    renderPiece (ramp, out, begin, numSamples);
    triggers.clearQuick();
    numPendingTriggers = 0;
}

void BPMShifter::renderPiece (const juce::Array<float>& ramp, juce::AudioBuffer<float>& out, int begin, int end)
{
    if (end <= begin || out.getNumChannels() < 1)
        return;

    const auto count = end - begin;
    juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), juce::jmin (2, out.getNumChannels()), begin, count);

    const auto sum = sumOfRates (ramp.begin() + begin, count, steadyBlock);
    const auto* src = source.load();

    // A direct read writes every sample of the piece; SoundTouch may come up short.
    if (src != nullptr && src->getNumSamples() > 0 && ! stretching)
    {
        readDirect (resampler, head, ramp.getRawDataPointer() + begin, count, steadyBlock, piece, 0);
    }
    else
    {
        piece.clear();

        if (src != nullptr && src->getNumSamples() > 0)
            drawStretched (piece, 0, count, ramp.getUnchecked (end - 1));
    }

    // The voice that replaced another one after a change of mode comes in as the old one fades.
    if (fadeInRemaining > 0)
    {
        const auto n = juce::jmin (count, fadeInRemaining);
        const auto done = fadeInLength - fadeInRemaining;
        for (int ch = 0; ch < piece.getNumChannels(); ++ch)
        {
            auto* d = piece.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
                d[i] *= (float) (done + i) / (float) fadeInLength;
        }
        fadeInRemaining -= n;
    }

    envelope.applyToBuffer (piece);

    // A ring with no tail in it holds only zeros: nothing to add.
    if (ringAhead > 0)
    {
        ring.readBlock (piece);
        ringAhead = juce::jmax (0, ringAhead - count);
    }

    head += sum * tempo * rate;
}

//==============================================================================
void BPMShifter::copyFromClip (const juce::AudioBuffer<float>& clip,
                               juce::int64 first,
                               int count,
                               juce::AudioBuffer<float>& dest,
                               int destStart)
{
    const auto* src = &clip;
    const auto length = (juce::int64) src->getNumSamples();
    const auto looping = isLooping();
    const auto sourceChannels = juce::jmin (2, src->getNumChannels());
    const auto destChannels = juce::jmin (2, dest.getNumChannels());

    // Nothing to read; a looping read of an empty clip would never advance.
    if (length <= 0 || sourceChannels <= 0)
    {
        dest.clear (destStart, count);
        return;
    }

    // All inside the clip: a plain copy, nothing to silence.
    if (first >= 0 && first + count <= length && dest.getNumChannels() <= 2)
    {
        for (int ch = 0; ch < destChannels; ++ch)
            dest.copyFrom (ch, destStart, *src, juce::jmin (ch, sourceChannels - 1), (int) first, count);
        return;
    }

    dest.clear (destStart, count);

    int done = 0;
    while (done < count)
    {
        auto index = first + done;
        if (looping)
            index = (juce::int64) positiveModulo ((double) index, (double) length);

        if (index < 0)
        {
            // Before the clip's start: silence up to sample 0.
            done += (int) juce::jmin ((juce::int64) (count - done), -index);
            continue;
        }
        if (index >= length)
            break;

        const auto run = (int) juce::jmin ((juce::int64) (count - done), length - index);
        for (int ch = 0; ch < destChannels; ++ch)
            dest.copyFrom (ch, destStart + done, *src, juce::jmin (ch, sourceChannels - 1), (int) index, run);
        done += run;
    }
}

double BPMShifter::readDirect (BufferResampler& reader,
                               double pos,
                               const float* rates,
                               int count,
                               bool steady,
                               juce::AudioBuffer<float>& dest,
                               int destStart)
{
    const auto* src = source.load();
    if (src == nullptr || src->getNumSamples() == 0)
    {
        dest.clear (destStart, count);
        for (int i = 0; i < count; ++i)
            pos += (double) rates[i];
        return pos;
    }

    // At rate 1 the resampler (unfiltered at that rate) gives each sample as its two neighbours
    // interpolated at one fraction: from a whole position that is the clip's own sample, copied.
    const auto unitRate = count > 0 && count <= rateCapacity && count + 8 <= segmentCapacity
                          && std::abs (pos) < 1.0e15 && allRatesAreOne (rates, count, steady);
    if (unitRate)
        reader.antiAlias = false;

    if (unitRate && reader.readsUnitRateUnfiltered())
    {
        const auto channels = juce::jmin (2, dest.getNumChannels());
        float previous[2] {}, current[2] {};
        float fraction = 0.0f;

        const auto sourceChannels = juce::jmin (2, src->getNumChannels());
        const auto whole = (juce::int64) pos;

        if (pos == std::floor (pos) && whole >= 0 && whole + count <= (juce::int64) src->getNumSamples()
            && sourceChannels > 0 && dest.getNumChannels() <= 2)
        {
            // all inside the clip: copied and limited in one pass
            for (int ch = 0; ch < channels; ++ch)
            {
                const auto* s = src->getReadPointer (juce::jmin (ch, sourceChannels - 1), (int) whole);
                previous[ch] = current[ch] = s[count - 1];
                copyLimited (s, dest.getWritePointer (ch, destStart), count);
            }
        }
        else if (pos == std::floor (pos))
        {
            copyFromClip (*src, (juce::int64) pos, count, dest, destStart);

            for (int ch = 0; ch < channels; ++ch)
            {
                auto* d = dest.getWritePointer (ch, destStart);
                previous[ch] = current[ch] = d[count - 1];
                limitWhereNeeded (d, count);
            }
        }
        else
        {
            // The segment and the in-segment start the resampler would get (a float, so its fraction
            // is the same for every sample of the run).
            const auto first = (juce::int64) std::floor (pos) - 2;
            const auto span = (int) juce::jmin ((juce::int64) segmentCapacity, (juce::int64) std::ceil (pos + (double) count) - first + 3);
            const auto start = (double) (float) (pos - (double) first);
            const auto from = (int) std::floor (start), to = (int) std::ceil (start);
            fraction = (float) (start - std::floor (start));

            // Inside the clip the segment is the clip itself; only a run past an end is copied out.
            const bool inside = first >= 0 && first + span <= (juce::int64) src->getNumSamples() && sourceChannels > 0;

            if (! inside)
                copyFromClip (*src, first, span, segment, 0);

            for (int ch = 0; ch < channels; ++ch)
            {
                const auto* base = inside ? src->getReadPointer (juce::jmin (ch, sourceChannels - 1), (int) first)
                                          : segment.getReadPointer (ch);
                const auto* a = base + from;
                const auto* b = base + to;
                auto* d = dest.getWritePointer (ch, destStart);

                interpolateLimited (a, b, fraction, d, count);
                previous[ch] = a[count - 1];
                current[ch] = b[count - 1];
            }
        }

        reader.skipUnitRateRead (previous, current, channels, fraction);
        return pos + (double) count;
    }

    int done = 0;

    while (done < count)
    {
        // Take as many rates as the segment holds, at least one.
        double lo = 0.0, hi = 0.0, cum = 0.0;
        int n = 0;
        while (done + n < count && n < rateCapacity)
        {
            const auto next = cum + (double) rates[done + n];
            const auto newLo = juce::jmin (lo, next), newHi = juce::jmax (hi, next);
            if (n > 0 && newHi - newLo + 8.0 > (double) segmentCapacity)
                break;
            lo = newLo;
            hi = newHi;
            cum = next;
            ++n;
        }

        // A head that stands still plays nothing rather than hold one sample as a constant.
        if (hi == lo)
        {
            dest.clear (destStart + done, n);
            done += n;
            continue;
        }

        const auto first = (juce::int64) std::floor (pos + lo) - 2;
        const auto last = (juce::int64) std::ceil (pos + hi);
        const auto span = (int) juce::jmin ((juce::int64) segmentCapacity, last - first + 3);

        copyFromClip (*src, first, span, segment, 0);

        pieceRates.clearQuick();
        for (int i = 0; i < n; ++i)
            pieceRates.add (rates[done + i]);

        // Filtering only while reading faster than real time, so a rate of 1 reads the clip unchanged.
        float fastest = 0.0f;
        for (int i = 0; i < n; ++i)
            fastest = juce::jmax (fastest, std::abs (rates[done + i]));
        reader.antiAlias = filtering && fastest > 1.0001f;

        juce::AudioBuffer<float> from (segment.getArrayOfWritePointers(), 2, 0, span);
        juce::AudioBuffer<float> into (dest.getArrayOfWritePointers(), dest.getNumChannels(), destStart + done, n);
        into.clear();
        reader.resampleAtRate (from, into, pieceRates, (float) (pos - (double) first));

        pos += cum;
        done += n;
    }

    return pos;
}

//==============================================================================
void BPMShifter::feedSoundTouch (float feedRate)
{
    std::fill (constantRates.begin(), constantRates.begin() + feedChunk, feedRate);

    auto& chunk = feedBuffer;
    feedPosition = readDirect (feedResampler, feedPosition, constantRates.data(), feedChunk, true, chunk, 0);

    const auto* src = source.load();
    if (isLooping() && src != nullptr && src->getNumSamples() > 0)
        feedPosition = positiveModulo (feedPosition, (double) src->getNumSamples());

    const auto* l = chunk.getReadPointer (0);
    const auto* r = chunk.getReadPointer (1);
    for (int i = 0; i < feedChunk; ++i)
    {
        stInput[(size_t) (2 * i)] = l[i];
        stInput[(size_t) (2 * i + 1)] = r[i];
    }

    putSamples (stInput.data(), (uint) feedChunk);
}

void BPMShifter::drawStretched (juce::AudioBuffer<float>& dest, int destStart, int count, float feedRate)
{
    if (needsPrime)
    {
        // A new voice: SoundTouch starts empty and is fed from the head on, so its first output is the
        // head's position and the feed runs ahead by its latency from here on.
        clear();
        feedPosition = head;
        feedResampler.reset();
        needsPrime = false;
    }

    int done = 0;
    while (done < count)
    {
        const auto want = juce::jmin (count - done, rateCapacity);

        for (int feeds = 0; (int) numSamples() < want && feeds < maxFeedsPerDraw; ++feeds)
            feedSoundTouch (feedRate);

        const auto got = (int) receiveSamples (stOutput.data(), (uint) want);

        for (int ch = 0; ch < juce::jmin (2, dest.getNumChannels()); ++ch)
        {
            auto* d = dest.getWritePointer (ch, destStart + done);
            for (int i = 0; i < got; ++i)
                d[i] = stOutput[(size_t) (2 * i + ch)];
        }

        if (got < want)
            break;
        done += got;
    }
}

void BPMShifter::writeStretchedTail (float feedRate)
{
    const auto length = juce::jmin (ring.getSegmentLength(), rateCapacity, ring.getLength());
    if (length <= 0)
        return;

    // The old voice's next stretch, as SoundTouch would have played it, fading out in dB.
    juce::AudioBuffer<float> tail (tailBuffer.getArrayOfWritePointers(), 2, 0, length);
    tail.clear();
    const auto savedHead = head;
    drawStretched (tail, 0, length, feedRate);
    head = savedHead;

    const auto level = (float) envelope.level.load();
    const auto startDb = juce::Decibels::gainToDecibels (level, -100.0f);
    auto& r = ring.getBuffer();
    const auto ringLength = r.getNumSamples();

    for (int i = 0; i < length; ++i)
    {
        const auto db = startDb + (-100.0f - startDb) * (float) i / (float) length;
        const auto gain = decibelsToGain (db);
        const auto index = (ring.getReadPosition() + i) % ringLength;
        for (int ch = 0; ch < 2; ++ch)
            r.setSample (ch, index, tail.getSample (ch, i) * gain);
    }

    noteTailInRing (length);
}

void BPMShifter::writeDirectCrossfadeTail (float feedRate)
{
    const auto length = juce::jmin (ring.getSegmentLength(), rateCapacity, ring.getLength());
    if (length <= 0 || source.load() == nullptr)
        return;

    juce::AudioBuffer<float> tail (tailBuffer.getArrayOfWritePointers(), 2, 0, length);
    std::fill (constantRates.begin(), constantRates.begin() + length, feedRate);
    readDirect (resampler, head, constantRates.data(), length, true, tail, 0);

    addFadingOut (tail, length);
}

void BPMShifter::addFadingOut (const juce::AudioBuffer<float>& tail, int length)
{
    auto& r = ring.getBuffer();
    const auto ringLength = r.getNumSamples();
    for (int i = 0; i < length; ++i)
    {
        const auto gain = 1.0f - (float) i / (float) length;
        const auto index = (ring.getReadPosition() + i) % ringLength;
        for (int ch = 0; ch < 2; ++ch)
            r.addSample (ch, index, tail.getSample (ch, i) * gain);
    }

    noteTailInRing (length);
}

void BPMShifter::noteTailInRing (int length) noexcept
{
    ringAhead = juce::jmax (ringAhead, length);
}

void BPMShifter::switchVoice (bool toStretch, float feedRate)
{
    // The outgoing voice fades out of the ring over one segment while the incoming one fades in.
    if (toStretch)
    {
        writeDirectCrossfadeTail (feedRate);
    }
    else if (! needsPrime)
    {
        const auto length = juce::jmin (ring.getSegmentLength(), rateCapacity, ring.getLength());
        juce::AudioBuffer<float> tail (tailBuffer.getArrayOfWritePointers(), 2, 0, length);
        tail.clear();
        drawStretched (tail, 0, length, feedRate);
        addFadingOut (tail, length);
    }

    // Without an outgoing voice (a stretched one that never started) the new one starts at full level.
    const auto hadVoice = toStretch || ! needsPrime;

    stretching = toStretch;
    needsPrime = true;
    fadeInLength = juce::jmax (1, juce::jmin (ring.getSegmentLength(), rateCapacity));
    fadeInRemaining = hadVoice ? fadeInLength : 0;
}
