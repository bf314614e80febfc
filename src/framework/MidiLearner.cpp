#include "MidiLearner.h"

#include "framework/ShowMessage.h"

#include <cmath>
#include <cstring>

namespace
{
const juce::Identifier midiMapId ("midiMap");
const juce::Identifier mapEntryId ("mapEntry");
const juce::Identifier deviceId ("device");
const juce::Identifier typeId ("type");
const juce::Identifier channelId ("channel");
const juce::Identifier numberId ("number");
const juce::Identifier normalisedId ("midiValueNormalized");
const juce::Identifier deviceModeId ("deviceMode");
const juce::Identifier fineId ("fine");
const juce::Identifier controllerNumberId ("controllerNumber");
const juce::Identifier controllerValueId ("controllerValue");
const juce::Identifier valueId ("value");

int statusOf (const juce::MidiMessage& m) noexcept
{
    return m.getRawDataSize() > 0 ? m.getRawData()[0] : 0;
}

int byteOf (const juce::MidiMessage& m, int index) noexcept
{
    return index < m.getRawDataSize() ? m.getRawData()[index] : 0;
}

bool isNoteStatus (int status) noexcept
{
    return status >= 0x80 && status <= 0x9f;
}

bool isControllerStatus (int status) noexcept
{
    return (status & 0xf0) == 0xb0;
}

juce::String onlyIdentifierCharacters (const juce::String& text)
{
    return text.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
}

juce::MidiMessage rebuildMessage (const juce::ValueTree& child)
{
    const auto type = child.getProperty (typeId).toString();
    const auto ch = juce::jlimit (0, 15, (int) child.getProperty (channelId, 0) - 1);
    const auto n = (int) child.getProperty (numberId, 0) & 0x7f;
    const auto v = juce::jlimit (0, 127, (int) std::round ((double) child.getProperty (valueId, 0.0) * 127.0));

    if (type == "NoteOn")
        return juce::MidiMessage (0x90 | ch, n, v);
    if (type == "Control")
        return juce::MidiMessage (0xb0 | ch, n, (int) child.getProperty (controllerValueId, 0) & 0x7f);
    if (type == "Program")
        return juce::MidiMessage (0xc0 | ch, n);
    if (type == "PitchWheel")
        return juce::MidiMessage (0xe0 | ch, n, v);

    return {}; // matches no incoming message
}
} // namespace

float getMidiMessageValue (const juce::MidiMessage& m)
{
    const auto status = statusOf (m) & 0xf0;

    if (status == 0xb0)
        return (float) byteOf (m, 2) / 127.0f;
    if (status == 0x90 && byteOf (m, 2) > 0)
        return (float) byteOf (m, 2) / 127.0f;
    if (status == 0xc0)
        return (float) byteOf (m, 1);
    if (status == 0xe0)
        return (float) (byteOf (m, 2) * 128 + byteOf (m, 1)) / 16129.0f;

    return 0.0f;
}

//==============================================================================
MidiLearner::MidiLearner()
{
    entries.ensureStorageAllocated (16);
    deviceNames.ensureStorageAllocated (4);
    // Creates the shared pointer now, so that the audio thread never allocates it.
    juce::WeakReference<MidiLearner> warmUp (this);
}

MidiLearner::~MidiLearner()
{
    masterReference.clear();
}

void MidiLearner::midiValueReceived (float, double) {}

int MidiLearner::getMidiValue()
{
    return 0;
}

void MidiLearner::setDisplayName (const juce::String& name)
{
    displayName.set (name);

    if (identifier == juce::Identifier ("none"))
    {
        const auto cleaned = onlyIdentifierCharacters (name);
        if (cleaned.isNotEmpty())
            identifier = cleaned;
    }
}

juce::String MidiLearner::getDisplayName() const
{
    auto name = displayName.get();
    return name.isEmpty() ? juce::String ("none") : name;
}

MidiMapEntry MidiLearner::getMapping (int index) const
{
    const juce::ScopedLock sl (entriesLock);

    if (auto* e = entries[index])
        return *e;

    return {};
}

juce::StringArray MidiLearner::getDeviceNames() const
{
    const juce::ScopedLock sl (entriesLock);
    return deviceNames;
}

//==============================================================================
void MidiLearner::startLearning()
{
    learning = true;
    showMessage (" Waiting for Midi ");
    sendChangeMessage();
}

