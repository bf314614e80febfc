#include "fxchain/PluginEffect.h"

#include "dsp/DryWetMix.h"
#include "dsp/HexText.h"
#include "framework/EngineContext.h"
#include "framework/InternalPlugin.h"
#include "framework/ViewLink.h"
#include "fxchain/EffectsHost.h"
#include "fxchain/ExternalParamMirror.h"
#include "fxchain/ExternalPluginLoader.h"
#include "fxchain/PluginReferencer.h"
#include "fxchain/ProcessorViews.h"

#include <vector>

namespace
{
const juce::NormalisableRange<float> unitRange { 0.0f, 1.0f };

void setIcon (MidiParam& param, int iconIndex)
{
    if (auto* vo = param.getValueObject())
        vo->setIconIds (iconIndex, vo->getSecondIconId());
}

void setColour (MidiParam& param, juce::uint32 argb)
{
    if (auto* vo = param.getValueObject())
        vo->setDisplayStyle ((int) argb);
}
// A hosted plug-in's state calls take the message manager's lock, a lock that waits for good. Off the
// message thread the node takes it first, in the form that the calling thread abandons once it is asked
// to exit: a worker that the message thread is waiting for then gives up the call instead of
// deadlocking. Null on the message thread, which needs no lock.
std::unique_ptr<juce::MessageManagerLock> lockForStateCall()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return {};

    return std::make_unique<juce::MessageManagerLock> (juce::Thread::getCurrentThread());
}

// Closes the processor's plug-in windows, when there are screens to have opened any.
void closeWindowsOf (juce::AudioProcessor* processor)
{
    if (auto* views = ViewLink::get())
        views->closeWindowsFor (processor);
}
} // namespace

//==============================================================================
PluginEffect::PluginEffect (EffectsHost* hostToUse)
    : enabled ("enabled", unitRange), mix ("Mix", unitRange), live ("Live", unitRange), host (hostToUse), context (EngineContext::getShared())
{
    mixRamp.reset (mixRampLength);

    enabled.setDisplayName ("enabled");
    enabled.setValueInUnits (0.0f);
    enabled.setLearnButtonMode (1);
    setIcon (enabled, 0);
    setColour (enabled, enabledColour);
    enabled.setDefaultValue (1.0f, true);
    enabled.getValueObject()->setValue (1.0f);
    enabled.setHeld (true);

    mix.setDisplayName ("Mix");
    mix.setRange (0.0f, 100.0f);
    mix.setDefaultValue (1.0f, true);
    mix.setValueInUnits (100.0f);
    mix.setUnits ("%");

    live.setDisplayName ("Live");
    live.setValueInUnits (0.0f);
    live.setLearnButtonMode (1);
    setIcon (live, 2);
    setColour (live, liveColour);

    live.addChangeListener (this);
    enabled.addChangeListener (this);
    enabled.sendChangeMessage();

    params.ensureStorageAllocated (64);

    for (int i = 0; i < numMirrorParams; ++i)
    {
        auto* p = addParam (new MidiParam ("plugEffectParam" + juce::String (i), unitRange));
        p->setDisplayName ("p" + juce::String (i));
        p->addChangeListener (this);
    }

    nodeMidi.ensureSize (2048);
}

PluginEffect::~PluginEffect()
{
    enabled.removeChangeListener (this);
    live.removeChangeListener (this);

    for (int i = 0; i < numMirrorParams && i < params.size(); ++i)
        params[i]->removeChangeListener (this);

    if (processor != nullptr)
    {
        closeWindowsOfProcessor();

        if (processor != nullptr)
        {
            processor->removeListener (this);
            {
                const juce::ScopedLock cl (processor->getCallbackLock());
                processor->suspendProcessing (true);
            }
            processor->releaseResources();
            processor.reset();
        }
    }

    masterReference.clear();
}

