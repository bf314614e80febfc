/*
 * Keeps a set of preset ids and a set of clip ids for each account behind one lock, and converts
 * them to and from a ValueTree. Recording and asking both pass isRecordable before they lock, so
 * an id that cannot be stored cannot be found either. Recording an id twice changes nothing,
 * because the sets hold each id once.
 */
#include "framework/OwnershipRecords.h"

OwnershipRecords& OwnershipRecords::getShared()
{
    static OwnershipRecords records;
    return records;
}

void OwnershipRecords::recordPreset (int accountId, int presetId)
{
    if (! isRecordable (accountId, presetId))
        return;
    const juce::ScopedLock sl (lock);
    accounts[accountId].presets.insert (presetId);
}

void OwnershipRecords::recordClip (int accountId, int clipId)
{
    if (! isRecordable (accountId, clipId))
        return;
    const juce::ScopedLock sl (lock);
    accounts[accountId].clips.insert (clipId);
}

bool OwnershipRecords::ownsPreset (int accountId, int presetId) const
{
    if (! isRecordable (accountId, presetId))
        return false;
    const juce::ScopedLock sl (lock);
    // find leaves the map alone, where operator[] would add an empty account for each id asked
    // about.
    const auto it = accounts.find (accountId);
    return it != accounts.end() && it->second.presets.count (presetId) > 0;
}

bool OwnershipRecords::ownsClip (int accountId, int clipId) const
{
    if (! isRecordable (accountId, clipId))
        return false;
    const juce::ScopedLock sl (lock);
    const auto it = accounts.find (accountId);
    return it != accounts.end() && it->second.clips.count (clipId) > 0;
}

void OwnershipRecords::clear()
{
    const juce::ScopedLock sl (lock);
    accounts.clear();
}

juce::ValueTree OwnershipRecords::toTree() const
{
    juce::ValueTree tree ("Ownership");
    // Held for the whole walk, so the tree shows the records at one moment.
    const juce::ScopedLock sl (lock);

    for (const auto& [id, account] : accounts)
    {
        juce::ValueTree a ("account");
        a.setProperty ("id", id, nullptr);

        for (auto p : account.presets)
            a.appendChild (juce::ValueTree ("preset").setProperty ("id", p, nullptr), nullptr);
        for (auto c : account.clips)
            a.appendChild (juce::ValueTree ("clip").setProperty ("id", c, nullptr), nullptr);

        tree.appendChild (a, nullptr);
    }

    return tree;
}

void OwnershipRecords::fromTree (const juce::ValueTree& tree)
{
    // The tree is read into a local map first, so other threads wait only for the final move.
    std::map<int, Account> read;

    for (const auto& a : tree)
    {
        if (! a.hasType ("account") || ! a.hasProperty ("id"))
            continue;

        const int accountId = a.getProperty ("id");

        for (const auto& r : a)
        {
            const int id = r.getProperty ("id", -1);
            if (! r.hasProperty ("id") || ! isRecordable (accountId, id))
                continue;
            // The account entry appears with its first accepted child, and two "account" nodes
            // with the same id merge into one.
            if (r.hasType ("preset"))
                read[accountId].presets.insert (id);
            else if (r.hasType ("clip"))
                read[accountId].clips.insert (id);
        }
    }

    const juce::ScopedLock sl (lock);
    accounts = std::move (read);
}
