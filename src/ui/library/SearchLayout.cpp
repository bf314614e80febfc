#include "ui/library/SearchLayout.h"

#include "framework/InternalPlugin.h"
#include "ui/toolkit/StyleSheet.h"

SearchLayout::SearchLayout (InternalPlugin* processorToBrowse) : processor (processorToBrowse)
{
    setName (processor != nullptr ? processor->getName() + " Search" : juce::String ("Search"));
    addAndMakeVisible (resultsTable);
}

SearchLayout::~SearchLayout() = default;

void SearchLayout::paint (juce::Graphics& g) { g.fillAll (findColour (StyleSheet::baseColourId)); }

void SearchLayout::resized() { resultsTable.setBounds (getLocalBounds().reduced (4)); }