void PluginEffect::closeWindowsOfProcessor()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
        return;

    if (mm->isThisTheMessageThread())
    {
        closeWindowsOf (processor.get());
        return;
    }

    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    if (mml.lockWasGained())
    {
        closeWindowsOf (processor.get());
        return;
    }

    // Without the message thread a window of it might stay open: keeping the processor alive is the
    // lesser harm than a window that shows a deleted one.
    juce::Logger::writeToLog ("Effect node: could not close the windows of " + processor->getName());
    processor->removeListener (this);
    juce::ignoreUnused (processor.release());
}

EffectsHost* PluginEffect::getHost() const
{
    return host.get();
}

void PluginEffect::reserve (int numChannels, int blockSize)
{
    const juce::ScopedLock sl (lock);
    const auto channels = juce::jmax (2, numChannels);
    const auto samples = juce::jmax (1, blockSize);

    if (AudioNode::buffer.getNumChannels() < channels || AudioNode::buffer.getNumSamples() < samples)
        AudioNode::buffer.setSize (channels, samples, false, true, false);

    juce::AudioBuffer<float> silence (channels, 1);
    silence.clear();
    measureLevels (silence);
    nodeMidi.ensureSize (2048);
}

//==============================================================================
void PluginEffect::processBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
{
    const auto numSamples = block.getNumSamples();

    nodeMidi.clear();

    if (! midi.isEmpty())
    {
        nodeMidi.addEvents (midi, 0, -1, 0);
        midi.clear();
    }

    // The message thread holds the lock only to attach, release or load the processor; this block
    // then fades the node out rather than waiting for it.
    const juce::ScopedTryLock stl (lock);

    if (numSamples <= 0)
        return;

    if (! stl.isLocked())
    {
        fadeOutWhileBusy (block, numSamples);
        return;
    }

    if (nodeMidi.isEmpty())
    {
        mix.processNoMidi (-1.0f);
        enabled.processNoMidi (-1.0f);

        for (auto* p : params)
            p->processNoMidi (-1.0f);
    }
    else
    {
        const juce::String anyDevice;
        mix.processMidi (nodeMidi, midi, anyDevice, -1.0f);
        enabled.processMidi (nodeMidi, midi, anyDevice, -1.0f);

        for (auto* p : params)
            p->processMidi (nodeMidi, midi, anyDevice, -1.0f);
    }

    if (live.getValueInUnits() != 0.0f)
    {
        auto* enabledValue = enabled.getValueObject();

        if (enabledValue != nullptr && ! (bool) enabledValue->getGestureValue().getValue())
        {
            bool active = false;

            for (auto* p : params)
            {
                auto* vo = p->getValueObject();

                if (vo != nullptr && vo != enabledValue && (bool) vo->getGestureValue().getValue())
                {
                    active = true;
                    break;
                }
            }

            const auto target = active ? 1.0f : 0.0f;

            if (enabled.getValueInUnits() != target)
                enabled.setNormalisedValue (enabled.getOuterRange().convertTo0to1 (target), true, 0.0);
        }
    }

    auto& work = AudioNode::buffer;
    auto* proc = processor.get();
    const auto blockChannels = block.getNumChannels();
    auto channels = blockChannels;

    if (proc != nullptr)
        channels = juce::jmax (channels, proc->getTotalNumInputChannels(), proc->getTotalNumOutputChannels());

    if (work.getNumSamples() != numSamples || work.getNumChannels() < channels)
        work.setSize (juce::jmax (channels, work.getNumChannels()), numSamples, false, false, true);

    // A native processor's input is copied, checked and measured in one pass; one with a sample that is
    // not finite is left for the processor to check and measure itself.
    BlockLevels inputLevels[2];
    const bool copyMeasured = native != nullptr && proc != nullptr && blockChannels == 2 && work.getNumChannels() == 2
                              && ! block.hasBeenCleared();
    bool measuredCopy = false;

    if (copyMeasured)
    {
        measuredCopy = copyAndMeasureBlockLevels (block.getReadPointer (0), block.getReadPointer (1), work.getWritePointer (0),
                                                  work.getWritePointer (1), numSamples, inputLevels[0], inputLevels[1]);

        if (measuredCopy)
            native->takeMeasuredInput (inputLevels, 2);
    }
    else
    {
        for (int c = 0; c < work.getNumChannels(); ++c)
        {
            if (c < blockChannels)
                work.copyFrom (c, 0, block, c, 0, numSamples);
            else
                work.clear (c, 0, numSamples);
        }
    }

    if (proc == nullptr)
        return;

    // a native processor meters the very samples this node meters below, here in the mixing pass
    if (native != nullptr)
    {
        native->node.forgetMeasuredLevels();
        native->leaveOutputMeasureToCaller();
    }

    proc->processBlock (work, nodeMidi);

    if (! nodeMidi.isEmpty())
        midi.addEvents (nodeMidi, 0, numSamples, 0);

    if (measuredCopy)
        native->takeMeasuredInput (nullptr, 0);

    auto wet = mix.getValueObject() != nullptr ? mix.getNormalisedValue() : 0.0f;

    // an effect that applies its own "Mix" is taken whole while it is on
    if (native != nullptr && native->mixesInProcess)
        wet = 1.0f;

    if (enabled.getValueObject() == nullptr || enabled.getValueInUnits() == 0.0f)
        wet = 0.0f;

    if (native != nullptr && native->isLoading())
        wet = 0.0f;

    const auto u = mixRamp.getCurrentValue();
    mixRamp.setTargetValue (wet);
    mixRamp.skip (numSamples);
    const auto a = mixRamp.getCurrentValue();

    const juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), work.getNumChannels(), numSamples);
    const bool measureOwed = native != nullptr && native->takeOwedOutputMeasure();

    // Steady shares on two channels: the crossfade measures the processor's output as it reads it.
    if (measureOwed && blockChannels == 2 && work.getNumChannels() == 2 && ! block.hasBeenCleared()
        && ! work.hasBeenCleared() && u != 0.0f && juce::approximatelyEqual (1.0f - u, 1.0f - a)
        && juce::approximatelyEqual (u, a))
    {
        BlockLevels levels[2];
        crossfadeAndMeasureBlockLevels (block.getWritePointer (0), block.getWritePointer (1), 1.0f - u,
                                        work.getReadPointer (0), work.getReadPointer (1), u, numSamples, levels[0],
                                        levels[1]);
        native->node.followOutputLevels (view, levels);
    }
    else
    {
        crossfadeInPlace (block, { 1.0f - u, 1.0f - a }, work, { u, a }, juce::jmin (2, blockChannels), numSamples,
                          work.getNumSamples());

        if (measureOwed)
            native->node.measureLevels (view);
    }

    if (native == nullptr || ! followLevelsMeasuredBy (native->node, view))
        measureLevels (view);
}

