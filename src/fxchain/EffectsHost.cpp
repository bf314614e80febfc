#include "fxchain/EffectsHost.h"

#include "framework/InternalPlugin.h"

namespace
{
std::atomic<int> hostCounter { 0 };
const juce::NormalisableRange<float> unitRange { 0.0f, 1.0f };
} // namespace

EffectsHost::EffectsHost()
    : mixParam ("FX Mix", unitRange), enableParam ("FX Enable", unitRange)
{
    mixParam.setRange (0.0f, 100.0f);
    mixParam.setUnits ("%");
    mixParam.setValueInUnits (100.0f);
    mixParam.setDefaultValue (1.0f, true);

    enableParam.setRange (0.0f, 1.0f);
    enableParam.setValueInUnits (1.0f);
    enableParam.setDefaultValue (1.0f, true);
    enableParam.setLearnButtonMode (1);

    name = "Effect Host " + juce::String (hostCounter++);

    auto* slot = slots.add (new PluginReferencer());
    slot->addChangeListener (this);
}

EffectsHost::~EffectsHost()
{
    for (auto* slot : slots)
        slot->removeChangeListener (this);
}

void EffectsHost::setName (const juce::String& newName)
{
    name = newName;
}

void EffectsHost::setTitle (const juce::String& newTitle)
{
    const juce::SpinLock::ScopedLockType sl (titleLock);
    title = newTitle;
}

juce::String EffectsHost::getTitle() const
{
    const juce::SpinLock::ScopedLockType sl (titleLock);
    return title;
}

void EffectsHost::addSlot()
{
    // A worker thread that is asked to stop gives up waiting for the lock instead of blocking its stop.
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    if (! mml.lockWasGained())
        return;

    auto* slot = new PluginReferencer();
    slot->addChangeListener (this);
    slots.add (slot);
    sendChangeMessage();
}

void EffectsHost::addPlugin (std::unique_ptr<juce::PluginDescription> description)
{
    PluginReferencer* target = nullptr;

    for (auto* slot : slots)
    {
        if (slot->isEmpty())
        {
            target = slot;
            break;
        }
    }

    if (target == nullptr)
    {
        const auto before = slots.size();
        addSlot();

        if (slots.size() == before)
            return;

        target = slots.getLast().get();
    }

    target->setDescription (std::move (description));
}

juce::AudioProcessor* EffectsHost::getPluginInSlot (int slot) const
{
    auto* referencer = getSlot (slot);
    return referencer != nullptr ? referencer->getProcessor() : nullptr;
}

void EffectsHost::setPlayHead (juce::AudioPlayHead* playHead)
{
    for (auto* slot : slots)
        if (auto* processor = slot->getProcessor())
            processor->setPlayHead (playHead);
}

void EffectsHost::prepareToPlay (double sampleRate, int blockSize)
{
    for (auto* slot : slots)
        if (auto* processor = slot->getProcessor())
            processor->prepareToPlay (sampleRate, blockSize);

    mixRamp.reset ((int) std::floor (sampleRate * 0.05));
    dryBuffer.setSize (2, blockSize);
    slotMidi.ensureSize (4096);
    collectedMidi.ensureSize (4096);
}

void EffectsHost::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();
    dryBuffer.makeCopyOf (buffer, true);
    collectedMidi.clear();

    for (auto* slot : slots)
    {
        // A slot being swapped on the message thread is skipped for this block rather than waited for.
        const juce::ScopedTryLock stl (slot->getSlotLock());

        if (! stl.isLocked())
            continue;

        if (auto* processor = slot->getProcessor())
        {
            slotMidi.clear();
            slotMidi.addEvents (midi, 0, -1, 0);
            processor->processBlock (buffer, slotMidi);
            collectedMidi.addEvents (slotMidi, 0, -1, 0);
        }
    }

    midi.swapWith (collectedMidi);

    const auto wet = enableParam.getValueInUnits() != 0.0f ? mixParam.getNormalisedValue() : 0.0f;
    mixRamp.setTargetValue (wet);

    const auto numChannels = juce::jmin (buffer.getNumChannels(), dryBuffer.getNumChannels());

    if (! mixRamp.isSmoothing())
    {
        const auto w = mixRamp.getCurrentValue();

        for (int channel = 0; channel < numChannels; ++channel)
        {
            buffer.applyGain (channel, 0, numSamples, w);
            buffer.addFrom (channel, 0, dryBuffer, channel, 0, numSamples, 1.0f - w);
        }

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto w = mixRamp.getNextValue();

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, i, buffer.getSample (channel, i) * w + dryBuffer.getSample (channel, i) * (1.0f - w));
    }
}

void EffectsHost::processMidiLearn (juce::MidiBuffer& midi, juce::MidiBuffer& out)
{
    mixParam.processMidi (midi, out, juce::String(), -1.0f);
    enableParam.processMidi (midi, out, juce::String(), -1.0f);

    for (int i = 0; i < ObjectWithParamArray::getNumParams(); ++i)
        if (auto* param = ObjectWithParamArray::getParam (i))
            param->processMidi (midi, out, juce::String(), -1.0f);

    for (auto* slot : slots)
        for (int i = 0; i < slot->getNumParams(); ++i)
            if (auto* param = slot->getParam (i))
                param->processMidi (midi, out, juce::String(), -1.0f);
}

MidiParam* EffectsHost::getParam (int id) const
{
    if (id < compositeBase)
        return ObjectWithParamArray::getParam (id);

    const auto slot = (id - compositeBase) / idsPerSlot;
    const auto index = (id - compositeBase) % idsPerSlot;

    if (auto* effect = dynamic_cast<InternalPlugin*> (getPluginInSlot (slot)))
        return effect->getParam (index);

    return nullptr;
}

juce::String EffectsHost::getParamName (int id) const
{
    if (id < compositeBase)
        return ObjectWithParamArray::getParamName (id);

    const auto slot = (id - compositeBase) / idsPerSlot;

    if (getPluginInSlot (slot) == nullptr)
        return "hmmm";

    if (auto* param = getParam (id))
        return param->getName (10).substring (0, 10);

    return {};
}
