#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Where editors keep their window sizes and the program's look: the user-data tree of the program's
// shared data, which the application reaches and the screens do not. The application installs the
// hooks at start; without them (a bare frame) an editor opens at its natural size and stores nothing.
// Message thread.
struct EditorUserData
{
    // The product child of the user-data tree; invalid when there is no valid user-data tree.
    std::function<juce::ValueTree()> getProductTree;
    // Writes "width" and "height" of the bounds into the child named after the window.
    std::function<void (const juce::String& windowName, juce::Rectangle<int> bounds)> saveWindowSize;
    // The stored "width" and "height" of that window at (0, 0); zero sizes when none is stored.
    std::function<juce::Rectangle<int> (const juce::String& windowName)> getSavedWindowSize;

    static void install (EditorUserData hooks);
    static const EditorUserData& get();

    juce::ValueTree productTree() const { return getProductTree ? getProductTree() : juce::ValueTree(); }
    void storeWindowSize (const juce::String& name, juce::Rectangle<int> bounds) const
    {
        if (saveWindowSize)
            saveWindowSize (name, bounds);
    }
    juce::Rectangle<int> savedWindowSize (const juce::String& name) const
    {
        return getSavedWindowSize ? getSavedWindowSize (name) : juce::Rectangle<int>();
    }
};
