#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>

// Sixteen step chances (one per sixteenth note of a bar) that decide whether a step fires, with
// the step that fired last. The audio thread draws and fires; the view sets chances and reads
// the last fired step, each a single value written whole, so no lock is needed.
class ChanceSequence
{
public:
    static constexpr int numSteps = 16;

    ChanceSequence();

    // Fires when the step's chance is greater than a fresh random draw; steps outside 0..15 have
    // chance 0 (a number is drawn all the same). A fired step becomes the last fired step.
    bool shouldTrigger (int step) noexcept;

    // Sets a step's chance, limited to 0..1; steps outside 0..15 are ignored.
    void setChance (int step, float chance) noexcept;
    float getChance (int step) const noexcept;
    int getNumSteps() const noexcept { return numSteps; }

    // -1 for none. The owner sets it back to -1 when its event has ended.
    int getLastFiredStep() const noexcept { return lastFiredStep.load(); }
    void setLastFiredStep (int step) noexcept { lastFiredStep.store (step); }

    // Writes "prob0".."prob15" onto the tree.
    void saveState (juce::ValueTree tree) const;
    // Reads "prob0".."prob15" back; a missing or unreadable value reads as 0.
    void restoreState (const juce::ValueTree& tree) noexcept;

    juce::Colour barColour { 0xff4a90d9 }, firedColour { 0xffffa500 };

private:
    std::array<std::atomic<float>, numSteps> chances;
    juce::Random random;
    std::atomic<int> lastFiredStep { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChanceSequence)
};
