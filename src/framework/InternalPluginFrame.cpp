// The block processing frame of InternalPlugin: preparation, processBlock, the MIDI and automation step
// and the dry/wet stage.

#include "framework/InternalPlugin.h"

#include "dsp/DryWetMix.h"
#include "dsp/FiniteCheck.h"
#include "dsp/SampleGuards.h"
#include "framework/ParameterAutomator.h"

#include <cmath>
#include <utility>

#if JUCE_USE_SSE_INTRINSICS
#include <xmmintrin.h>
#endif

namespace
{
// The MIDI activity value an event carries; events that carry none keep the previous value.
float activityValueOf (const juce::uint8* data, int size, float previous) noexcept
{
    if (size < 3)
        return previous;

    const auto status = data[0] & 0xF0;

    switch (status)
    {
        case 0x90:
            return data[2] != 0 ? (float) data[2] * 0.007874016f : previous;
        case 0xB0:
        case 0xA0:
            return (float) data[2] / 127.0f;
        case 0xE0:
            return ((float) data[2] * 128.0f + (float) data[1]) / 16129.0f;
        default:
            return previous;
    }
}

#if JUCE_USE_SSE_INTRINSICS
// What juce::ScopedNoDenormals does, without touching the control register when a caller, such as the
// track a slot's effect runs in, has already set both flags: writing it stalls the pipeline.
class NoDenormals
{
public:
    NoDenormals() noexcept : previous (_mm_getcsr())
    {
        if ((previous & flushFlags) != flushFlags)
            _mm_setcsr (previous | flushFlags);
    }

    ~NoDenormals()
    {
        if ((previous & flushFlags) != flushFlags)
            _mm_setcsr (previous);
    }

private:
    static constexpr unsigned int flushFlags = 0x8040; // flush to zero, denormals are zero
    const unsigned int previous;

    JUCE_DECLARE_NON_COPYABLE (NoDenormals)
};
#else
using NoDenormals = juce::ScopedNoDenormals;
#endif

// A NaN or an infinity in an effect's input would stay in its filters and lines for good; finite
// samples pass unchanged.
void zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        ::zeroNonFiniteSamples (buffer.getWritePointer (channel), numSamples);
}

void applyActivity (float& level, bool hadEvents, float value) noexcept
{
    if (hadEvents)
    {
        level = value > level ? value : level * 0.9f + value * 0.1f;

        if (level < 0.05f)
            level = 0.0f;
    }
    else if (level > 0.0f)
    {
        level *= 0.9f;

        if (level < 0.1f)
            level = 0.0f;
    }
}

// Copies the events that fit in the room a buffer was given at prepare, so that a long system
// exclusive message never makes the audio thread grow it. The copy that only feeds MIDI learn, the
// parameters and the monitor leaves such messages out altogether: none of them reads one.
void copyWithinReserve (juce::MidiBuffer& to, const juce::MidiBuffer& from, bool keepSysex)
{
    constexpr int eventHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    to.clear();

    for (const auto metadata : from)
    {
        if (! keepSysex && metadata.numBytes > 3)
            continue;

        if (to.data.size() + eventHeaderBytes + metadata.numBytes > InternalPlugin::midiReserveBytes)
            continue;

        to.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
    }
}
} // namespace

