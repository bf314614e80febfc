#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What a library record carries when a table cell or a result row is dragged off.

// The record's file or link: its "path", else "download_link", else "preview_link" (empty without any).
juce::String libraryRowDragDescription (const juce::ValueTree& record);

// The drag picture: the record's "title" (else "name") in a 200 x 20 frame, in the colours the painting
// component finds.
juce::Image libraryRowDragImage (const juce::Component& painter, const juce::ValueTree& record);
