/*
 * Draws a clip's level and edits its cues through two exclusive states: a clicked place,
 * pendingCue, or a clicked marker, selectedCue. A press sets one and clears the other, then calls
 * resized, which doubles as the state refresh: it enables "+" and "-" and places the markers. The
 * buttons write to the track and have it broadcast the change. Painting needs a width of 70, falls
 * back to a strip at low heights and otherwise layers waveform, play position, clicked place and
 * frame.
 */
#include "ui/editor/CueWaveform.h"

#include "looper/SamplePlayer.h"
#include "ui/editor/PositionIndicator.h"
#include "ui/editor/WaveNavigator.h"

#include <cmath>

CueWaveform::CueWaveform (SamplePlayer* playerToShow) : WaveformViewer (playerToShow)
{
    const std::pair<juce::TextButton*, int> buttons[] = { { &plusButton, 10005 }, { &minusButton, 10006 } };
    for (auto [button, colourId] : buttons)
    {
        button->setColour (juce::TextButton::buttonColourId, findColour (colourId));
        button->setColour (juce::TextButton::buttonOnColourId, findColour (colourId));
        button->addListener (this);
        addAndMakeVisible (button);
    }

    setName ("Cues");
    setWantsKeyboardFocus (true);
    // Hears presses on nested children as well. A separate listener keeps them out of the view's
    // own mouseDown, which would read a marker's local x as a place in the waveform.
    addMouseListener (&childPresses, true);
    resized();
}

CueWaveform::~CueWaveform()
{
    removeMouseListener (&childPresses);
    minusButton.removeListener (this);
    plusButton.removeListener (this);
}

//==============================================================================
void CueWaveform::mouseDown (const juce::MouseEvent& e)
{
    if (! clipHasAudio())
        return;

    selectedCue = -1;
    pendingCue = (float) samplePositionAt (e.position.x);
    resized();
}

void CueWaveform::ChildPresses::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the view itself arrive here too, and mouseDown has already dealt with them.
    if (e.eventComponent == &view || ! view.clipHasAudio())
        return;

    for (auto* marker : view.markers)
    {
        if (e.eventComponent == marker)
        {
            view.selectedCue = marker->getCueIndex();
            view.pendingCue = -1.0f;
            view.resized();
            return;
        }
    }
}

void CueWaveform::buttonClicked (juce::Button* button)
{
    if (button != &plusButton && button != &minusButton)
    {
        WaveformViewer::buttonClicked (button);
        return;
    }

    if (player == nullptr)
        return;

    if (button == &plusButton)
    {
        const auto n = (float) player->getClipLength();
        if (pendingCue < 0.0f || ! clipHasAudio())
            return;

        for (int slot = 0; slot < SamplePlayer::numCues; ++slot)
        {
            if (player->getCuePosition (slot) == -1.0f)
            {
                // Cues are stored as a fraction of the clip: sample 44100 of 176400 gives 0.25.
                player->setCuePosition (slot, pendingCue / n);
                selectedCue = slot;
                pendingCue = -1.0f;
                // the cue buttons and the markers follow the track's broadcast
                player->sendChangeMessage();
                resized();
                return;
            }
        }
        // With no free slot nothing is written and the clicked place stays pending.
        return;
    }

    if (selectedCue != -1)
    {
        player->setCuePosition (selectedCue, -1.0f);
        selectedCue = -1;
        player->sendChangeMessage();
        // The broadcast is asynchronous, so the view refreshes its own buttons and markers now.
        resized();
    }
}

void CueWaveform::resized()
{
    if (player == nullptr)
        return;

    const auto w = getWidth(), h = getHeight();
    loadButton.setVisible (false);
    // the compact strip and a narrow view leave most of their area unpainted
    setOpaque (w >= 70 && h >= compactHeight);

    if (navigator != nullptr)
        navigator->setBounds (1, (3 * h) / 4, w - 2, h / 4);

    const bool full = h > compactHeight;
    plusButton.setVisible (full);
    minusButton.setVisible (full);
    plusButton.setBounds (w - 44, 4, 20, 20);
    minusButton.setBounds (w - 24, 4, 20, 20);
    plusButton.setEnabled (pendingCue != -1.0f);
    minusButton.setEnabled (selectedCue != -1);

    placeMarkers();
}

