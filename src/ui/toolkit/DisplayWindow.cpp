/*
 * Runs a notice from construction to its own deletion on one 50 ms timer. The first tick picks
 * where the window lives and starts the animation; later ticks raise the age that paint turns into
 * colour and wait for the animator to finish.
 */
#include "ui/toolkit/DisplayWindow.h"

#include "platform/DisplayGuard.h"
#include "ui/toolkit/StyleSheet.h"

DisplayWindow::DisplayWindow (const juce::String& t, Placement where) : text (t), placement (where)
{
    setInterceptsMouseClicks (false, false);
    animator = std::make_unique<juce::ComponentAnimator>();
    toFront (false);
    setAlwaysOnTop (true);

    // Ten characters give a window of 230 by 60 pixels.
    const auto w = 15 * text.length() + 80, h = 60;
    const auto area = DisplayGuard::mainUserArea();
    setBounds (area.getCentreX() - w / 2, area.getCentreY() - h / 2, w, h);
    setVisible (true);
    startTimer (timerIntervalMs);
}

DisplayWindow::~DisplayWindow()
{
    stopTimer();

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    animator.reset();
}

void DisplayWindow::timerCallback()
{
    if (! fading)
    {
        fading = true;

        const auto b = getBounds();
        const auto halfW = b.getWidth() / 2, halfH = b.getHeight() / 2;
        // Half the size about nearly the same centre: a 230 by 60 window at (100, 100) ends as 115
        // by 30 at (157, 115).
        const juce::Rectangle<int> target { b.getX() + halfW / 2, b.getY() + halfH / 2, halfW, halfH };

        if (placement == Placement::insideParent && getParentComponent() != nullptr)
        {
            // The fifth argument, true, makes JUCE animate a snapshot in place of the component;
            // the desktop branch passes false and animates the window itself.
            animator->animateComponent (this, target, 0.0f, insideFadeMs, true, 0.0, 1.0);
            return;
        }

        // When no display is reported the window gets no desktop peer, but the animation still
        // starts, so the later ticks still reach the delete.
        if (DisplayGuard::hasDisplay())
            addToDesktop (desktopStyle);

        animator->animateComponent (this, target, 0.0f, fadeMs, false, 0.1, 1.0);
        return;
    }

    age += 1.0f;

    // The animation's end is the only signal for deletion here. The delete must stay the last
    // statement, as no member may be touched after it.
    if (! animator->isAnimating (this))
        delete this;
}

void DisplayWindow::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto w = getWidth(), h = getHeight();
    // Falls by 1/15 per tick and drives both darkening and hue: at age 3 it is 0.8, which turns
    // the hue by 0.16.
    const auto a = 1.0f - age / 15.0f;
    const auto shift = 0.2f * a;

    const auto panel = findColour (StyleSheet::panelColourId).withRotatedHue (shift);
    g.setGradientFill (juce::ColourGradient (panel.withMultipliedBrightness (0.8f * a),
                                             (float) (w / 3),
                                             (float) (h / 3),
                                             panel.withMultipliedBrightness (0.5f * a),
                                             (float) w,
                                             (float) h,
                                             true));
    g.fillAll();

    const auto outline = findColour (StyleSheet::outlineColourId).withRotatedHue (shift);
    g.setGradientFill (juce::ColourGradient (outline, (float) (w / 3), (float) (h / 3), outline.withMultipliedBrightness (1.6f), (float) w, (float) h, true));
    g.drawRect (0, 0, w, h, 1);

    g.setColour (findColour (StyleSheet::textColourId).withRotatedHue (shift));
    g.setFont (juce::Font ((float) h * 0.5f, juce::Font::bold));
    g.drawFittedText (text, getLocalBounds(), juce::Justification::centred, 1, 0.1f);
}
