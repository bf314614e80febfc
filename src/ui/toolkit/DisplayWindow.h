#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

// A short-lived notice: the text in a window centred on the main display, which at its first tick
// comes onto the desktop, then shrinks towards its centre and fades out over two seconds and deletes
// itself. Made to stay inside, it fades over 2.5 seconds within the component it was added to (a form's
// own notice); without a parent at its first tick it goes onto the desktop all the same. Create it with
// new on the message thread and do not keep it: it owns itself. Clicks pass through it.
class DisplayWindow : public ColorShiftingComponent, private juce::Timer, public juce::DeletedAtShutdown
{
public:
    enum class Placement
    {
        onDesktop,
        insideParent
    };

    explicit DisplayWindow (const juce::String& text, Placement placement = Placement::onDesktop);
    ~DisplayWindow() override;

    const juce::String& getText() const noexcept { return text; }
    // Ticks counted since the window came onto the desktop.
    float getAge() const noexcept { return age; }
    juce::ComponentAnimator& getAnimator() noexcept { return *animator; }

    void paint (juce::Graphics&) override;

    static constexpr int timerIntervalMs = 50;
    Placement getPlacement() const noexcept { return placement; }

    static constexpr int fadeMs = 2000;
    static constexpr int insideFadeMs = 2500;
    static constexpr int desktopStyle = juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses;

private:
    void timerCallback() override;

    float age = 0.0f;
    juce::String text;
    Placement placement;
    std::unique_ptr<juce::ComponentAnimator> animator;
    bool fading = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayWindow)
};
