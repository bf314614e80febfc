#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The section heading of the compressor's editor: a radial wash from the panel colour, the title in
// small italics and a half-transparent rule along the bottom edge. Colours are the component's palette
// colours (its own, its parents', else the look-and-feel's).
void drawSectionTitle (juce::Graphics& g, juce::Component& component, const juce::String& text, float x, float y, float w, float h);
