/*
 * Builds the artist-grouped menus of samples and tracks and finds entries, packs and presets in
 * the library's trees. Two numbers identify an entry: "id" is the store's, used by getClip, while
 * "UID" is the library's own, used by the menus and getEntryByUid. Several look-ups also write:
 * getClip adds a missing clip, and the product look-ups create the product's node. The pack
 * look-ups answer from what is stored; on a miss they send a request and return an invalid tree,
 * so the caller has to ask again once the reply has been stored.
 */
#include "library/LibraryManager.h"

#include "framework/Ranges.h"
#include "framework/ThemeIds.h"
#include "framework/ViewLink.h"
#include "library/ValueTreeSorter.h"

namespace
{
const juce::Identifier uidId ("UID"), idId ("id"), nameId ("name"), artistId ("artist"), titleId ("title"),
    ownedId ("owned");

// Added to an entry's UID to form its menu item ID: UID 7 becomes item 100007. getEntryByUid
// expects the number without this base.
constexpr int menuIdBase = 100000;
// The style sheet's icons of the artist sub-menus.
constexpr int samplesArtistIcon = ThemeIds::playInactiveIcon, tracksArtistIcon = 38;

const juce::String clipPacksProduct ("Sample Player");

std::unique_ptr<juce::Drawable> iconFor (int iconId)
{
    // Without an installed view link the sub-menus simply have no icon.
    auto* views = ViewLink::get();
    return views != nullptr ? views->createIcon (iconId) : nullptr;
}

// The base colour with its hue turned by a thousandth of a turn per position.
juce::Colour colourAt (juce::Colour base, int position)
{
    // Position 250 gives a quarter turn; position 1000 is a full turn, which fmod brings back to
    // 0, so the base colour is returned as it is.
    const auto turn = std::fmod ((float) position / 1000.0f, 1.0f);
    if (turn == 0.0f)
        return base;
    // The sum can pass 1, so it is wrapped again: hue 0.9 turned by 0.25 becomes 0.15.
    return juce::Colour::fromHSV (std::fmod (base.getHue() + turn, 1.0f), base.getSaturation(), base.getBrightness(),
                                  base.getFloatAlpha());
}

// Depth first, the node itself before its children.
juce::ValueTree findInTree (const juce::ValueTree& node, const juce::Identifier& key, const juce::var& value)
{
    // A node without the key is passed over instead of having a void value compared.
    if (node.hasProperty (key) && node.getProperty (key) == value)
        return node;

    for (const auto& child : node)
        if (auto found = findInTree (child, key, value); found.isValid())
            return found;

    return {};
}
} // namespace

//==============================================================================
juce::PopupMenu LibraryManager::getSamplesMenu()
{
    return makeEntryMenu (samples, juce::Colours::lightblue, samplesArtistIcon);
}

juce::PopupMenu LibraryManager::getTracksMenu()
{
    return makeEntryMenu (tracks, juce::Colours::lightseagreen, tracksArtistIcon);
}

// Sorting acts on the library's own list, because a ValueTree argument shares its data with the
// caller's. The loop then closes a sub-menu whenever the artist text changes.
juce::PopupMenu LibraryManager::makeEntryMenu (juce::ValueTree entries, juce::Colour baseColour, int iconId)
{
    ValueTreeSorter byArtist ("artist", true);
    entries.sort (byArtist, nullptr, false);

    juce::PopupMenu result, artistMenu;
    juce::String lastArtist;

    // Uses lastArtist as the title, so it has to run before lastArtist moves on to the next
    // artist. Result ID 0 keeps the sub-menu's title from being a choice of its own.
    auto addArtistMenu = [&] {
        result.addSubMenu (lastArtist, artistMenu, true, iconFor (iconId), false, 0);
        artistMenu = {};
    };

    for (int i = 0; i < entries.getNumChildren(); ++i)
    {
        auto entry = entries.getChild (i);
        const auto artist = entry.getProperty (artistId).toString();

        // grouped by exact text: the sort ignores case, the groups do not
        if (artist != lastArtist && artistMenu.getNumItems() > 0)
            addArtistMenu();
        lastArtist = artist;

        // An entry without a positive number gets one here and keeps it, so the chosen item can be
        // traced back to the entry.
        int number = entry.getProperty (uidId, 0);
        if (number <= 0)
        {
            number = uidCounter++;
            entry.setProperty (uidId, number, nullptr);
        }

        juce::PopupMenu::Item item (entry.getProperty (titleId).toString());
        item.itemID = number + menuIdBase;
        // Coloured by the position in the whole list, so the hue runs on from one artist's
        // sub-menu to the next.
        item.colour = colourAt (baseColour, i);
        artistMenu.addItem (std::move (item));
    }

    // The last artist has no successor to close its group: for A, A, B the loop adds A, and this
    // adds B.
    if (entries.getNumChildren() > 0)
        addArtistMenu();

    return result;
}

