/*
 * Carries out requests for the effect of one slot. A request writes the wanted description under
 * its lock and posts a message; the callback then compares the wanted id with the one the node
 * holds and loads, swaps or removes the effect. setProcessor takes the direct way and changes the
 * node within the call. Filling a slot ends in finishChange and emptying it in removeEffect, which
 * bring the slot's parameters in line with the node and tell the listeners.
 */
#include "fxchain/PluginReferencer.h"

#include "effects/BuiltInCatalogue.h"
#include "framework/EngineContext.h"
#include "framework/InternalPlugin.h"
#include "effects/InternalPluginFactory.h"
#include "framework/MidiParam.h"
#include "fxchain/EffectsHost.h"
#include "framework/ViewLink.h"

namespace
{
std::atomic<int> sortMethod { 3 }; // juce::KnownPluginList::sortByManufacturer

// Waits out whoever holds a built-in effect's preset lock before the effect is replaced or removed.
// Its worker is stopped first: a worker may be waiting for the message thread while it holds the lock.
void waitForPresetLock (InternalPlugin* effect)
{
    if (effect == nullptr)
        return;

    effect->stopThreads();
    // Taken only to wait: it is released on return, before the caller replaces or deletes the
    // effect it is reached through.
    const juce::ScopedLock sl (effect->loadSaveLock);
}

// Adds the built-in effect types that the list lacks; the user's scanned plug-ins stay.
void addMissingBuiltInTypes (juce::KnownPluginList& list)
{
    juce::KnownPluginList builtIns;
    addBuiltInEffectTypes (builtIns);
    const auto known = list.getTypes();
    const auto types = builtIns.getTypes();

    // addType inserts at the front of the list, so walking backwards keeps the built-ins in their
    // own order.
    for (int i = types.size(); --i >= 0;)
    {
        const auto& type = types.getReference (i);
        bool present = false;

        for (const auto& k : known)
            present = present || k.isDuplicateOf (type);

        if (! present)
            list.addType (type);
    }
}
} // namespace

//==============================================================================
// Re-tries the refresh of an applied change until the node lock is free, so that a pending state is
// never lost to a block that happened to hold the lock.
class PluginReferencer::RefreshRetry : public juce::Timer
{
public:
    explicit RefreshRetry (PluginReferencer& o) : owner (o) {}

    void timerCallback() override
    {
        // False means the node lock was busy and nothing was applied; the timer keeps running and
        // tries again at the next tick.
        if (! owner.node->refresh())
            return;

        stopTimer();
        owner.mirrorNode();
        owner.sendChangeMessage();
    }

    PluginReferencer& owner;
};

//==============================================================================
PluginReferencer::PluginReferencer (EffectsHost* hostToUse, int number)
    : context (EngineContext::getShared()), host (hostToUse), slotNumber (number)
{
    // A slot may be built off the message thread, so messages are held back during the set-up.
    // Passing the current thread ends the wait if that thread is asked to exit.
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    node = new PluginEffect (hostToUse);

    params.ensureStorageAllocated (64);

    for (int i = 0; i < numSlotParams; ++i)
    {
        // Slot 2 names its third parameter "FX2.2" and shows it as "Param 2.2".
        const auto suffix = juce::String (slotNumber) + "." + juce::String (i);
        auto* p = addParam (new MidiParam ("FX" + suffix, juce::NormalisableRange<float> (0.0f, 1.0f)));
        p->setDisplayName ("Param " + suffix);
    }

    refreshRetry = std::make_unique<RefreshRetry> (*this);
    // Requests have a broadcaster of their own, so the callback can tell them from changes of the
    // node by the source.
    requestBroadcaster.addChangeListener (this);
    node->addChangeListener (this);
}

PluginReferencer::~PluginReferencer()
{
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    // Weak references to the slot turn null here, before its parts are taken down.
    masterReference.clear();
    requestBroadcaster.removeChangeListener (this);
    node->removeChangeListener (this);
    // The timer holds a plain reference to the slot and uses its node, so it must go before the
    // node does.
    refreshRetry.reset();
    node = nullptr;
}

