#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <set>

// What the web service confirmed each account owns: per account id, the preset ids and clip ids. Only the
// processors' web-reply handling writes it, so "owned" read from a preset file, a host session or a file
// name never grants anything. Any thread.
class OwnershipRecords
{
public:
    OwnershipRecords() = default;

    // The records the media library keeps for this process.
    static OwnershipRecords& getShared();

    void recordPreset (int accountId, int presetId);
    void recordClip (int accountId, int clipId);
    bool ownsPreset (int accountId, int presetId) const;
    bool ownsClip (int accountId, int clipId) const;

    void clear();

    // As a tree for the library's files: "Ownership" / "account" {"id"} / "preset" or "clip" {"id"}.
    juce::ValueTree toTree() const;
    // Replaces the records with those of the tree; children that are no record are skipped.
    void fromTree (const juce::ValueTree& tree);

private:
    struct Account
    {
        std::set<int> presets, clips;
    };

    // Ids below 0 mean "none" in every store record and are never owned.
    static bool isRecordable (int accountId, int id) noexcept { return accountId != -1 && id >= 0; }

    mutable juce::CriticalSection lock;
    std::map<int, Account> accounts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OwnershipRecords)
};