void MidiLearner::clearMidiMap()
{
    {
        const juce::ScopedLock sl (entriesLock);
        entries.clear();
        numEntries = 0;
    }

    getMidiMapTree().removeAllChildren (nullptr);
    learning = false;

    // a message learnt just before is cleared with the rest
    if (learnt.waiting.load (std::memory_order_acquire))
    {
        learnt.device = {};
        learnt.waiting.store (false, std::memory_order_release);
    }
}

juce::ValueTree MidiLearner::getMidiMapTree()
{
    return settingsTree.getOrCreateChildWithName (identifier, nullptr).getOrCreateChildWithName (midiMapId, nullptr);
}

void MidiLearner::appendEntry (const MidiMapEntry& entry)
{
    entries.add (new MidiMapEntry (entry));
    deviceNames.addIfNotAlreadyThere (entry.device);
    numEntries = entries.size();
}

void MidiLearner::addMapEntry (const MidiMapEntry& entry)
{
    {
        const juce::ScopedLock sl (entriesLock);
        appendEntry (entry);
    }

    learning = false;
    writeMapEntry (entry);
    sendChangeMessage();
}

void MidiLearner::writeMapEntry (const MidiMapEntry& entry)
{
    const auto& m = entry.message;
    const auto status = statusOf (m);

    juce::ValueTree child (mapEntryId);
    child.setProperty (deviceId, entry.device, nullptr);
    child.setProperty (typeId, entry.getTypeName(), nullptr);
    child.setProperty (channelId, status >= 0xf0 ? 0 : (status & 0x0f) + 1, nullptr);
    child.setProperty (numberId, byteOf (m, 1), nullptr);
    child.setProperty (normalisedId, (double) entry.value, nullptr);
    child.setProperty (deviceModeId, entry.deviceMode, nullptr);
    child.setProperty (fineId, entry.fine, nullptr);

    if (isControllerStatus (status))
    {
        child.setProperty (controllerNumberId, byteOf (m, 1), nullptr);
        child.setProperty (controllerValueId, byteOf (m, 2), nullptr);
    }

    getMidiMapTree().addChild (child, 0, nullptr);
}

void MidiLearner::loadMidiMap (juce::ValueTree settings)
{
    if (! juce::Identifier::isValidIdentifier (identifier.toString()) || ! settings.isValid())
        return;

    settingsTree = settings;
    const auto map = getMidiMapTree();

    const juce::ScopedLock sl (entriesLock);

    for (const auto& child : map)
    {
        MidiMapEntry entry (rebuildMessage (child), child.getProperty (deviceId).toString());
        entry.deviceMode = (int) child.getProperty (deviceModeId, 0);

        bool duplicate = false;
        for (auto* loaded : entries)
            if (loaded->matches (entry.message) && (loaded->device.isEmpty() || loaded->device == entry.device))
                duplicate = true;

        // A duplicate is left out, but the children after it are still loaded.
        if (duplicate)
            continue;

        entry.fine = (bool) child.getProperty (fineId, false);
        appendEntry (entry);
    }
}

void MidiLearner::setFineForMessage (const juce::MidiMessage& message, bool fine)
{
    auto map = getMidiMapTree();
    const auto status = statusOf (message);
    const auto number = byteOf (message, 1);

    const juce::ScopedLock sl (entriesLock);

    for (auto* e : entries)
    {
        const auto entryStatus = statusOf (e->message);

        if (isControllerStatus (entryStatus) && isControllerStatus (status) && byteOf (e->message, 1) == number)
        {
            e->fine = fine;
            auto child = map.getChildWithProperty (controllerNumberId, number);
            if (child.isValid())
                child.setProperty (fineId, fine, nullptr);
        }
        else if (isNoteStatus (entryStatus) && message.isNoteOn (true) && byteOf (e->message, 1) == number)
        {
            e->fine = fine;
            auto child = map.getChildWithProperty (numberId, number);
            if (child.isValid())
                child.setProperty (fineId, fine, nullptr);
        }
    }
}

bool MidiLearner::matchMessage (const juce::MidiMessage& message, const juce::String& device, bool includeFine)
{
    const juce::ScopedLock sl (entriesLock);
    return matchUnlocked (message, device, includeFine);
}

bool MidiLearner::matchUnlocked (const juce::MidiMessage& message, const juce::String& device, bool includeFine)
{
    for (auto* e : entries)
    {
        if (e->fine && ! includeFine)
            continue;

        if (device.isNotEmpty() && device != e->device)
            continue;

        if (e->matches (message))
        {
            e->lastValue = getMidiMessageValue (message);
            return true;
        }
    }

    return false;
}