void PluginEffect::fadeOutWhileBusy (juce::AudioBuffer<float>& block, int numSamples)
{
    const auto u = mixRamp.getCurrentValue();

    if (u <= 0.0f)
        return;

    // The wet share goes over the node's ramp, as a change of "Mix" would. Its sound continues the
    // node's last output read backwards, which meets that output's last sample without a step; the
    // next busy block reads it forwards again.
    mixRamp.setTargetValue (0.0f);
    mixRamp.skip (numSamples);
    const auto a = mixRamp.getCurrentValue();

    auto& last = AudioNode::buffer;
    const auto length = juce::jmin (numSamples, last.getNumSamples());
    const auto channels = juce::jmin (2, block.getNumChannels(), last.getNumChannels());

    for (int c = 0; c < channels; ++c)
        last.reverse (c, 0, length);

    juce::AudioBuffer<float> continuation (last.getArrayOfWritePointers(), channels, length);
    crossfadeInPlace (block, { 1.0f - u, 1.0f - a }, continuation, { u, a }, channels, numSamples, length);
}

//==============================================================================
void PluginEffect::attachNativePlugin (InternalPlugin* effect)
{
    std::unique_ptr<InternalPlugin> owned (effect);

    if (owned == nullptr)
        return;

    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    if (! mml.lockWasGained())
        return;

    const juce::ScopedLock sl (lock);

    if (processor != nullptr)
        releasePlugin();

    enabled.setHeld (true);
    identifier = owned->getPluginDescription().createIdentifierString();
    owned->addListener (this);

    const auto setup = context->deviceSetup.get();
    owned->prepareToPlay (juce::jmax (44100.0, setup.sampleRate), setup.bufferSize > 0 ? setup.bufferSize : 512);
    owned->setPlayHead (&context->playHead);

    native = owned.get();
    processor = std::move (owned);
    occupied = true;

    native->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    rebuildMirrorParams();
}