//==============================================================================
void InternalPlugin::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const juce::ScopedLock sl (getCallbackLock());

    setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);

    // every channel the processor's buses carry (a side-chain too), so no block reallocates it
    const auto dryChannels = juce::jmax (2, getTotalNumInputChannels(), getTotalNumOutputChannels());

    if (dryBuffer.getNumChannels() != dryChannels || dryBuffer.getNumSamples() != 2 * samplesPerBlock)
        dryBuffer.setSize (dryChannels, 2 * samplesPerBlock);

    for (auto* midi : { &localMidi, &learnDiscard, &midiCopy, &partMidi, &partsOutMidi })
        midi->ensureSize (midiReserveBytes);

    if (isMainInstance)
    {
        if (juce::PluginHostType().isBitwigStudio())
            MidiParam::hostGesturesEnabled = false;

        context->deviceSetup.set (sampleRate, samplesPerBlock);

        previewPlayer = context->getPreviewSource ? context->getPreviewSource() : nullptr;

        if (previewPlayer != nullptr)
            previewPlayer->prepareToPlay (samplesPerBlock, sampleRate);
    }

    // a member starts at the wet level it is set to, not faded in from its dry input
    if (isMemberEffect)
        mixRamp.setCurrentAndTargetValue (getFrameWetLevel());

    prepare (sampleRate, samplesPerBlock);

    // the node's own buffer is sized here, not by the first block that needs it nor by a block after a
    // device change
    if (node.buffer.getNumSamples() < samplesPerBlock || node.buffer.getNumChannels() < 2)
        node.buffer.setSize (2, samplesPerBlock, true, true, false);

    node.prepare();
}

void InternalPlugin::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    if (newPlayHead != nullptr && newPlayHead != getPlayHead())
        juce::AudioPluginInstance::setPlayHead (newPlayHead);

    // each member handles a null one by its own rule
    if (playHeadMembers != nullptr)
        playHeadMembers->setPlayHead (newPlayHead);
}

void InternalPlugin::beginBlock() noexcept
{
    ++blockSerial;
    blockOpen = true;
}

void InternalPlugin::clearRunawayChannels (juce::AudioBuffer<float>& buffer, int numSamples) const
{
    if (buffer.hasBeenCleared())
        return;

    // a NaN counts as out of range
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        if (! samplesWithin (buffer.getReadPointer (channel), numSamples, 20.0f))
            buffer.clear (channel, 0, numSamples);
}

void InternalPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto prepared = getBlockSize();
    const auto numSamples = buffer.getNumSamples();

    if (prepared <= 0 || numSamples <= prepared)
    {
        processPart (buffer, midi, 0);
        return;
    }

    // A block longer than prepared runs as blocks of the prepared size: nothing grows on the audio
    // thread, and the result is that of the shorter blocks.
    partsOutMidi.clear();
    measuredInput = nullptr;
    outputMeasureLeft = false;

    for (int start = 0; start < numSamples; start += prepared)
    {
        const auto length = juce::jmin (prepared, numSamples - start);
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        partMidi.clear();
        partMidi.addEvents (midi, start, length, -start);
        processPart (part, partMidi, start);
        partsOutMidi.addEvents (partMidi, 0, length, start);
    }

    midi.clear();
    midi.addEvents (partsOutMidi, 0, numSamples, 0);
}

