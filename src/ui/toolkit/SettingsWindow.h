#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class InternalPlugin;

// The titled panel that pop-ups show their content in: a 30-pixel title strip, a close button "X" and
// a "Desktop" button, the content below, the window sized around its content. It starts inside a
// Screen; a press in the title strip (or the "Desktop" button) tears it off into a desktop window of
// its own, which the title strip then drags. It goes when closed, when its content hides itself, with
// the Screen that holds it, or with the processor that owns it. Message thread.
class SettingsWindow : public ColorShiftingComponent, private juce::ComponentListener
{
public:
    SettingsWindow (const juce::String& title, std::unique_ptr<juce::Component> content);
    ~SettingsWindow() override;

    // Shows a new window around the content inside a new Screen. A window with an owner is deleted
    // when that processor is destroyed.
    static SettingsWindow& open (const juce::String& title,
                                 std::unique_ptr<juce::Component> content,
                                 InternalPlugin* owner = nullptr);

    // Tears the window off its parent onto the desktop; nothing when it has no parent or is already there.
    void moveToDesktop();

    // The torn-off windows, in the order they were torn off.
    static juce::Array<SettingsWindow*> getDesktopWindows();
    // Takes every torn-off window off the desktop, keeping it listed.
    static void removeAllFromDesktop();
    // Deletes every window of the processor: torn off, or inside a Screen.
    static void deleteWindowsOwnedBy (const InternalPlugin& owner);
    // True while some window has an owner; any thread.
    static bool anyWindowHasAnOwner() noexcept;
    // Deletes every window whose owner has been destroyed.
    static void deleteOrphanedWindows();
    // Deletes every torn-off window (the shutdown path).
    static void deleteAllDesktopWindows();

    void setOwner (InternalPlugin* newOwner);
    InternalPlugin* getOwner() const noexcept;
    // True once an owner was set and has since been destroyed.
    bool hasLostOwner() const noexcept { return hadOwner && owner == nullptr; }

    const juce::String& getWindowTitle() const noexcept { return title; }
    juce::Component* getContent() const noexcept { return content.get(); }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::DrawableButton& getDesktopButton() noexcept { return desktopButton; }

    // The rounded frame, the translucent title strip and the title.
    void paintTitledFrame (juce::Graphics& g, const juce::String& titleToDraw);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    static constexpr int titleHeight = 30;

private:
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    // Sized around the content, centred in the parent (or on the main display).
    void fitAroundContent();
    void deleteSoon();

    juce::String title;
    std::unique_ptr<juce::Component> content;
    juce::TextButton closeButton;
    juce::DrawableButton desktopButton { "Desktop", juce::DrawableButton::ImageOnButtonBackground };
    juce::ComponentDragger dragger;
    juce::WeakReference<InternalPlugin> owner;
    bool hadOwner = false;
    bool deletionPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
