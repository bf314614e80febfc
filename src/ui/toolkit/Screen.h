#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A full-screen overlay: a temporary desktop window over the main display's work area, dimmed black,
// showing one content component centred on it. It owns the content and deletes itself (and the
// content) once the content is hidden or shown again, deletes itself without the content when the
// content is taken out of it, and goes when the content is deleted. Create it with new and do not
// keep it. Message thread.
class Screen : public juce::Component, private juce::ComponentListener, public juce::DeletedAtShutdown
{
public:
    // Takes ownership of the content; with none the Screen stays an empty component that is never shown.
    explicit Screen (juce::Component* contentToShow);
    ~Screen() override;

    juce::Component* getContent() const noexcept { return content; }

    // The Screens on the desktop now, oldest first.
    static juce::Array<Screen*> getOpenScreens();

    void paint (juce::Graphics&) override;
    void resized() override;
    void childrenChanged() override;

private:
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    void centreContent();
    void forgetContent();
    // Hides now and deletes on the message loop, so no caller is deleted under its own feet.
    void deleteSoon();

    juce::Component* content = nullptr;
    bool deletionPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Screen)
};
