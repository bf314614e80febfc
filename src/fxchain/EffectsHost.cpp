/*
 * Runs audio through the slots in series while each loaded effect gets its own copy of the
 * incoming MIDI, then blends the result with the dry input. Once the host is built, changes to the
 * list take the message-manager lock first and slotsLock second, and end in publishOrder. The
 * audio-side methods reach slots only between acquireOrder and releaseOrder. prepareToPlay sizes
 * the dry copy and sets the mix ramp before blocks run. Saving and loading walk the slots by index
 * and use tree children named after that index.
 */
#include "fxchain/EffectsHost.h"

#include "dsp/DryWetMix.h"
#include "framework/EngineContext.h"
#include "framework/InternalPlugin.h"
#include "framework/Ranges.h"

namespace
{
// Atomic, so hosts built on different threads still get different numbers.
std::atomic<int> hostCounter { 0 };
const juce::NormalisableRange<float> unitRange { 0.0f, 1.0f };
} // namespace

//==============================================================================
EffectsHost::EffectsHost()
    : mixParam ("FX Mix", unitRange), enableParam ("FX Enable", switchRange), context (EngineContext::getShared())
{
    name = "Effect Host " + juce::String (++hostCounter);

    mixParam.setDisplayName ("Master FX Mix");
    mixParam.setRange (0.0f, 100.0f);
    mixParam.setUnits ("%");
    mixParam.setDefaultValue (1.0f, true);
    mixParam.setValueInUnits (100.0f);

    if (auto* vo = enableParam.getValueObject())
        vo->setIntegerValues (true);
    enableParam.setDefaultValue (1.0f, true);
    enableParam.setValueInUnits (1.0f);

    mixRamp.setTargetValue (1.0f);

    {
        // An empty order is published before any slot exists, because acquireOrder's callers use
        // its result without a null check.
        const juce::ScopedLock sl (slotsLock);
        publishOrder();
    }

    slotMidi.ensureSize (2048);
    collectedMidi.ensureSize (2048);

    if (! addSlot())
    {
        // Without a running message loop the first slot is added directly: a host always has one.
        const juce::ScopedLock sl (slotsLock);
        // The 1 is the slot's number counted from one, as addSlot passes slots.size() + 1.
        auto* slot = new PluginReferencer (this, 1);
        slot->addChangeListener (this);
        slots.add (slot);
        publishOrder();
    }
}

EffectsHost::~EffectsHost()
{
    // Weak references to the host turn null first, so nothing reaches it through them while its
    // slots go.
    masterReference.clear();

    {
        const juce::ScopedLock sl (slotsLock);

        // A slot can outlive the array if someone else holds a counted reference, so it must not
        // keep the host as a listener.
        for (auto* slot : slots)
            slot->removeChangeListener (this);
    }

    slots.clear();

    // The orders are freed without looking at audioReading, so the audio thread must be done with
    // this host by now.
    delete published.exchange (nullptr);

    for (auto* order : retired)
        delete order;
}

//==============================================================================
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

//==============================================================================
void EffectsHost::publishOrder()
{
    // The copy is filled completely before it is exchanged in, so the audio thread sees either the
    // old order or the new one. The caller holds slotsLock, which also guards the retired list.
    // The copy holds raw pointers, which stay valid because slots leave the array only in the
    // destructor.
    auto* fresh = new SlotOrder();
    fresh->slots.ensureStorageAllocated (slots.size());

    for (auto* slot : slots)
        fresh->slots.add (slot);

    if (auto* old = published.exchange (fresh))
        retired.add (old);

    // Walks backwards so that removing an entry does not shift those still to be checked. With A
    // and B retired and the audio thread reading A, B is freed now and A waits for a later publish
    // or the destructor.
    for (int i = retired.size(); --i >= 0;)
    {
        if (retired.getUnchecked (i) != audioReading.load())
        {
            delete retired.getUnchecked (i);
            retired.remove (i);
        }
    }
}