void PluginEffect::takeProcessor (std::unique_ptr<juce::AudioPluginInstance> instance)
{
    if (instance == nullptr)
        return;

    if (auto* effect = dynamic_cast<InternalPlugin*> (instance.get()))
    {
        instance.release();
        attachNativePlugin (effect);
        return;
    }

    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    if (! mml.lockWasGained())
        return;

    instance->addListener (this);
    std::unique_ptr<juce::AudioPluginInstance> old;

    {
        const juce::ScopedLock sl (lock);

        if (processor != nullptr)
        {
            closeWindowsOf (processor.get());
            processor->removeListener (this);
        }

        old = std::move (processor);
        processor = std::move (instance);
        native = nullptr;
        occupied = true;
        identifier = processor->getPluginDescription().createIdentifierString();
    }

    old.reset();
    enabled.setHeld (true);
    rebuildMirrorParams();
    sendChangeMessage();
}

void PluginEffect::releasePlugin()
{
    if (! occupied.load())
        return;

    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    if (! mml.lockWasGained())
        return;

    const juce::ScopedLock sl (lock);

    if (processor == nullptr)
        return;

    auto* p = processor.get();

    {
        const juce::ScopedLock cl (p->getCallbackLock());
        // Rows that embed this processor's editor drop it now; the slot keeps whatever it was asked
        // to hold next.
        ProcessorViews::closeAllFor (*this);

        p->removeListener (this);
    }

    enabled.setValueInUnits (0.0f);
    enabled.setHeld (false);

    occupied = false;
    native = nullptr;
    auto old = std::move (processor);
    identifier = {};
    old.reset();

    sendChangeMessage();
}

bool PluginEffect::loadExternalPlugin()
{
    auto& loader = ExternalPluginLoader::getCurrent();
    const auto requested = identifier;
    juce::PluginDescription known;

    // An identifier the known list does not hold changes nothing and tells nobody.
    if (! loader.findDescription (requested, known))
        return false;

    // Windows and rows belong to the message thread: a load from any other thread acts as it.
    std::unique_ptr<juce::MessageManagerLock> mml;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        mml = std::make_unique<juce::MessageManagerLock> (juce::Thread::getCurrentThread());

        if (! mml->lockWasGained())
            return false;
    }

    // The current processor stays in the node, unheard, until the new one is ready to take over.
    if (processor != nullptr)
    {
        closeWindowsOf (processor.get());
        processor->removeListener (this);
    }

    // Made, laid out, prepared and given the play head before the node lock is taken.
    auto result = loader.instantiate (requested, *context);

    if (result.instance == nullptr)
    {
        // The slot goes on exactly as it was.
        if (processor != nullptr)
            processor->addListener (this);

        if (juce::MessageManager::existsAndIsCurrentThread())
            loader.reportLoadFailure (result.error);

        return false;
    }

    // A built-in effect being replaced finishes its preset work first; its threads would outlive it.
    if (native != nullptr)
    {
        native->stopThreads();
        const juce::ScopedLock pl (native->loadSaveLock);
    }

    // Rows and windows let go of the old processor before it is deleted, after the exchange.
    auto* fresh = result.instance.get();
    ProcessorViews::closeAllFor (*this);
    takeProcessor (std::move (result.instance));

    if (processor.get() != fresh)
    {
        // Only while the message loop is stopping: the kept processor is heard again.
        if (processor != nullptr)
            processor->addListener (this);

        return false;
    }

    identifier = requested;
    return true;
}

