#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The drawing helpers that give the program's panels, frames and buttons their common look. They hold
// no state: each reads the component's own colours (its setting, else its look-and-feel's, never its
// parents'), size, position, hover and focus, and draws into the graphics context.

// A button body: a radial-gradient fill and outline, rounded unless the component's "square" property
// is true; drawn as on while toggled or while the component has an "alwaysOn" property. Nothing on a
// component under 10 pixels wide or high.
void paintButtonBody (juce::Graphics& g, const juce::Component& c, bool highlighted, bool down, bool toggled);

// The up and down arrows of a combo box, in the square at its right end.
void drawComboBoxArrows (juce::Graphics& g, const juce::Component& c);

// A thin gradient frame that lights up while the mouse is over the component or one of its children,
// and more while either has the keyboard focus.
void paintRoundedPanel (juce::Graphics& g, const juce::Component& c);

// A soft highlight bracket along the top-left corner.
void paintGraphBackground (juce::Graphics& g, const juce::Component& c);

// A filled rounded rectangle with a bevelled double outline.
void drawRoundedFrame (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);

// A rounded panel with a left-to-right gradient and outline.
void paintShadedPanel (juce::Graphics& g, const juce::Component& c);

// The bevelled rim of an editor panel, lit from above the centre of its monitor. A transparent black
// colour (the default) means the component's panel colour.
void paintPanelBackground (juce::Graphics& g, const juce::Component& c, juce::Colour colour = juce::Colour());

// A rounded panel: a diagonal fill from the blend colour to its hue turned by (width + height) / 15000,
// and an outline from the outline colour to the same turn of it; the start colours are lighter while
// the mouse is over the component or one of its children, and lighter still on a desktop window.
void drawHighlightedPanelBackground (juce::Graphics& g, const juce::Component& c);
