/*
 * Covers the frame with a notice while its processor downloads or loads. The timer decides whether
 * the overlay is visible and advances the dots; paint asks the processor again and picks the text
 * by the same priority as getNoticeText: download, upload, load. The processor is held by weak
 * reference, so every use tests for null first.
 */
#include "ui/editor/NotificationScreen.h"

#include "framework/InternalPlugin.h"
#include "platform/DisplayGuard.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

NotificationScreen::NotificationScreen (InternalPlugin& processorToWatch) : processor (&processorToWatch)
{
    startTimer (100);
    toFront (false);
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (false, false);
    // This size doesn't last: the change calls resized, and fitToParent replaces it at once.
    setSize (10, 10);
}

NotificationScreen::~NotificationScreen() { stopTimer(); }

// Half the parent in each direction, at most 210 x 90, and centred: 800 x 600 gives 210 x 90 at
// (295, 255), and 300 x 120 gives 150 x 60.
juce::Rectangle<int> NotificationScreen::boxFor (int parentWidth, int parentHeight)
{
    const auto w = juce::jmin (parentWidth / 2, 210), h = juce::jmin (parentHeight / 2, 90);
    return { parentWidth / 2 - w / 2, parentHeight / 2 - h / 2, w, h };
}

juce::String NotificationScreen::getNoticeText() const
{
    auto* p = processor.get();
    if (p == nullptr)
        return {};

    const auto dots = juce::String::repeatedString (".", phase);
    auto& store = p->getStore();

    if (store.isDownloading ({}))
        return dots + " Downloading " + dots;
    if (store.isUploading())
        return dots + " Uploading " + dots;
    if (p->isLoading())
        return dots + " Loading " + dots;
    return {};
}

// Runs while the overlay is hidden too, which is how it comes back when work starts.
void NotificationScreen::timerCallback()
{
    auto* p = processor.get();
    if (p == nullptr)
        return;

    if (p->getStore().isDownloading ({}) || p->isLoading())
    {
        setVisible (true);
        repaint();
    }
    else
    {
        setVisible (false);
        return;
    }

    // Zero to three dots, a cycle of 400 ms. The phase stands still while idle because the branch
    // above returns first.
    phase = (phase + 1) % 4;
}

void NotificationScreen::fitToParent()
{
    if (auto* parent = getParentComponent())
        setSize (parent->getWidth(), parent->getHeight());
    else
        setSize (DisplayGuard::userAreaFor (*this).getWidth(), DisplayGuard::userAreaFor (*this).getHeight());
}

// fitToParent sets the size and so leads back here. The recursion ends because setting an
// unchanged size does not call resized.
void NotificationScreen::resized() { fitToParent(); }

void NotificationScreen::paint (juce::Graphics& g)
{
    auto* p = processor.get();
    if (p == nullptr)
        return;

    updateShiftedColours();
    // A parent that merely changes size doesn't trigger parentHierarchyChanged, so the fit is
    // repeated here.
    fitToParent();
    const auto W = getWidth(), H = getHeight();

    g.fillAll (findColour (StyleSheet::baseColourId).withAlpha ((juce::uint8) 0x80));

    const auto box = boxFor (W, H);
    drawRoundedFrame (g, box.toFloat(), findColour (StyleSheet::blendColourId));

    const auto dots = juce::String::repeatedString (".", phase);
    const auto text = findColour (StyleSheet::textColourId);
    const auto line = [&] (const juce::String& notice, float y) {
        g.setColour (text);
        g.drawText (dots + notice + dots, juce::Rectangle<int> (box.getX(), (int) y, box.getWidth(), 15), juce::Justification::centred, true);
    };

    auto& store = p->getStore();
    if (store.isDownloading ({}))
    {
        line (" Downloading ", (float) H / 2.0f - 15.0f);

        const auto progress = (float) store.getDownloadProgress() / 100.0f;
        g.setColour (text.interpolatedWith (findColour (StyleSheet::accentColourId), progress));
        g.drawRect (juce::Rectangle<float> ((float) (W / 2 - 60), (float) (H / 2 + 4), 120.0f, 12.0f), 1.0f);
        // The fill runs from 18 pixels at 0 percent through 67 at 50 to 116 at 100, so the bar is
        // visible from the start. The inner limit keeps the width from going negative.
        g.fillRect (juce::Rectangle<float> ((float) (W / 2 - 58), (float) (H / 2 + 6), 116.0f - juce::jmin ((1.0f - progress) * 98.0f, 116.0f), 8.0f));
    }
    else if (store.isUploading())
    {
        line (" Uploading ", (float) H / 2.0f - 15.0f);
    }
    else if (p->isLoading())
    {
        line (" Loading ", (float) H / 2.0f - 7.5f);
        // Loading may end while this paints; asking again hides the overlay without waiting for
        // the timer.
        if (! p->isLoading())
            setVisible (false);
    }
}