EffectsHost::SlotOrder* EffectsHost::acquireOrder() noexcept
{
    // Announces the order before using it, then checks that it is still the published one. If it
    // is, a publisher that replaces it later will find the announcement and keep it. Without the
    // second load, the order could be retired and freed between the first load and the store.
    // There is one announcement slot, so only one thread may use this at a time, and uses must not
    // nest.
    auto* order = published.load();

    for (;;)
    {
        audioReading.store (order);
        auto* again = published.load();

        if (again == order)
            return order;

        order = again;
    }
}

int EffectsHost::getNumSlots() const
{
    const juce::ScopedLock sl (slotsLock);
    return slots.size();
}

bool EffectsHost::addSlot()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // Once the message loop is stopping, a wait for its lock might never be answered.
    if (mm == nullptr || mm->hasStopMessageBeenSent())
        return false;

    // A loader thread that is asked to stop gives up waiting for the lock instead of blocking its stop.
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    if (! mml.lockWasGained())
        return false;

    {
        // Taken after the message-manager lock; the reverse order could deadlock against a
        // message-thread call that wants slotsLock.
        const juce::ScopedLock sl (slotsLock);
        const EngineContext::Scope scope (context);
        auto* slot = new PluginReferencer (this, slots.size() + 1);
        slot->addChangeListener (this);
        slots.add (slot);
        publishOrder();
    }

    // Sent after slotsLock is released; change messages are delivered later, on the message
    // thread.
    sendChangeMessage();
    return true;
}

PluginReferencer* EffectsHost::getExistingSlot (int index) const
{
    const juce::ScopedLock sl (slotsLock);
    // An index out of range, negative included, gives null here. The pointer stays usable after
    // the lock is released because slots are not removed while the host lives.
    return slots[index].get();
}

PluginReferencer* EffectsHost::getSlot (int index)
{
    if (index < 0)
        return nullptr;

    // Each miss appends one slot and looks again: index 3 in a host with one slot adds three. A
    // refused addSlot ends the loop.
    for (;;)
    {
        if (auto* slot = getExistingSlot (index))
            return slot;

        if (! addSlot())
            return nullptr;
    }
}

juce::AudioProcessor* EffectsHost::getPluginInSlot (int index) const
{
    if (auto* slot = getExistingSlot (index))
        return slot->getProcessor();

    // Null stands for a missing slot as well as for one without a processor.
    return nullptr;
}

int EffectsHost::indexOfNode (const PluginEffect* node) const
{
    const juce::ScopedLock sl (slotsLock);

    // The answer is a position in the current order, so swapSlots can make it out of date.
    for (int i = 0; i < slots.size(); ++i)
        if (slots.getUnchecked (i)->getNode() == node)
            return i;

    return -1;
}

void EffectsHost::addPlugin (std::unique_ptr<juce::PluginDescription> description)
{
    if (description == nullptr)
        return;

    PluginReferencer* target = nullptr;

    // The first free slot in chain order wins; the loop ends at the first index that has no slot.
    for (int i = 0; target == nullptr; ++i)
    {
        auto* slot = getExistingSlot (i);

        if (slot == nullptr)
            break;

        if (slot->isFree())
            target = slot;
    }

    if (target == nullptr)
    {
        if (! addSlot())
            return;

        // The slot just added is at the end of the list.
        target = getExistingSlot (getNumSlots() - 1);
    }

    if (target != nullptr)
        target->setEffect (*description, false);
}

void EffectsHost::swapSlots (int a, int b)
{
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    if (! mml.lockWasGained())
        return;

    // Counted references keep both slots alive for the messages sent after slotsLock is released.
    PluginReferencer::Ptr first, second;

    {
        const juce::ScopedLock sl (slotsLock);

        if (! juce::isPositiveAndBelow (a, slots.size()) || ! juce::isPositiveAndBelow (b, slots.size()))
            return;

        slots.swap (a, b);
        publishOrder();
        // Read after the swap, so first is the slot that now sits at position a.
        first = slots[a];
        second = slots[b];
    }

    first->sendChangeMessage();
    second->sendChangeMessage();
    sendChangeMessage();
}

//==============================================================================
void EffectsHost::setPlayHead (juce::AudioPlayHead* playHead)
{
    // Reaches the processors loaded at this moment; empty slots are passed over.
    for (int i = 0; i < getNumSlots(); ++i)
        if (auto* processor = getPluginInSlot (i))
            processor->setPlayHead (playHead);
}