bool MidiLearner::anyMappingLastReceived (float value) const
{
    // Called from the audio thread inside processMidi, which already holds the lock; elsewhere a busy
    // lock counts as no mapping rather than a wait.
    const juce::ScopedTryLock sl (entriesLock);
    if (! sl.isLocked())
        return false;

    for (auto* e : entries)
        if (e->lastValue == value)
            return true;

    return false;
}

//==============================================================================
bool MidiLearner::processMidi (const juce::MidiBuffer& in, juce::MidiBuffer&, const juce::String& device, float currentValue)
{
    setLastValue (currentValue);

    if (! learning.load() && numEntries.load() == 0)
        return false;

    const juce::ScopedTryLock stl (entriesLock);
    if (! stl.isLocked())
        return false; // the message thread is editing the map: this block is skipped

    for (const auto metadata : in)
    {
        if (metadata.numBytes < 1)
            continue;

        const auto status = (int) metadata.data[0];
        if (! isNoteStatus (status) && ! isControllerStatus (status))
            continue;

        const auto message = metadata.getMessage();
        const auto position = (double) metadata.samplePosition;

        if (learning.load() && learnOnAudioThread (metadata, device))
        {
            lastEventTime = position;
        }
        else if (matchUnlocked (message, device, false))
        {
            const auto v = getMidiMessageValue (message);
            lastValue = v;
            midiValueReceived (v, position);
            lastEventTime = position;
        }
        else if (matchUnlocked (message, device, true))
        {
            // a fine controller sets the position inside the coarse value's current 1/127 step
            const auto d = getMidiMessageValue (message);
            const auto base = juce::jmax (0.0f, lastValue.load());
            const auto coarse = std::floor (base * 127.0f + 1.0e-3f) / 127.0f;
            midiValueReceived (coarse + d / 127.0f, position);
            lastEventTime = position;
        }
    }

    return false;
}

bool MidiLearner::learnOnAudioThread (const juce::MidiMessageMetadata& metadata, const juce::String& device)
{
    if (learnt.waiting.load (std::memory_order_acquire))
        return false;

    learning = false;
    learnt.size = juce::jmin (metadata.numBytes, (int) sizeof (learnt.bytes));
    std::memcpy (learnt.bytes, metadata.data, (size_t) learnt.size);
    learnt.device = device; // shares the text: no allocation
    learnt.waiting.store (true, std::memory_order_release);
    learnt.requestUpdate();
    return true;
}

void MidiLearner::takeLearntMessage()
{
    if (! learnt.waiting.load (std::memory_order_acquire))
        return;

    const MidiMapEntry entry (juce::MidiMessage (learnt.bytes, learnt.size), learnt.device);
    learnt.device = {};
    learnt.waiting.store (false, std::memory_order_release);

    {
        const juce::ScopedLock sl (entriesLock);
        appendEntry (entry);
    }

    writeMapEntry (entry);
    sendChangeMessage();
    showMessage ("Mapped " + entry.device + entry.message.getDescription());
}

//==============================================================================
juce::PopupMenu MidiLearner::buildLearnMenu (bool forButton)
{
    juce::PopupMenu menu;
    menu.addItem (addTriggerItemId, "Add Midi Trigger");
    menu.addItem (clearShortcutsItemId, "Clear Shortcuts");

    const juce::ScopedLock sl (entriesLock);

    if (entries.isEmpty())
        return menu;

    menu.addSectionHeader ("Mapped:");

    for (int i = entries.size(); --i >= 0;)
    {
        const auto text = entries.getUnchecked (i)->message.getDescription();

        if (forButton)
            menu.addColouredItem (i + firstMappedItemId, text, juce::Colour (0xff008000), false);
        else
            menu.addItem (i + firstMappedItemId, text);
    }

    return menu;
}

juce::PopupMenu MidiLearner::createLearnMenu()
{
    return buildLearnMenu (false);
}

void MidiLearner::handleLearnMenuResult (int id)
{
    if (id == addTriggerItemId)
        startLearning();
    else if (id == clearShortcutsItemId)
        clearMidiMap();
}

bool MidiLearner::handleButtonLearnMenu (juce::Component* component)
{
    if (isLearning())
    {
        startLearning();
        return true;
    }

    if (! juce::ModifierKeys::getCurrentModifiers().isRightButtonDown())
        return false;

    auto options = juce::PopupMenu::Options();
    if (component != nullptr)
        options = options.withTargetComponent (component);

    buildLearnMenu (true).showMenuAsync (options, [weak = juce::WeakReference<MidiLearner> (this)] (int result) {
        if (auto* self = weak.get())
            self->handleLearnMenuResult (result);
    });
    return true;
}
