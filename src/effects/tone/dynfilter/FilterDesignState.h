#pragma once

#include "dsp/filters/Filter.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// A filter design as saved state: a "filterDesign" tree with "family" and "kind" (the kit's class names,
// "Butterworth" and "HighShelf"), "maxOrder", "channels", "transition" (0 for a plain design, else the
// samples a change glides over) and one property "p" + id per design parameter, holding its native value.
namespace FilterDesignState
{
extern const juce::Identifier treeType;

juce::ValueTree save (const Dsp::Filter& design);

// The design the tree describes, built by the kit's factory, its parameters set from the tree (limited to
// their ranges; a missing or non-numeric value keeps the default). Null for a tree that names a family
// or kind the kit does not make.
std::unique_ptr<Dsp::Filter> restore (const juce::ValueTree& tree);
} // namespace FilterDesignState
