#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Painting routines shared by the chain views, the effect editors and the looper panels. Each reads its
// colours from the component by palette id (its own colour for the id, else its look-and-feel's) and
// draws relative to the component's own bounds.

// A rounded pill filled with the accent shade, the text in capitals centred on it.
void drawItalicLabel (juce::Graphics& g, const juce::Component& c, const juce::String& text, juce::Rectangle<float> area);

// The curve stretched over the component with an 8-pixel margin, on the list background. Nothing on a
// component under 20 pixels wide; a curve without width or height leaves only the background and frame.
void drawCurveGrid (juce::Graphics& g, const juce::Component& c, juce::Path curve);

// A dot at the proportional position (x, y), y counted from the bottom, clipped to a 1-pixel inset.
// Nothing on a component under 10 pixels wide or high.
void drawXYMarker (juce::Graphics& g, const juce::Component& c, float x, float y);

// The whole component as a rounded box with a left-to-right gradient whose hue drifts with the width.
void paintGradientBox (juce::Graphics& g, const juce::Component& c);