void EffectsHost::prepareToPlay (double sampleRate, int blockSize)
{
    for (int i = 0; i < getNumSlots(); ++i)
    {
        if (auto* slot = getExistingSlot (i))
        {
            // The node is reserved even when its slot is empty, for two channels of a full block.
            slot->getNode()->reserve (2, blockSize);

            if (auto* processor = slot->getProcessor())
                processor->prepareToPlay (sampleRate, blockSize);
        }
    }

    // The ramp lasts 50 ms, 2400 samples at 48 kHz. Resetting also moves the current value to the
    // target, so a fade under way does not continue.
    mixRamp.reset ((int) std::floor (sampleRate * 0.05));

    dryBuffer.setSize (2, juce::jmax (1, blockSize));
    dryBuffer.clear();
    slotMidi.ensureSize (2048);
    collectedMidi.ensureSize (2048);
}

void EffectsHost::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();
    const auto enabled = enableParam.getValueObject() != nullptr && enableParam.getValueInUnits() != 0.0f;

    // Bypassed and already faded to zero: audio and MIDI both pass through as they came, and the
    // effects do not run.
    if (! enabled && mixRamp.getCurrentValue() == 0.0f)
        return;

    auto mix = mixParam.getValueObject() != nullptr ? mixParam.getNormalisedValue() : 0.0f;

    // Switching off is a fade to dry, not a cut. Going off from a settled full mix, this block
    // runs from g = 1 to m = 0, and the next one takes the early exit above.
    if (! enabled)
        mix = 0.0f;

    // g and m are the wet gains at the first and last sample of this block. The ramp is stepped
    // over the whole block at once because the crossfade needs just its two ends.
    const auto g = mixRamp.getCurrentValue();
    mixRamp.setTargetValue (mix);
    mixRamp.skip (numSamples);
    const auto m = mixRamp.getCurrentValue();

    // Fully wet from the last block through this one, the chain's output stands as it is: no dry copy.
    const bool needsDry = g != 1.0f || m != 1.0f;

    // Must come before the loop, since the effects overwrite the buffer in place.
    if (needsDry)
        copyBlockInto (dryBuffer, buffer);

    collectedMidi.clear();

    auto* order = acquireOrder();

    for (auto* slot : order->slots)
    {
        auto* node = slot->getNode();

        // An empty slot passes the audio on and adds no MIDI to the output.
        if (! node->hasProcessor())
            continue;

        // Every effect starts from the block's original MIDI, not from what the slot before it
        // produced; only the audio is chained. The -1 takes the events to the end of the buffer.
        slotMidi.clear();

        if (! midi.isEmpty())
            slotMidi.addEvents (midi, 0, -1, 0);

        node->processBlock (buffer, slotMidi);

        // Whatever the node leaves in its copy joins the output, so a note that two effects both
        // leave in place comes out twice.
        if (! slotMidi.isEmpty())
            collectedMidi.addEvents (slotMidi, 0, numSamples, 0);
    }

    // Lets a later publish free this order; no slot may be reached through it from here on.
    releaseOrder();

    // Wet and dry gains add up to one at both ends. For a mix going from 1.0 to 0.5, wet runs 1.0
    // to 0.5 while dry runs 0 to 0.5.
    if (needsDry)
        crossfadeInPlace (buffer, { g, m }, dryBuffer, { 1.0f - g, 1.0f - m }, buffer.getNumChannels(), numSamples,
                          dryBuffer.getNumSamples());

    // From now on each block ramps from the previous block's mix to its own.
    mixRamp.reset (0);
    // With no steps left, the next setTargetValue jumps straight to its value, so the next block
    // has g equal to this mix and m equal to its own.
    mixRamp.setCurrentAndTargetValue (mix);

    // The incoming events are replaced, not added to: the output holds only what the loaded
    // effects left.
    midi.clear();

    if (! collectedMidi.isEmpty())
        midi.addEvents (collectedMidi, 0, numSamples, 0);
}

