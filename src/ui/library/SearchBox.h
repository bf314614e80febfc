#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The one-line search field: a label edited in place on a single click. While it holds no real text it
// shows a magnifier and the hint "Search"; otherwise the text and an "X" at its right end that clears it.
// An emptied box falls back to its default text, with a notification. Listeners are the label's own
// (juce::Label::Listener through addListener); they hear every change made with a notification.
// Message thread.
class SearchBox : public juce::Label
{
public:
    SearchBox (const juce::String& nameOfBox, const juce::String& defaultTextToUse);
    ~SearchBox() override;

    const juce::String& getDefaultText() const noexcept { return defaultText; }

    // True when the text is drawn as the magnifier hint: it contains "Search" (any blank-only text too).
    static bool showsHint (const juce::String& text);
    // True when a press at x on a box of that size lands on the "X": the rightmost square.
    static bool isOnClearSquare (int x, int width, int height) noexcept { return x > width - height; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

protected:
    void textWasChanged() override;
    void editorShown (juce::TextEditor*) override;

private:
    juce::String defaultText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBox)
};
