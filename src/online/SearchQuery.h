#pragma once

#include <juce_core/juce_core.h>

// The filters of a store search, copied and assigned as a whole. A new record asks for the first page
// of audio clips in every pack.
struct SearchQuery
{
    juce::String searchText;
    juce::String productName; // the processor whose presets or preset packs are searched
    juce::String artistName;  // used while artistId is -1
    int artistId = -1;        // -1: no artist filter by id
    juce::String genre;
    int packId = -1; // -1: all packs
    float bpmLow = 0.0f, bpmHigh = 0.0f;
    juce::String contentType;
    bool ownedOnly = false; // presets: only those the account owns
    int page = 1;           // counted from 1
    int pageCount = 1;      // as the last reply reported
    int searchType = 0;     // 0 audio clips, 1 packs, 2 presets, 3 preset packs
};