bool EffectsHost::leavesBlockUnchanged() noexcept
{
    const auto enabled = enableParam.getValueObject() != nullptr && enableParam.getValueInUnits() != 0.0f;
    const auto g = mixRamp.getCurrentValue();

    // The same test as processBlock's early exit: switched off but still fading counts as a
    // change.
    if (! enabled)
        return g == 0.0f;

    if (g != 1.0f || mixParam.getValueObject() == nullptr || mixParam.getNormalisedValue() != 1.0f)
        return false;

    auto* order = acquireOrder();
    bool none = true;

    // Visits every slot instead of returning early, so releaseOrder is always reached.
    for (auto* slot : order->slots)
        none = none && ! slot->getNode()->hasProcessor();

    releaseOrder();
    return none;
}

void EffectsHost::processMidiLearn (juce::MidiBuffer& midi, juce::MidiBuffer& out)
{
    // These are the entries an owner put in the parameter list; the mix and enable parameters are
    // not among them.
    for (auto* param : params)
        param->processMidi (midi, out, juce::String(), -1.0f);

    auto* order = acquireOrder();

    for (auto* slot : order->slots)
    {
        // A slot whose list is being rebuilt skips this block's learning rather than wait.
        const juce::ScopedTryLock stl (slot->getParamListLock());

        if (! stl.isLocked())
            continue;

        // The list lock is held throughout, so the count and the entries belong to the same list.
        for (int i = 0; i < slot->getNumParams(); ++i)
            if (auto* param = slot->getParam (i))
                param->processMidi (midi, out, juce::String(), -1.0f);
    }

    releaseOrder();
}

//==============================================================================
MidiParam* EffectsHost::getParam (int id) const
{
    if (id < firstSlotParamId)
        return nullptr;

    // Id 2107 is 107 past the first id: 107 / 50 gives slot 2 and 107 % 50 gives index 7. A slot
    // that does not exist gives null and is not added.
    const auto slotIndex = (id - firstSlotParamId) / idsPerSlot;
    const auto index = (id - firstSlotParamId) % idsPerSlot;

    if (auto* slot = getExistingSlot (slotIndex))
        return slot->getNode()->getParam (index);

    return nullptr;
}

juce::String EffectsHost::getParamName (int id) const
{
    if (id < firstSlotParamId)
        return {};

    auto* slot = getExistingSlot ((id - firstSlotParamId) / idsPerSlot);

    if (slot == nullptr || ! slot->isOccupied())
        return "hmmm";

    // The substring holds the limit of ten characters even if getName returns more.
    if (auto* param = getParam (id))
        return param->getName (10).substring (0, 10);

    return {};
}

//==============================================================================
void EffectsHost::saveState (juce::ValueTree ownerState)
{
    if (! ownerState.isValid())
        return;

    // An earlier save is removed first, so saving repeatedly leaves one chain in the owner.
    auto old = ownerState.getChildWithName ("effectsChain");

    if (old.isValid())
        ownerState.removeChild (old, nullptr);

    juce::ValueTree chain ("effectsChain");
    // A ValueTree is a shared handle, so what is added to the chain after this still ends up in
    // the owner.
    ownerState.appendChild (chain, nullptr);

    // Read once, so the stored number matches the children written below even if a slot is added
    // meanwhile.
    const auto count = getNumSlots();
    chain.setProperty ("numOfEffects", count, nullptr);

    for (int i = 0; i < count; ++i)
    {
        juce::ValueTree slotTree ("effect" + juce::String (i));
        chain.appendChild (slotTree, nullptr);

        if (auto* slot = getExistingSlot (i))
            slot->saveState (slotTree);
    }
}

void EffectsHost::loadState (juce::ValueTree ownerState)
{
    if (! ownerState.isValid())
        return;

    auto chain = ownerState.getOrCreateChildWithName ("effectsChain", nullptr);
    // A missing count means one slot, and the range is held to 1 to 12: 0 becomes 1 and 40 becomes
    // 12.
    const auto count = juce::jlimit (1, maxSavedSlots, (int) chain.getProperty ("numOfEffects", 1));

    // If adding is refused, no slot state is loaded, and the slots added so far stay.
    while (getNumSlots() < count)
        if (! addSlot())
            return;

    // Slots are never taken away, so a host with more than the saved number empties the surplus
    // ones.
    for (int i = count; i < getNumSlots(); ++i)
        if (auto* slot = getExistingSlot (i))
            slot->clearSlot();

    // Runs from the last slot to the first. A slot without a saved child gets a new empty one, so
    // loading can add children to the tree it is given.
    for (int i = getNumSlots(); --i >= 0;)
        if (auto* slot = getExistingSlot (i))
            slot->loadState (chain.getOrCreateChildWithName ("effect" + juce::String (i), nullptr));
}

