#pragma once

#include <juce_data_structures/juce_data_structures.h>

class OwnershipRecords;

// Whether a user may use a preset (the processor's "meta" tree or an index entry): a clean free or
// "Core" preset, one whose "id" or asset "id" the account's ownership records hold, or the user's own
// production. "owned" flags inside the tree grant nothing on their own.
bool isPresetUsable (const juce::ValueTree& preset, int userId);
bool isPresetUsable (const juce::ValueTree& preset, int userId, const OwnershipRecords& records);

namespace StoreRights
{
// The request names the signed-in account: its account e-mail ("email", else "user_email") and its
// "user_id", whichever it carries, all match, and it carries at least one of them.
bool isForSignedInAccount (const juce::URL& request, const juce::String& accountEmail, int accountId);

// Removes every "password" property and child, at any depth.
void removePasswords (juce::ValueTree tree);
} // namespace StoreRights
