/*
 * Shows one track's play mode as a glyph below a small caption and steps the mode on each press.
 * After construction the track is reached only through getPlayer(), which casts the weak reference
 * back and gives null once the track is gone, so each user of it tests the result first. No mode
 * is cached here: a press or a change message merely asks for a repaint, and paint() reads the
 * mode from the track again.
 */
#include "ui/editor/PlayModeToggle.h"

#include "looper/SamplePlayer.h"
#include "ui/toolkit/StyleSheet.h"

PlayModeToggle::PlayModeToggle (SamplePlayer& track) : player (&track)
{
    setTooltip ("Play mode\nIndicates the current play mode: Track, Sample, Loop or Drum");
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    track.addChangeListener (this);
}

PlayModeToggle::~PlayModeToggle()
{
    if (auto* track = getPlayer())
        track->removeChangeListener (this);
}

SamplePlayer* PlayModeToggle::getPlayer() const { return dynamic_cast<SamplePlayer*> (player.get()); }

void PlayModeToggle::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (getPlayer() != nullptr)
        repaint();
}

void PlayModeToggle::mouseDown (const juce::MouseEvent&)
{
    auto* track = getPlayer();
    if (track == nullptr)
        return;

    track->cyclePlayMode();
    repaint();
}

void PlayModeToggle::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto c = juce::jmin (h, 2 * h / 3);

    g.setColour (findColour (10020).withAlpha ((juce::uint8) 0x80));
    g.drawRoundedRectangle (1.0f, 1.0f, (float) (w - 2), (float) (h - 2), 4.0f, 1.5f);

    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::italic));
    g.setColour (findColour (10006));
    g.drawText ("mode", 0, 0, w, 20, juce::Justification::centred, true);

    // The frame and caption are already drawn, so without a track only the glyph is missing.
    auto* track = getPlayer();
    if (track == nullptr)
        return;

    const auto mid = (float) (2 * h / 3);
    // The glyph box is centred on mid, the height of the drawn lines. At h = 60, c and mid are 40,
    // and the box runs from 24 to 56.
    const juce::Rectangle<float> glyph (4.0f, (float) (h - c + 4), (float) juce::jmax (w - 8, 0), (float) juce::jmax (c - 8, 0));

    // An index without an icon draws nothing; stretchToFit fills the box without keeping the
    // icon's proportions.
    auto drawIcon = [&] (int index) {
        if (auto* icon = StyleSheet::getOrCreate().getIcon (index))
            icon->createCopy()->drawWithin (g, glyph, juce::RectanglePlacement::stretchToFit, 1.0f);
    };

    switch (track->getPlayMode())
    {
        case 0: drawIcon (23); break;
        case 1:
        {
            juce::Path arrow;
            arrow.addArrow ({ 5.0f, mid, (float) (w - 10), mid }, 4.0f, 10.0f, 10.0f);
            g.fillPath (arrow);
            break;
        }
        case 2:
            g.drawLine (7.0f, mid, (float) (w - 7), mid, 2.5f);
            g.drawLine (7.0f, mid - 5.0f, 7.0f, mid + 5.0f, 2.5f);
            g.drawLine ((float) (w - 7), mid - 5.0f, (float) (w - 7), mid + 5.0f, 2.5f);
            break;
        case 3: drawIcon (38); break;
        default: break;
    }
}