void EffectsHost::saveMidiSettings (juce::ValueTree settings)
{
    if (! settings.isValid())
        return;

    const auto count = getNumSlots();
    settings.setProperty ("numOfEffects", count, nullptr);

    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    if (! mml.lockWasGained())
        return;

    for (int i = 0; i < count; ++i)
        if (auto* slot = getExistingSlot (i))
            slot->saveMidiSettings (settings.getOrCreateChildWithName ("plugRef" + juce::String (i), nullptr));
}

void EffectsHost::loadMidiSettings (juce::ValueTree settings)
{
    if (! settings.isValid())
        return;

    // The saved count is limited as in loadState, so a damaged value cannot ask for endless slots.
    const auto count = juce::jlimit (1, maxSavedSlots, (int) settings.getProperty ("numOfEffects", 1));

    while (getNumSlots() < count)
        if (! addSlot())
            return;

    for (int i = 0; i < getNumSlots(); ++i)
        if (auto* slot = getExistingSlot (i))
            slot->loadMidiSettings (settings.getOrCreateChildWithName ("plugRef" + juce::String (i), nullptr));
}

//==============================================================================
void EffectsHost::saveControlLayout (juce::Array<juce::Component*>& panels)
{
    // The index is part of the property name, so a layout fits only panels created in the same
    // order.
    for (int i = 0; i < panels.size(); ++i)
    {
        auto* panel = panels.getUnchecked (i);

        if (panel == nullptr)
            continue;

        uiState.setProperty ("width" + juce::String (i), panel->getWidth(), nullptr);

        if (auto* container = dynamic_cast<NamedControlPanel*> (panel))
            uiState.setProperty ("controlName" + juce::String (i), container->getShownControlName(), nullptr);
    }

    // Only the array is emptied; the panels themselves are not deleted.
    panels.clear();
}

juce::Array<juce::Component*> EffectsHost::createControlsWithLayout()
{
    auto boxes = createControls();
    auto restored = boxes; // restoring empties the list it is given
    restoreControlLayout (restored);
    return boxes;
}

void EffectsHost::restoreControlLayout (juce::Array<juce::Component*>& panels)
{
    for (int i = 0; i < panels.size(); ++i)
    {
        auto* panel = panels.getUnchecked (i);

        if (panel == nullptr)
            break;

        // Without a saved width the panel keeps its present one; position and height are not
        // touched.
        const auto width = (int) uiState.getProperty ("width" + juce::String (i), panel->getWidth());
        panel->setBounds (panel->getX(), panel->getY(), width, panel->getHeight());

        const juce::Identifier controlName ("controlName" + juce::String (i));

        // Without a saved name the panel goes on showing the control it came up with.
        if (uiState.hasProperty (controlName))
            if (auto* container = dynamic_cast<NamedControlPanel*> (panel))
                container->showControlByName (uiState.getProperty (controlName).toString());
    }

    panels.clear();
}

//==============================================================================
juce::StringArray EffectsHost::getProcessorNamesExposing (const MidiParam& param) const
{
    juce::StringArray names;

    // Only the first four slots are asked, and the names come in slot order.
    for (int slot = 0; slot < 4; ++slot)
    {
        auto* hosted = getPluginInSlot (slot);
        auto* referencer = hosted != nullptr ? getExistingSlot (slot) : nullptr;

        if (referencer != nullptr && referencer->exposesParameter (param))
            names.add (hosted->getName());
    }

    return names;
}

std::unique_ptr<EffectChain> createEffectChain() { return std::make_unique<EffectsHost>(); }

// The processor base knows its chain only as an EffectChain, and a subclass may hand it a chain of
// its own: this is the one place that asks what it is.
EffectsHost* InternalPlugin::getEffectsHost() { return dynamic_cast<EffectsHost*> (getEffectChain()); }
