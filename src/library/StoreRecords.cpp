/*
 * Reads typed values from store records and keeps the "packs" list of a search result. Packs are
 * entered by name, with a special "All" pack at the front, and fillPackFromLibrary completes them
 * from the library's stored records.
 */
#include "library/StoreRecords.h"

#include "library/LibraryManager.h"

// The default stands in only for a missing property; text that is not a number reads as 0.
int StoreRecords::readInt (const juce::ValueTree& record, const juce::Identifier& key, int defaultValue)
{
    return record.hasProperty (key) ? (int) record.getProperty (key) : defaultValue;
}

double StoreRecords::readDouble (const juce::ValueTree& record, const juce::Identifier& key, double defaultValue)
{
    return record.hasProperty (key) ? (double) record.getProperty (key) : defaultValue;
}

bool StoreRecords::readBool (const juce::ValueTree& record, const juce::Identifier& key, bool defaultValue)
{
    return record.hasProperty (key) ? (bool) record.getProperty (key) : defaultValue;
}

juce::String StoreRecords::readText (const juce::ValueTree& record, const juce::Identifier& key, const juce::String& defaultValue)
{
    return record.hasProperty (key) ? record.getProperty (key).toString() : defaultValue;
}

// Returns the pack already listed under that name, if there is one; fill runs for a new pack only.
juce::ValueTree StoreRecords::addPackNode (juce::ValueTree results, const juce::String& packName,
                                           const std::function<void (juce::ValueTree)>& fill)
{
    if (! results.isValid())
        return {};

    auto packs = results.getOrCreateChildWithName ("packs", nullptr);

    for (auto child : packs)
        if (child.getProperty ("name").toString() == packName)
            return child;

    juce::ValueTree node ("pack");
    node.setProperty ("name", packName, nullptr);
    packs.appendChild (node, nullptr);

    // The node is already in the list, so whatever fill sets shows up in the results.
    if (fill)
        fill (node);

    return node;
}

juce::ValueTree StoreRecords::getAllPackNode (juce::ValueTree results)
{
    if (! results.isValid())
        return {};

    auto packs = results.getOrCreateChildWithName ("packs", nullptr);
    for (auto child : packs)
        if (isAllPackNode (child))
            return child;

    juce::ValueTree all ("pack");
    all.setProperty ("name", "All", nullptr);
    all.setProperty ("id", -1, nullptr);
    // Index 0 keeps "All" ahead of the packs already listed.
    packs.addChild (all, 0, nullptr);
    return all;
}

bool StoreRecords::isAllPackNode (const juce::ValueTree& pack)
{
    // Name and id must both fit, so a real pack called "All" with another id is treated like any
    // other.
    return pack.hasType ("pack") && pack.getProperty ("name").toString() == "All" && getId (pack) == -1;
}

juce::String StoreRecords::productForSearch (int searchType, const juce::String& processorName)
{
    // Types 0 and 1 share the product under which clip packs are stored; other types use the
    // processor's own name.
    return searchType == 0 || searchType == 1 ? juce::String ("Sample Player") : processorName;
}

void StoreRecords::fillPackFromLibrary (LibraryManager& library, juce::ValueTree pack, int searchType,
                                        const juce::String& processorName)
{
    if (! pack.isValid() || isAllPackNode (pack))
        return;

    const auto name = readText (pack, "name", "User");
    // If the pack is not stored, this call sends a request and the node stays as it is; a call
    // after the reply has been stored fills it.
    const auto stored = library.getPackByName (productForSearch (searchType, processorName), name);

    // copyPropertiesFrom also removes properties the source lacks, so a record without any would
    // wipe the node.
    if (stored.isValid() && stored.getNumProperties() > 0 && stored != pack)
        pack.copyPropertiesFrom (stored, nullptr);
}