//==============================================================================
juce::Path CueWaveform::buildLevelPath() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto mid = h / 2.0f;
    const auto n = (double) player->getClipLength();
    // Samples per pixel: 480000 samples with half the clip in view on 240 pixels give 1000.
    const auto spp = (int) (n * (double) viewLength / (double) w);

    juce::Path path;
    path.startNewSubPath (w, mid);

    for (int x = getWidth() - 2; x >= 1; --x)
    {
        // Pixel to sample: x 120 of 240, with viewLength 0.5 and viewStart 0.25, is 0.5 of the
        // clip, sample 240000.
        const auto p = (int) (n * ((double) x / (double) w * (double) viewLength + (double) viewStart));
        const auto level = player->getWaveformLevel (p, spp, -1);
        // 15 octaves: 2^-9 on the middle line, 2^6 at the edge
        const auto g = level > 0.0f ? juce::jmax (0.0f, (std::log2 (level) + 9.0f) / 15.0f) : 0.0f;

        // An infinite level would put an infinite point into the path; leaving it out joins its
        // neighbours directly.
        if (std::isnan (g) || g > 100000.0f)
            continue;

        // At h 100 a level of 1 has g 0.6 and lands at y 20; a silent pixel stays on the middle, y
        // 50.
        path.lineTo ((float) x, mid - mid * g);
    }

    path.lineTo (0.0f, mid);

    // The path so far covers the upper half; its copy, flipped about the middle, fills the lower.
    auto mirrored = path;
    mirrored.applyTransform (juce::AffineTransform::verticalFlip (h));
    path.addPath (mirrored);
    path.applyTransform (juce::AffineTransform::scale ((w - 8.0f) / w, (h - 8.0f) / h).translated (4.0f, 4.0f));
    return path;
}

void CueWaveform::paintCompactStrip (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (findColour (10020));
    g.drawLine (0.0f, h / 2.0f, w, h / 2.0f, 1.0f);
    g.drawLine (0.0f, 0.0f, 0.0f, h, 1.0f);
    g.drawLine (w, 0.0f, w, h, 1.0f);

    const auto r = player != nullptr ? player->getPlayPositionRatio() : 0.0f;
    g.setColour (findColour (10005));
    g.drawLine (w * r, 0.0f, w * r, h, 1.0f);
}

void CueWaveform::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    if (w < 70)
        return;

    if (h < compactHeight)
    {
        paintCompactStrip (g);
        return;
    }

    updateShiftedColours();
    g.fillAll (findColour (10000));

    if (player == nullptr || ! clipHasAudio())
    {
        // placeMarkers is not reached on this path, so markers left from an earlier clip are
        // hidden here.
        for (auto* marker : markers)
            marker->setVisible (false);

        paintFrameAndDropHighlight (g);
        return;
    }

    placeMarkers();
    g.setColour (juce::Colours::black);
    g.fillAll();

    auto& track = *player;
    const auto n = (double) track.getClipLength();
    const auto s = (int) (n * (double) viewStart);
    const auto e = (int) (n * (double) viewLength + (double) s);

    const auto path = buildLevelPath();
    const auto fill = findColour (10001);
    g.setColour (fill);
    g.fillPath (path);
    if (w - 8 > 4)
        g.fillRect (4.0f, (float) h / 2.0f, (float) (w - 12), 1.0f);
    g.setColour (findColour (10020));
    g.strokePath (path, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (track.isPlaying() || track.isRecording())
    {
        const bool red = track.isRecording() || isStacking();
        const auto rate = 10.0f * track.currentRate;
        // The hue turns with the playback rate by currentRate / 20 of the wheel: rate 1 turns it
        // 0.05, a negative rate the other way.
        const auto k = red ? juce::Colour (0xffff0000) : juce::Colour (0xff9acd32).withRotatedHue (rate / 200.0f).withAlpha ((juce::uint8) 0x66);

        auto envelope = 1.0f;
        if (! red && ! track.isLooping())
            envelope = juce::jlimit (0.0f, 1.0f, track.getEnvelope().getLevel());

        paintPlayPosition (g, path, k, envelope, false);
    }

    // a visible span of no samples has no place in it
    if (e > s)
    {
        // Place within the visible span: pending 180000 with s 120000 and e 360000 gives 0.25.
        // Without a pending place the -1 gives a value below 0 when s is 0 or more, so no line is
        // drawn.
        const auto a = (pendingCue - (float) s) / (float) (e - s);
        if (a > 0.0f && a < 1.0f && h - 6 > 6)
        {
            g.setColour (findColour (10005));
            g.fillRect ((int) ((float) w * a), 6, 1, h - 12);
        }
    }

    const auto plus = plusButton.getBounds();
    g.setColour (findColour (10000));
    // One patch backs both 20 pixel buttons, which sit side by side, with a pixel of border: 42 by
    // 22.
    g.fillRect (plus.getX() - 1, plus.getY() - 1, 2 * plus.getWidth() + 2, plus.getHeight() + 2);

    paintFrameAndDropHighlight (g);
}