void PluginEffect::setExternalPlugin (const juce::PluginDescription& description)
{
    const auto id = description.createIdentifierString();

    if (id == identifier)
        return;

    const auto previous = identifier;
    identifier = id;

    if (! loadExternalPlugin())
    {
        // A failed load leaves the node as it was, still naming what it really holds.
        identifier = previous;
        return;
    }

    rebuildMirrorParams();
    enabled.setValueInUnits (1.0f);
}

void PluginEffect::rebuildMirrorParams()
{
    const juce::ScopedLock sl (lock);
    auto* p = processor.get();

    if (p == nullptr)
        return;

    {
        const juce::ScopedLock cl (p->getCallbackLock());

        if (native != nullptr)
        {
            enabled.linkTo (&native->enabledParam, true);
            mix.linkTo (&native->mixParam, true);
            mirrorParamsOf (native);
            native->sendChangeMessage();
        }
        else
        {
            // Appended under the node lock, which the audio thread holds while it walks the list.
            params.ensureStorageAllocated (p->getParameters().size());

            ExternalParamMirror::rebuild (*this, *p, [this] (int position) {
                // Every entry drives the plug-in, not only the first ten.
                const EngineContext::Scope scope (context);
                auto* entry = addParam (new MidiParam (ExternalParamMirror::entryNameFor (position), unitRange));
                entry->addChangeListener (this);
                return entry;
            });
        }
    }

    p->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
}

bool PluginEffect::namesCurrentPlugin (const juce::ValueTree& state) const
{
    const auto savedName = state.getProperty ("pluginName").toString();

    if (savedName.isEmpty() || identifier.isEmpty())
        return false;

    if (savedName == identifier)
        return true;

    // The known list matches saved names loosely (file and id, not the name in front).
    const auto known = context->knownPluginList.getTypeForIdentifierString (identifier);
    return known != nullptr && known->matchesIdentifierString (savedName);
}

bool PluginEffect::refresh()
{
    const juce::ScopedTryLock stl (lock);

    if (! stl.isLocked())
        return false;

    rebuildMirrorParams();

    if (native != nullptr)
    {
        if (pendingState.isValid())
        {
            loadState (pendingState);
        }
        else if (native->loadDefaultPresetOnStart)
        {
            const auto current = native->getCurrentPresetName();
            native->loadPresetFile (current.isNotEmpty() ? current : native->defaultPresetName);
        }
    }
    else if (processor != nullptr && pendingState.isValid() && namesCurrentPlugin (pendingState))
    {
        // A saved slot brings its plug-in's settings and its own "enabled", "Mix" and "Live" back,
        // once: a later refresh must not undo what the user has changed since.
        const auto saved = pendingState;
        clearPendingState();
        loadState (saved);
        ExternalParamMirror::takeValuesFromPlugin (*this, *processor);
    }

    sendChangeMessage();
    return true;
}

//==============================================================================
void PluginEffect::saveState (juce::ValueTree tree)
{
    if (! tree.isValid())
        return;

    enabled.saveState (tree);
    mix.saveState (tree);
    live.saveState (tree);

    if (processor == nullptr || identifier.isEmpty())
    {
        tree.setProperty ("pluginName", juce::String(), nullptr);
        return;
    }

    juce::MemoryBlock bytes;
    const auto mml = isNative() ? nullptr : lockForStateCall();

    if (mml == nullptr || mml->lockWasGained())
    {
        processor->getStateInformation (bytes);
        const juce::ScopedLock sl (stateLock);
        lastKnownState = { identifier, bytes };
    }
    else
    {
        // Abandoned because the thread is stopping: the state this node last saw is kept, not lost.
        const juce::ScopedLock sl (stateLock);

        if (lastKnownState.first == identifier)
            bytes = lastKnownState.second;

        juce::Logger::writeToLog ("Effect node: " + processor->getName() + " was saved with its last known state, as the save was stopped");
    }

    tree.setProperty ("pluginName", identifier, nullptr);
    tree.setProperty ("state", HexText::encode (bytes.getData(), bytes.getSize()), nullptr);
}