//==============================================================================
void PluginReferencer::postRequest()
{
    // Set before posting, so isFree already sees the request while the message is under way. Calls
    // made before delivery merge into one callback.
    requestPending = true;
    requestBroadcaster.sendChangeMessage();
}

void PluginReferencer::setEffect (const juce::PluginDescription& description, bool resetNode)
{
    if (description.name.isEmpty())
        return;

    if (resetNode)
    {
        // A freshly picked effect must not receive a state that was meant for another one.
        // loadState passes false because it has just set that state.
        node->clearPendingState();
        node->enabled.setValueInUnits (1.0f);
    }

    {
        const juce::ScopedLock sl (wantedLock);
        wanted = description;
    }

    if (description.uniqueId == 0 && description.category == "Native")
        addMissingBuiltInTypes (context->knownPluginList);

    postRequest();
}

void PluginReferencer::loadFromMenuResult (int menuResult)
{
    const auto index = menuResult - menuIdBase;
    const auto types = context->getEffectPluginTypes();

    // The index fits only a menu listing the types in the order of getEffectPluginTypes.
    // menuIdBase + 2 picks the third type; a dismissed menu returns 0, which gives a negative
    // index and is ignored.
    if (juce::isPositiveAndBelow (index, types.size()))
        setEffect (types.getReference (index), true);
}

void PluginReferencer::clearSlot()
{
    if (! node->hasProcessor())
        return;

    clearPending = true;
    node->enabled.setValueInUnits (0.0f);

    {
        const juce::ScopedLock sl (wantedLock);
        wanted = juce::PluginDescription();
    }

    node->clearPendingState();
    postRequest();
}

juce::PluginDescription PluginReferencer::getWantedDescription() const
{
    const juce::ScopedLock sl (wantedLock);
    return wanted;
}

bool PluginReferencer::isFree() const
{
    if (node->hasProcessor())
        return false;

    return ! (requestPending.load() && getWantedDescription().uniqueId != 0);
}

//==============================================================================
void PluginReferencer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &requestBroadcaster)
    {
        applyEffectChange();
    }
    else if (source == node.get())
    {
        const auto held = node->enabled.getValueInUnits() != 0.0f && node->hasProcessor();

        for (auto* p : params)
            p->setHeld (held);
    }

    sendChangeMessage();
}

void PluginReferencer::applyEffectChange()
{
    refreshRetry->stopTimer();
    // Lowered before the wanted description is read: a request arriving after this raises it again
    // and posts its own message, so it is not lost.
    requestPending = false;

    const auto current = node->getCurrentDescription();
    const auto want = getWantedDescription();

    // With equal ids the processor stays and only finishChange runs, so loading a state for the
    // same effect applies it without building the effect again.
    if (want.uniqueId != current.uniqueId)
    {
        // Id 0 stands for no effect; a default PluginDescription, as clearSlot stores it, carries
        // it.
        if (want.uniqueId == 0)
        {
            waitForPresetLock (node->getNativeEffect());
            removeEffect();
            return;
        }

        if (want.category != "Native")
        {
            const auto id = want.createIdentifierString();

            if (id != node->getIdentifier())
            {
                node->setExternalPlugin (want);

                // setExternalPlugin returns nothing but restores the old identifier on failure, so
                // reading the identifier back shows whether the load worked.
                if (node->getIdentifier() != id)
                {
                    // The load failed and the node kept what it held: so does the slot, which then
                    // also wants what it really holds.
                    const juce::ScopedLock sl (wantedLock);
                    wanted = current;
                    return;
                }
            }
        }
        else
        {
            // The new effect is made before the old one is touched, so a failed creation leaves
            // the node as it was. The lambda ends the context scope before the preset lock is
            // waited for.
            auto effect = [this, &want] {
                const EngineContext::Scope scope (context);
                return createInternalPlugin (want.uniqueId);
            }();

            if (effect == nullptr)
                return;

            waitForPresetLock (node->getNativeEffect());
            node->attachNativePlugin (effect.release());
        }

        if (! node->hasProcessor())
            return;
    }

    finishChange();
}

void PluginReferencer::finishChange()
{
    // An audio block may hold the node lock. The parameters are then mirrored as they stand now,
    // and again by the timer once the refresh succeeds.
    if (! node->refresh())
        refreshRetry->startTimer (10);

    mirrorNode();
    sendChangeMessage();
}

