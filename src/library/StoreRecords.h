#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

class LibraryManager;

// The reading rules of store and library records (packs, presets, clips, users), and the search results
// tree "Results"/"packs"/"pack"/"presets" that the browser fills. No record has a fixed schema: every
// reader takes a missing key as its default. Values are read with juce::var's conversions, whatever type
// they hold: "12abc" reads 12 as an integer, "YES" true as a boolean.
struct StoreRecords
{
    static int readInt (const juce::ValueTree& record, const juce::Identifier& key, int defaultValue = 0);
    static double readDouble (const juce::ValueTree& record, const juce::Identifier& key, double defaultValue = 0.0);
    static bool readBool (const juce::ValueTree& record, const juce::Identifier& key, bool defaultValue = false);
    static juce::String readText (const juce::ValueTree& record, const juce::Identifier& key,
                                  const juce::String& defaultValue = {});

    // "id", -1 when missing: -1 marks a record that is not from the store.
    static int getId (const juce::ValueTree& record) { return readInt (record, "id", -1); }
    static bool isOwned (const juce::ValueTree& record) { return readBool (record, "owned"); }

    // The pack node of that name under the results tree's "packs" (made on first use). A new node is
    // appended with only its "name" and handed to fill; an existing one is returned untouched.
    static juce::ValueTree addPackNode (juce::ValueTree results, const juce::String& packName,
                                        const std::function<void (juce::ValueTree)>& fill);

    // The first pack node, "All" with "id" -1, made when missing; it holds every entry and is never filled.
    static juce::ValueTree getAllPackNode (juce::ValueTree results);
    static bool isAllPackNode (const juce::ValueTree& pack);

    // The product whose stored packs a search kind looks in: "Sample Player" for audio clips and packs
    // (kinds 0 and 1), else the processor's name.
    static juce::String productForSearch (int searchType, const juce::String& processorName);

    // Replaces the node's properties by those of the library's stored pack of the node's "name" (default
    // "User"). A pack the library lacks leaves the node as it is; the library then asks the service for it.
    static void fillPackFromLibrary (LibraryManager& library, juce::ValueTree pack, int searchType,
                                     const juce::String& processorName);
};
