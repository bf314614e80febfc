#include "ui/library/SearchLayout.h"

#include "framework/InternalPlugin.h"
#include "library/LibraryManager.h"
#include "library/StoreRecords.h"
#include "ui/ScreenContext.h"
#include "ui/toolkit/StyleSheet.h"

SearchLayout::SearchLayout (InternalPlugin* processorToBrowse) : processor (processorToBrowse), context (ScreenContext::get())
{
    setName (processor != nullptr ? processor->getName() + " Search" : juce::String ("Search"));
    addAndMakeVisible (resultsTable);
}

SearchLayout::~SearchLayout() = default;

void SearchLayout::paint (juce::Graphics& g) { g.fillAll (findColour (StyleSheet::baseColourId)); }

void SearchLayout::resized() { resultsTable.setBounds (getLocalBounds().reduced (4)); }

void SearchLayout::fillPackFromLibrary (juce::ValueTree pack)
{
    if (auto* library = context->getLibraryManager())
        StoreRecords::fillPackFromLibrary (*library, pack, library->getClient().currentQuery.searchType,
                                           processor != nullptr ? processor->getName() : juce::String());
}
