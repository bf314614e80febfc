#include "ui/library/SearchCols.h"

SearchCols::SearchCols (InternalPlugin* pluginToBrowse) : plugin (pluginToBrowse) {}

SearchCols::~SearchCols() = default;

void SearchCols::resized() {}

void SearchCols::scrollBarMoved (juce::ScrollBar*, double) {}