void PluginEffect::loadState (juce::ValueTree tree)
{
    // before the node lock, in the order every other caller takes the two
    const auto mml = processor == nullptr || isNative() ? nullptr : lockForStateCall();

    if (mml != nullptr && ! mml->lockWasGained())
        return;

    const juce::ScopedLock sl (lock);

    if (processor == nullptr || ! tree.isValid())
        return;

    enabled.loadState (tree);
    mix.loadState (tree);
    live.loadState (tree);
    setLive (live.getValueObject() != nullptr && live.getValueInUnits() != 0.0f);

    const auto text = tree.getProperty ("state").toString();

    if (text.isEmpty())
        return;

    // a state written by this program is clean hex; stray characters are passed over, not refused
    juce::MemoryBlock bytes;
    HexText::decode (text, bytes, HexText::Reading::lenient);

    if (bytes.getSize() > 0)
    {
        processor->setStateInformation (bytes.getData(), (int) bytes.getSize());
        const juce::ScopedLock stl (stateLock);
        lastKnownState = { identifier, bytes };
    }
}

void PluginEffect::saveMidiSettings (juce::ValueTree tree)
{
    if (tree.isValid())
        enabled.saveSettings (tree.getOrCreateChildWithName ("plugEffectNode", nullptr));
}

void PluginEffect::loadMidiSettings (juce::ValueTree tree)
{
    if (tree.isValid())
        enabled.loadSettings (tree.getOrCreateChildWithName ("plugEffectNode", nullptr));
}

void PluginEffect::setLive (bool shouldBeLive)
{
    live.setValueInUnits (shouldBeLive ? 1.0f : 0.0f);
    enabled.setLearnButtonMode (shouldBeLive ? 2 : 1);
    setColour (enabled, shouldBeLive ? liveColour : enabledColour);
    enabled.sendChangeMessage();
}

//==============================================================================
bool PluginEffect::isNative() const
{
    return processor != nullptr && getCurrentDescription().category == "Native";
}

juce::PluginDescription PluginEffect::getCurrentDescription() const
{
    if (processor == nullptr)
        return {};

    return processor->getPluginDescription();
}

int PluginEffect::getSlotIndex() const
{
    if (auto* h = host.get())
        return h->indexOfNode (this);

    return -1;
}

juce::String PluginEffect::getEffectName() const
{
    return processor != nullptr ? processor->getName() : juce::String ("Effect");
}

ParameterValueObject* PluginEffect::getParamValueObject (int i) const
{
    if (processor == nullptr)
        return nullptr;

    return ObjectWithParamArray::getParamValueObject (i);
}

void PluginEffect::audioProcessorParameterChanged (juce::AudioProcessor* source, int index, float newValue)
{
    // Any thread. Built-in effects share their values with the entries already.
    if (source != nullptr && source == processor.get() && native == nullptr)
        ExternalParamMirror::pluginParameterChanged (*this, index, newValue);
}

void PluginEffect::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    sendChangeMessage();
}

void PluginEffect::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &live)
    {
        setLive (live.getValueObject() != nullptr && live.getValueInUnits() != 0.0f);
        return;
    }

    if (source == &enabled)
    {
        const auto on = enabled.getNormalisedValue() != 0.0f;

        for (auto* p : params)
            p->setHeld (on);

        return;
    }

    // An entry moved: an external plug-in follows it.
    if (auto* entry = dynamic_cast<MidiParam*> (source); entry != nullptr && native == nullptr && processor != nullptr
                                                         && params.contains (entry))
        ExternalParamMirror::entryChanged (*this, *processor, *entry);
}
