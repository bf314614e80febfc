/*
 * Decides what an account may use and cleans trees of passwords. Preset checks go from the
 * cheapest grant to the last, free or "Core", owned, then self-produced, and the first that holds
 * wins; the request check works the other way, as the first mismatch refuses.
 */
#include "framework/StoreRights.h"
#include "framework/OwnershipRecords.h"

bool isPresetUsable (const juce::ValueTree& preset, int userId)
{
    return isPresetUsable (preset, userId, OwnershipRecords::getShared());
}

bool isPresetUsable (const juce::ValueTree& preset, int userId, const OwnershipRecords& records)
{
    if (! preset.isValid())
        return false;

    // Missing fields count against the preset: no "dirty" means dirty and no "price" means 1, so
    // an incomplete entry is not taken for a free one.
    if (! (bool) preset.getProperty ("dirty", true)
        && ((int) preset.getProperty ("price", 1) == 0 || preset.getProperty ("pack").toString() == "Core"))
        return true;

    if (preset.hasProperty ("id") && records.ownsPreset (userId, preset.getProperty ("id")))
        return true;

    const auto asset = preset.getChildWithName ("asset");

    if (asset.hasProperty ("id") && records.ownsClip (userId, asset.getProperty ("id")))
        return true;

    // Without a producer this compares -11, which differs from the -1 of a signed-out user, so two
    // unknowns do not match.
    return (int) asset.getProperty ("producer_id", -11) == userId;
}

namespace StoreRights
{
bool isForSignedInAccount (const juce::URL& request, const juce::String& accountEmail, int accountId)
{
    if (accountId == -1)
        return false;

    const auto& names = request.getParameterNames();
    const auto& values = request.getParameterValues();
    bool named = false;

    // Every account field the request carries must name the signed-in account; purchases carry only
    // "user_id".
    for (const auto* key : { "email", "user_email" })
        if (const auto i = names.indexOf (key); i >= 0)
        {
            // An empty account e-mail refuses instead of matching an empty field.
            if (accountEmail.trim().isEmpty() || ! values[i].trim().equalsIgnoreCase (accountEmail.trim()))
                return false;
            named = true;
            break;
        }

    if (const auto i = names.indexOf ("user_id"); i >= 0)
    {
        const auto text = values[i].trim();
        // The character test comes first because number parsing stops at the first non-digit, so
        // "12abc" would pass as 12.
        if (text.isEmpty() || ! text.containsOnly ("-0123456789") || text.getLargeIntValue() != accountId)
            return false;
        named = true;
    }

    return named;
}

void removePasswords (juce::ValueTree tree)
{
    if (! tree.isValid())
        return;

    // Runs backwards so that a removal does not shift the entries still to be visited.
    for (int i = tree.getNumProperties(); --i >= 0;)
        if (tree.getPropertyName (i).toString().equalsIgnoreCase ("password"))
            tree.removeProperty (tree.getPropertyName (i), nullptr);

    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        if (child.getType().toString().equalsIgnoreCase ("password"))
            tree.removeChild (i, nullptr);
        else
            removePasswords (child);
    }
}
} // namespace StoreRights