void PluginReferencer::mirrorNode()
{
    const juce::ScopedLock sl (paramListLock);
    mirrorParamsOf (node.get());
}

void PluginReferencer::removeEffect()
{
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    if (! mml.lockWasGained())
        return;

    // The locks nest in the order message manager, node, parameter list; keep that order in new
    // code to avoid a deadlock.
    const juce::ScopedLock sl (node->getLock());

    if (! node->hasProcessor())
        return;

    node->releasePlugin();

    {
        const juce::ScopedLock pl (paramListLock);

        for (int i = 0; i < params.size(); ++i)
        {
            auto* p = params[i];
            p->setDisplayName ("p." + juce::String (i));

            if (auto* vo = p->getValueObject())
            {
                // Returns to the 0 to 1 range the constructor gave the parameter.
                vo->resetCurrentRange();
                vo->setRange (0.0f, 1.0f);
            }

            p->setUnits ({});
            p->sendChangeMessage();
        }
    }

    sendChangeMessage();
    clearPending = false;
}

void PluginReferencer::setProcessor (std::unique_ptr<juce::AudioPluginInstance> newProcessor)
{
    refreshRetry->stopTimer();

    if (newProcessor == nullptr)
    {
        {
            const juce::ScopedLock sl (wantedLock);
            wanted = juce::PluginDescription();
        }

        waitForPresetLock (node->getNativeEffect());
        removeEffect();
        return;
    }

    {
        const juce::ScopedLock sl (wantedLock);
        // Read before the processor is moved away. A request message still under way then finds
        // equal ids and does not swap the processor out again.
        wanted = newProcessor->getPluginDescription();
    }

    waitForPresetLock (node->getNativeEffect());
    node->takeProcessor (std::move (newProcessor));
    finishChange();
}

void PluginReferencer::showEditorWindow()
{
    if (auto* p = node->getProcessor())
        if (auto* views = ViewLink::get())
            views->showWindowFor (*p);
}

bool PluginReferencer::exposesParameter (const MidiParam& param) const
{
    for (int i = 0; i < getNumParams(); ++i)
    {
        auto* own = getParam (i);

        // Two parameters also match when they share a value object; the null check keeps two
        // parameters without one from matching.
        if (own == &param || (own != nullptr && own->getValueObject() != nullptr && own->getValueObject() == param.getValueObject()))
            return true;
    }

    return false;
}

//==============================================================================
void PluginReferencer::saveState (juce::ValueTree tree)
{
    if (! tree.isValid())
        return;

    if (node->hasProcessor())
        node->saveState (tree);

    // The saved tree ends up with an empty "linkages" child, even if it held entries from before.
    auto linkages = tree.getOrCreateChildWithName ("linkages", nullptr);
    linkages.removeAllChildren (nullptr);
}

void PluginReferencer::loadState (juce::ValueTree tree)
{
    if (! tree.isValid())
        return;

    // Stored before the effect is asked for, so that the refresh ending the change finds it.
    node->setPendingState (tree);
    const auto name = tree.getProperty ("pluginName").toString();

    if (name.isNotEmpty())
    {
        for (const auto& type : context->knownPluginList.getTypes())
        {
            if (type.matchesIdentifierString (name))
            {
                setEffect (type, false);
                break;
            }
        }
    }
    else
    {
        clearSlot();
    }

    // setEffect has only posted its request, so a node that was empty still is, and is switched
    // off meanwhile.
    if (! node->hasProcessor())
        node->enabled.setNormalisedValue (0.0f, true, 0.0);
}

void PluginReferencer::saveMidiSettings (juce::ValueTree tree)
{
    if (tree.isValid())
        node->saveMidiSettings (tree.getOrCreateChildWithName ("plugRefNode", nullptr));
}

void PluginReferencer::loadMidiSettings (juce::ValueTree tree)
{
    if (tree.isValid())
        node->loadMidiSettings (tree.getOrCreateChildWithName ("plugRefNode", nullptr));
}

int PluginReferencer::getSortMethod()
{
    return sortMethod.load();
}

void PluginReferencer::setSortMethod (int method)
{
    sortMethod = method;
}