void InternalPlugin::processPart (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int offsetInHostBlock)
{
    const NoDenormals noDenormals;

    // A processor given one input among many takes it measured and checked once; a block split into
    // parts measures each part itself.
    auto* measured = std::exchange (measuredInput, nullptr);
    const auto leaveOutputMeasure = std::exchange (outputMeasureLeft, false);
    outputMeasureOwed = false;

    if (measured != nullptr && measuredInputChannels != buffer.getNumChannels())
        measured = nullptr;

    const auto sampleRate = getSampleRate();

    if (sampleRate == 0.0)
        return;

    const auto numSamples = buffer.getNumSamples();
    // The load figure, which a monitor reads ten times a second, comes from one long block in four: the
    // clock costs more than a slot's whole block of some effects.
    const bool timed = numSamples > 64 && longBlocksUntilTimed == 0;
    const auto startTicks = timed ? juce::Time::getHighResolutionTicks() : 0;

    if (numSamples == 0)
        return;

    if (measured != nullptr)
        node.followInputLevels (measured, measuredInputChannels, numSamples);
    else
        node.measureInputLevels (buffer);

    auto* head = getPlayHead();

    if (head == nullptr)
    {
        buffer.clear();
        return;
    }

    if (isMainInstance)
    {
        if (loadDefaultPresetOnStart && ! defaultPresetRequested && getCurrentPresetName().isEmpty()
            && ! isLoading() && ! isSaving())
        {
            defaultPresetRequested = true;
            postCommand (postLoadDefaultPreset);
        }

        if (juce::JUCEApplicationBase::isStandaloneApp() || ! followHost.load())
            context->playHead.advance (numSamples, (float) sampleRate);
        else
            context->playHead.copyPositionFrom (head, offsetInHostBlock, sampleRate, numSamples);
    }

    beginBlock();

    copyWithinReserve (localMidi, midi, true);
    processMidiAndAutomation (numSamples, localMidi);
    copyWithinReserve (localMidi, midi, true);
    midi.clear();

    // Only a state load silences the block: a save reads the processor while it plays on.
    if (isLoading())
    {
        node.buffer.clear();
        buffer.clear();
        endBlock();
        return;
    }

    if (isMainInstance)
        clearRunawayChannels (buffer, numSamples);
    else if (measured == nullptr)
        zeroNonFiniteSamples (buffer, numSamples);

    // A member's wet level is read once, before it runs: fully wet from the last block through this
    // one, its crossfade leaves the output as it is and reads no dry block.
    const auto memberWet = isMemberEffect ? getFrameWetLevel() : 0.0f;
    const bool memberStaysWet = isMemberEffect && memberWet == 1.0f && mixRamp.getCurrentValue() == 1.0f;

    // Only the main processor's and a member's dry/wet stage read the dry block: a track or a slot
    // leaves its buffer untouched, which keeps it out of the cache.
    if (isMainInstance || (isMemberEffect && ! memberStaysWet))
        copyBlockInto (dryBuffer, buffer);

    process (buffer, localMidi);

    if (isMainInstance)
    {
        clearRunawayChannels (buffer, numSamples);
        mixDryWet (buffer);
    }
    else if (isMemberEffect && ! memberStaysWet)
    {
        mixMemberDryWet (buffer, memberWet);
    }

    midi.clear();
    midi.addEvents (localMidi, 0, numSamples, 0);

    updateActivityLevel (midiOutLevel, midi);

    if (isMainInstance)
        if (previewPlayer != nullptr)
            previewPlayer->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));

    // a caller that mixes a two-channel output measures it in that pass
    if (leaveOutputMeasure && buffer.getNumChannels() == 2 && ! buffer.hasBeenCleared())
        outputMeasureOwed = true;
    else
        node.measureLevels (buffer);

    if (numSamples > 64)
        longBlocksUntilTimed = timed ? loadTimingInterval - 1 : longBlocksUntilTimed - 1;

    if (timed)
    {
        const auto elapsed = (double) (juce::Time::getHighResolutionTicks() - startTicks)
                             / (double) juce::Time::getHighResolutionTicksPerSecond();
        processLoad.store ((float) (elapsed / ((double) numSamples / sampleRate)), std::memory_order_relaxed);
    }

    endBlock();
}

void InternalPlugin::updateActivityLevel (float& level, const juce::MidiBuffer& midi) const
{
    float value = 0.0f;
    bool any = false;

    for (const auto metadata : midi)
    {
        any = true;
        value = activityValueOf (metadata.data, metadata.numBytes, value);
    }

    applyActivity (level, any, value);
}

