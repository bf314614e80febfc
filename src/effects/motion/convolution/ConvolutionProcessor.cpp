#include "effects/motion/convolution/ConvolutionProcessor.h"

#include "dsp/FiniteCheck.h"
#include "effects/tone/EffectSkeleton.h"
#include "framework/StoredAudioPaths.h"

namespace
{
const juce::Identifier fileId ("file"), presetNameId ("preset_name"), presetNameAltId ("presetName");
} // namespace

ConvolutionProcessor::ConvolutionProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    effectId = id;
    EffectSkeleton::wrapParam (*this, mixParam);
    finishConstruction();
    loadDefaultPresetOnStart = false;
    convolution.reset();
}

ConvolutionProcessor::~ConvolutionProcessor() { stopThreads(); }

void ConvolutionProcessor::reset()
{
    convolution.reset();
    irPath.set ({});
    userPath.set ({});
}

void ConvolutionProcessor::prepare (double sampleRate, int blockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, blockSize);

    // the length limit is in samples at the rate, so a new rate reads the file again
    if (sampleRate != preparedRate)
    {
        preparedRate = sampleRate;
        lastSampleRate = (int) sampleRate;

        if (const auto path = irPath.get(); path.isNotEmpty() && juce::File (path).existsAsFile())
            loadImpulseResponse (path);
    }

    preparedBlock = juce::jmax (1, blockSize);
    convolution.prepare ({ sampleRate, (juce::uint32) preparedBlock, 2 });
    prepared = true;

    // the convolution adds no delay of its own; a host must not shift the output
    if (convolution.getLatency() != getLatencySamples())
        setLatencySamples (convolution.getLatency());
}

void ConvolutionProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    if (! prepared || numChannels == 0 || buffer.getNumSamples() == 0)
        return;

    // the convolution's own buffers hold one prepared block, so a longer block goes in parts
    const juce::dsp::AudioBlock<float> whole (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) buffer.getNumSamples());

    for (int start = 0; start < buffer.getNumSamples(); start += preparedBlock)
    {
        auto part = whole.getSubBlock ((size_t) start, (size_t) juce::jmin (preparedBlock, buffer.getNumSamples() - start));
        convolution.process (juce::dsp::ProcessContextReplacing<float> (part));
    }

    // a NaN or infinity would stay in the convolution's overlap for good
    if (! allSamplesFinite (buffer, numChannels, buffer.getNumSamples()))
    {
        buffer.clear();
        convolution.reset();
    }
}

bool ConvolutionProcessor::loadImpulseResponse (const juce::String& path)
{
    const juce::File file (path);

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! file.existsAsFile())
        return false;

    const auto size = (size_t) juce::jmax (0.0, getSampleRate() * maxResponseSeconds);
    convolution.loadImpulseResponse (file, juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::yes, size,
                                     juce::dsp::Convolution::Normalise::yes);
    irPath.set (file.getFullPathName());
    ++numLoads;
    return true;
}

bool ConvolutionProcessor::loadUserImpulseResponse (const juce::String& path)
{
    if (! loadImpulseResponse (path))
        return false;

    userPath.set (irPath.get());
    return true;
}

juce::String ConvolutionProcessor::getUserLoadedPath() const
{
    const auto user = userPath.get();
    return user.isNotEmpty() && user == irPath.get() ? user : juce::String();
}

void ConvolutionProcessor::saveExtraState (juce::ValueTree state)
{
    if (const auto path = irPath.get(); path.isNotEmpty() && juce::File (path).existsAsFile())
        state.setProperty (fileId, path, nullptr);
}

void ConvolutionProcessor::loadExtraState (juce::ValueTree state)
{
    const auto stored = state.getProperty (fileId).toString().trim();

    if (stored.isEmpty())
        return;

    // A local absolute path is opened only as an existing audio file; a missing one is neither looked
    // for nor asked for.
    if (! StoredAudioPaths::isWindowsForm (stored) && ! StoredAudioPaths::isNetworkForm (stored)
        && juce::File::isAbsolutePath (stored))
    {
        if (const auto file = StoredAudioPaths::openableLocalFile (stored); file != juce::File())
            loadImpulseResponse (file.getFullPathName());
        return;
    }

    const auto name = StoredAudioPaths::lookupNameFor (stored);

    if (name.isEmpty())
    {
        juce::Logger::writeToLog ("Impulse response not opened: the stored name is no file name of the collection");
        return;
    }

    const auto folder = StoredAudioPaths::echoThiefFolder();

    if (const auto file = StoredAudioPaths::existingChildIn (folder, name); file != juce::File())
    {
        loadImpulseResponse (file.getFullPathName());
        return;
    }

    const auto presetName = state.getProperty (presetNameId).toString();

    if (const auto file = StoredAudioPaths::existingChildIn (folder, presetName.replace (" ", "_") + ".wav"); file != juce::File())
    {
        loadImpulseResponse (file.getFullPathName());
        return;
    }

    if (juce::File (folder.getChildFile (name)).getFileNameWithoutExtension().isEmpty())
        return;

    // asked in the background: the download arrives through handleWebReply
    const auto asked = presetName.isNotEmpty() ? presetName : state.getProperty (presetNameAltId).toString();

    if (asked.isNotEmpty())
        getStore().fetchAudioFile (asked, packName);
}

void ConvolutionProcessor::handleWebReply()
{
    // every stored reply is applied oldest first and removed; of the downloads this processor asked for,
    // only the newest is loaded
    newestFetched.clear();
    InternalPlugin::handleWebReply();

    if (newestFetched.isNotEmpty())
        loadImpulseResponse (newestFetched);

    newestFetched.clear();
}

void ConvolutionProcessor::handleDownloadedFile (const ApiReply& reply)
{
    if (getStore().takeFetchedAudio (reply) && StoredAudioPaths::hasAudioExtension (juce::File (reply.text))
        && juce::File (reply.text).existsAsFile())
        newestFetched = reply.text;
}
