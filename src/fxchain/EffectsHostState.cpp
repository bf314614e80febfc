// Saved state of effect chains and their slots.
#include "fxchain/EffectsHost.h"

#include "framework/InternalPlugin.h"

namespace
{
const juce::Identifier chainId ("effectsChain");
const juce::Identifier numOfEffectsId ("numOfEffects");
const juce::Identifier stateId ("state");
const juce::Identifier refNodeId ("plugRefNode");
const juce::Identifier effectNodeId ("plugEffectNode");

// A missing count reads as 1, and a stored one is held between 1 and maxSlots, so zero or a
// negative number still gives one slot.
int slotCountFrom (const juce::ValueTree& tree)
{
    return juce::jlimit (1, EffectsHost::maxSlots, (int) tree.getProperty (numOfEffectsId, 1));
}

// Answers false on a thread that is not a juce::Thread, such as the message thread, as there is
// nothing to ask for a stop.
bool callerIsStopping()
{
    auto* thread = juce::Thread::getCurrentThread();
    return thread != nullptr && thread->threadShouldExit();
}
} // namespace

//==============================================================================
void PluginReferencer::clearSlot()
{
    setProcessor (nullptr);
    description.reset();
}

void PluginReferencer::saveState (juce::ValueTree slotTree) const
{
    // An empty slot leaves its tree bare, which loadState later reads as a slot to clear.
    if (description == nullptr || processor == nullptr)
        return;

    // The description becomes a child named PLUGIN, the tag JUCE gives its XML and the name
    // loadState looks for.
    if (auto xml = description->createXml())
        slotTree.appendChild (juce::ValueTree::fromXml (*xml), nullptr);

    // The processor's state is binary, so it is stored as base64 text in a property beside the
    // description.
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    slotTree.setProperty (stateId, chunk.toBase64Encoding(), nullptr);
}

void PluginReferencer::loadState (const juce::ValueTree& slotTree)
{
    const auto plugin = slotTree.getChildWithName ("PLUGIN");
    auto xml = plugin.isValid() ? plugin.createXml() : nullptr;
    auto loaded = std::make_unique<juce::PluginDescription>();

    // Checked left to right: a missing description, one that cannot be read, or one that
    // setDescription refuses all end in an empty slot, so the effect loaded before does not stay.
    // Past this point the code relies on a processor being present.
    if (xml == nullptr || ! loaded->loadFromXml (*xml) || ! setDescription (std::move (loaded)))
    {
        clearSlot();
        return;
    }

    juce::MemoryBlock chunk;
    // A missing, unreadable or empty state is skipped, and the new effect keeps the state it
    // started with.
    if (slotTree.hasProperty (stateId) && chunk.fromBase64Encoding (slotTree[stateId].toString()) && chunk.getSize() > 0)
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
}

void PluginReferencer::saveMidiSettings (juce::ValueTree refTree) const
{
    // The two nested nodes are created even when nothing is written into them.
    auto node = refTree.getOrCreateChildWithName (refNodeId, nullptr).getOrCreateChildWithName (effectNodeId, nullptr);

    // Only an InternalPlugin has enabledParam; for any other processor, or an empty slot, the cast
    // gives null and nothing is stored.
    if (auto* internal = dynamic_cast<InternalPlugin*> (processor.get()))
        internal->enabledParam.saveSettings (node);
}

void PluginReferencer::loadMidiSettings (juce::ValueTree refTree)
{
    // Uses the same path as saving, and creates it when absent, so loadSettings gets a valid node.
    auto node = refTree.getOrCreateChildWithName (refNodeId, nullptr).getOrCreateChildWithName (effectNodeId, nullptr);

    if (auto* internal = dynamic_cast<InternalPlugin*> (processor.get()))
        internal->enabledParam.loadSettings (node);
}

//==============================================================================
void EffectsHost::saveState (juce::ValueTree tree)
{
    // Removing the previous chain keeps one per tree, since the new one is appended, not merged.
    if (auto old = tree.getChildWithName (chainId); old.isValid())
        tree.removeChild (old, nullptr);

    juce::ValueTree chain (chainId);
    chain.setProperty (numOfEffectsId, slots.size(), nullptr);

    for (int i = 0; i < slots.size(); ++i)
    {
        juce::ValueTree slotTree ("effect" + juce::String (i));
        slots[i]->saveState (slotTree);
        chain.appendChild (slotTree, nullptr);
    }

    // Attached last, so listeners on the tree see one finished chain rather than each slot being
    // added.
    tree.appendChild (chain, nullptr);
}

void EffectsHost::loadState (juce::ValueTree tree)
{
    auto chain = tree.getOrCreateChildWithName (chainId, nullptr);
    const auto count = slotCountFrom (chain);

    while (slots.size() < count)
    {
        // The size is compared before and after because it shows whether a slot was really added;
        // without the check a refused add would loop forever.
        const auto before = slots.size();
        addSlot();
        if (slots.size() == before)
            return; // the loading thread is being stopped
    }

    for (int i = count; i < slots.size(); ++i)
        slots[i]->clearSlot();

    // Only the saved slots are loaded, last to first: a count of 3 loads 2, 1 and 0.
    for (int i = count; --i >= 0;)
        slots[i]->loadState (chain.getOrCreateChildWithName ("effect" + juce::String (i), nullptr));
}

void EffectsHost::saveSlotReferences (juce::ValueTree tree)
{
    tree.setProperty (numOfEffectsId, slots.size(), nullptr);

    // A thread asked to stop gives up here, so its exit is not held up by the wait.
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());
    if (! mml.lockWasGained())
        return;

    for (int i = 0; i < slots.size(); ++i)
        slots[i]->saveMidiSettings (tree.getOrCreateChildWithName ("plugRef" + juce::String (i), nullptr));
}

void EffectsHost::loadSlotReferencesUnlocked (juce::ValueTree tree)
{
    const auto count = slotCountFrom (tree);

    while (slots.size() < count)
    {
        // Asked before each add, so a stopping loader leaves without trying for another slot.
        if (callerIsStopping())
            return;

        const auto before = slots.size();
        addSlot();
        if (slots.size() == before)
            return;
    }

    // Covers every slot present, including those beyond the saved count, which read from a newly
    // created child.
    for (int i = 0; i < slots.size(); ++i)
        slots[i]->loadMidiSettings (tree.getOrCreateChildWithName ("plugRef" + juce::String (i), nullptr));
}