//==============================================================================
void InternalPlugin::processMidiAndAutomation (int numSamples, juce::MidiBuffer& midi)
{
    if (! blockOpen)
        ++blockSerial;

    if (stepSerial == blockSerial)
        return;

    stepSerial = blockSerial;

    copyWithinReserve (midiCopy, midi, false);
    learnDiscard.clear();

    const bool hasEvents = ! midiCopy.isEmpty();
    float value = 0.0f;

    for (const auto metadata : midiCopy)
    {
        value = activityValueOf (metadata.data, metadata.numBytes, value);

        if (! isMainInstance)
            continue;

        if (metadata.numBytes >= 2 && (metadata.data[0] & 0xF0) == 0xC0)
        {
            const int program = metadata.data[1];
            const auto last = lastProgramNumber;

            if (last != -1)
            {
                if (program - last >= 1 && program - last <= 10)
                    postCommand (postSelectNext);
                else if (last - program >= 1 && last - program <= 10)
                    postCommand (postSelectPrevious);
            }

            lastProgramNumber = program;
        }

        context->midiMonitorRing.push (metadata.data, metadata.numBytes); // raw bytes: no message is built
    }

    applyActivity (midiInLevel, hasEvents, value);

    if (hasEvents)
    {
        for (int i = 0; i < numRegistered; ++i)
            if (auto* param = getParam (i))
                param->processMidi (midiCopy, learnDiscard, juce::String(), param->getValue());
    }

    // Only a parameter that has had an oscillator or a smoothing target has a step to take: the others
    // are not visited, which keeps a processor's scattered parameter objects out of the cache.
    refreshParamsWithBlockWork();

    const bool all = numParamsWithBlockWork < 0;
    const auto count = all ? numRegistered : numParamsWithBlockWork;

    for (int k = 0; k < count; ++k)
    {
        auto* param = getParam (all ? k : paramsWithBlockWork[(size_t) k]);

        if (param == nullptr)
            continue;

        if (param->isAutomationRunning())
            param->getAutomator()->tick (numSamples, getPlayHead());

        param->advanceSmoothing (numSamples);
    }
}

void InternalPlugin::refreshParamsWithBlockWork() noexcept
{
    const auto serial = MidiParam::getBlockWorkSerial();

    if (paramsWithBlockWorkKnown && serial == blockWorkSerialSeen && blockWorkScannedFor == numRegistered)
        return;

    paramsWithBlockWorkKnown = true;
    blockWorkSerialSeen = serial;
    blockWorkScannedFor = numRegistered;
    numParamsWithBlockWork = 0;

    for (int i = 0; i < numRegistered; ++i)
    {
        auto* param = getParam (i);

        if (param == nullptr || ! param->hasBlockWork())
            continue;

        if (numParamsWithBlockWork == maxParamsWithBlockWork)
        {
            numParamsWithBlockWork = -1;
            return;
        }

        paramsWithBlockWork[(size_t) numParamsWithBlockWork++] = i;
    }
}

//==============================================================================
float InternalPlugin::getFrameWetLevel()
{
    if (enabledParam.getValueObject() == nullptr || enabledParam.getValueInUnits() == 0.0f || isLoading())
        return 0.0f;

    return mixesInProcess ? 1.0f : mixParam.getNormalisedValue();
}

void InternalPlugin::mixDryWet (juce::AudioBuffer<float>& buffer)
{
    if (isLoading() || dryBuffer.getNumChannels() == 0)
        return;

    const auto numSamples = buffer.getNumSamples();
    const auto wet = getFrameWetLevel();

    const auto a = mixRamp.getCurrentValue();
    mixRamp.setTargetValue (wet);
    mixRamp.skip (numSamples);
    const auto b = mixRamp.getCurrentValue();

    crossfadeInPlace (buffer, { a, b }, dryBuffer, { 1.0f - a, 1.0f - b }, buffer.getNumChannels(), numSamples,
                      dryBuffer.getNumSamples());

    node.updateGains();
    node.applyGains (buffer);
}

void InternalPlugin::mixMemberDryWet (juce::AudioBuffer<float>& buffer, float wet)
{
    if (isLoading() || isSaving() || dryBuffer.getNumChannels() == 0)
        return;

    const auto numSamples = buffer.getNumSamples();
    const auto a = mixRamp.getCurrentValue();
    mixRamp.setTargetValue (wet);
    mixRamp.skip (numSamples);
    const auto b = mixRamp.getCurrentValue();

    // a member's level is its owner's business: no node gains here
    crossfadeInPlace (buffer, { a, b }, dryBuffer, { 1.0f - a, 1.0f - b }, buffer.getNumChannels(), numSamples,
                      dryBuffer.getNumSamples());
}