//==============================================================================
juce::ValueTree LibraryManager::findEntryByPath (const juce::String& path) const
{
    // An empty text would otherwise match an entry whose path is stored empty.
    if (path.isEmpty())
        return {};

    // The whole library is searched for "path" before "audioFile" is tried, so a match on "path"
    // wins wherever it sits.
    for (const auto* key : { "path", "audioFile" })
        if (auto found = findInTree (library, key, path); found.isValid())
            return found;

    return {};
}

juce::ValueTree LibraryManager::getProductPresets (const juce::String& processorName)
{
    const juce::ScopedLock sl (libraryLock);
    return getProductPresetsUnlocked (processorName);
}

// Takes no lock itself; getProductPresets holds libraryLock around it, so the search and the
// append count as one step.
juce::ValueTree LibraryManager::getProductPresetsUnlocked (const juce::String& productName)
{
    const auto type = makeIdentifierText (productName);
    if (type.isEmpty())
        return {};

    auto child = presets.getChildWithName (type);
    if (! child.isValid())
    {
        child = juce::ValueTree (type);
        presets.appendChild (child, nullptr);
    }
    return child;
}

juce::ValueTree LibraryManager::getProductPacks (const juce::String& productName)
{
    const auto type = makeIdentifierText (productName);
    if (type.isEmpty())
        return {};

    // Asking for a product not seen before leaves an empty node for it in packs.
    return packs.getOrCreateChildWithName (type, nullptr);
}

//==============================================================================
juce::ValueTree LibraryManager::getClip (int clipId)
{
    // store numbers only: a menu's entry number ("UID") may equal a store number by chance
    for (const auto& tree : { samples, tracks })
        if (auto found = tree.getChildWithProperty (idId, clipId); found.isValid())
            return found;

    // The new entry holds only its number. It is in the list before the request goes out, so the
    // next call finds it and does not ask again.
    juce::ValueTree entry ("clip");
    entry.setProperty (idId, clipId, nullptr);
    samples.appendChild (entry, nullptr);
    adaptor.requestAudioInfo (clipId, false, false);
    return entry;
}

// Only reads, unlike getClip; a sample is found before a track with the same number.
juce::ValueTree LibraryManager::getEntryByUid (int uid) const
{
    for (const auto& tree : { samples, tracks })
        if (auto found = tree.getChildWithProperty (uidId, uid); found.isValid())
            return found;

    return {};
}

bool LibraryManager::isClipOwned (int clipId)
{
    // Called for its side effect: a clip not yet in the library gets an entry and its details are
    // requested.
    getClip (clipId);
    const int account = API_Adaptor::getAccountTree().getProperty ("id", -1);
    // The ownership records decide, not the entry's "owned" property. The account number is -1
    // when the account tree has none.
    return getOwnershipRecords().ownsClip (account, clipId);
}

void LibraryManager::markClipOwned (int clipId)
{
    // The mark follows the records, so a purchase has to be recorded before this is called.
    if (isClipOwned (clipId))
        getClip (clipId).setProperty (ownedId, 1, nullptr);
}

//==============================================================================
juce::ValueTree LibraryManager::getPackByName (const juce::String& productName, const juce::String& packName)
{
    if (auto found = getProductPacks (productName).getChildWithProperty (nameId, packName); found.isValid())
        return found;

    if (productName == clipPacksProduct)
        adaptor.requestPackInfoByName (packName);
    else
        adaptor.requestPackByName (productName, packName);

    return {};
}

juce::ValueTree LibraryManager::getPackById (const juce::String& productName, int packId)
{
    if (auto found = getProductPacks (productName).getChildWithProperty (idId, packId); found.isValid())
        return found;

    if (productName == clipPacksProduct)
        adaptor.requestPackInfo (packId);
    else
        adaptor.requestPack (packId);

    return {};
}

void LibraryManager::downloadUrl (const juce::URL& url)
{
    // the web client downloads only from the addresses its one address rule allows
    if (juce::URL::isProbablyAWebsiteURL (url.toString (true)))
        adaptor.downloadToLibrary (url);
}
