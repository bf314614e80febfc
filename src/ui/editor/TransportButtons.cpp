/*
 * Paints a track's transport buttons from the track's state at the moment of painting; neither
 * kind of button keeps a copy of that state. The launch button picks its colour in getFillAt,
 * which also starts the flash timer, and its symbol in getIconIndex. The timer then repaints it
 * until the pending change is over. The smaller buttons share one class, whose kind selects the
 * parameter, the lit state and the icon, and they repaint when the track sends a change message.
 */
#include "ui/editor/TransportButtons.h"

#include "framework/EngineContext.h"
#include "looper/SamplePlayer.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// JUCE's darker (0.4): each channel over 1.4, alpha kept.
juce::Colour darkened (juce::Colour c) { return c.darker (0.4f); }
} // namespace

LaunchButton::LaunchButton (SamplePlayer& track)
    : QM_Button (track.getParam (SamplePlayer::launchIndex)), player (track), engine (EngineContext::getProcess())
{
    if (auto* launch = track.getParam (SamplePlayer::launchIndex))
        launch->setLearnButtonMode (2);
}

LaunchButton::~LaunchButton() { stopTimer(); }

// The timer is started by getFillAt and ends itself here. At 50 ms there are about six repaints to
// each 300 ms flash step, so a step shows soon after it falls due.
void LaunchButton::timerCallback()
{
    if (player.getState() == (int) SamplePlayer::TrackState::changing)
        repaint();
    else
        stopTimer();
}

// This has a side effect: in the two pending states it starts the timer if none runs and takes the
// given time as the start of the flash. In other states the track's own colour is returned and no
// timer is touched.
juce::Colour LaunchButton::getFillAt (juce::uint32 now)
{
    const auto base = findColour (10001);
    const auto state = player.getState();

    if (state != (int) SamplePlayer::TrackState::changing && state != (int) SamplePlayer::TrackState::recordingEnds)
        return player.getStateColour();

    if (! isTimerRunning())
    {
        // Remembered only when the timer starts, so later repaints count from the same moment.
        flashStart = now;
        startTimer (50);
    }

    // Both sources are cut to whole steps. Quarter note 5.7 gives 5, which is odd and shows the
    // flash colour; 650 ms after the start gives 2, which is even and shows the base colour. The
    // unsigned subtraction stays right when the millisecond counter wraps round.
    const auto phase = player.getPlayHead() != nullptr ? (juce::int64) engine->playHead.getPpqPosition()
                                                       : (juce::int64) ((now - flashStart) / (juce::uint32) flashIntervalMs);

    if ((phase & 1) == 0)
        return base;

    if (player.isRecording() || player.isStackingWhilePlaying())
        return juce::Colour (0xff8b0000).withAlpha ((juce::uint8) 0xb2);

    return juce::Colour (0xff90ee90).withAlpha ((juce::uint8) 0x80);
}

// The order of the tests matters: an empty track is settled first, then a looping one, and only
// then the rest. Index 24 serves both a playing loop and stacking without a loop, and darkRed
// tells the two apart.
int LaunchButton::getIconIndex (bool* darkRed)
{
    // Cleared before any return, so the caller gets a definite answer on every path.
    if (darkRed != nullptr)
        *darkRed = false;

    if (player.getState() == (int) SamplePlayer::TrackState::empty)
        return player.armToRecord ? 3 : 11;

    const bool playing = player.isPlaying();
    const bool stacking = player.isStackingWhilePlaying();

    if (player.isLooping())
    {
        if (player.isRecording() || stacking)
            return 4;
        return playing ? 24 : 22;
    }

    if (player.isRecording())
        return 4;

    if (stacking)
    {
        if (darkRed != nullptr)
            *darkRed = true;
        return 24;
    }

    if (playing)
        return player.isLongerThanMinute() ? 13 : 10;

    return 8;
}

void LaunchButton::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto r = (float) (getWidth() / 2);

    // Four quarter arcs with a radius of half the width, joined by straight lines: a square button
    // comes out nearly round, a taller one as an upright capsule. JUCE measures these angles
    // clockwise from the top.
    juce::Path outline;
    outline.startNewSubPath (1.0f, r + 1.0f);
    outline.addCentredArc (r + 1.0f, r + 1.0f, r, r, 0.0f, -juce::MathConstants<float>::halfPi, 0.0f);
    outline.lineTo (w - 1.0f - r, 1.0f);
    outline.addCentredArc (w - 1.0f - r, r + 1.0f, r, r, 0.0f, 0.0f, juce::MathConstants<float>::halfPi);
    outline.lineTo (w - 1.0f, h - 1.0f - r);
    outline.addCentredArc (w - 1.0f - r, h - 1.0f - r, r, r, 0.0f, juce::MathConstants<float>::halfPi, juce::MathConstants<float>::pi);
    outline.lineTo (r + 1.0f, h - 1.0f);
    outline.addCentredArc (r + 1.0f, h - 1.0f - r, r, r, 0.0f, juce::MathConstants<float>::pi, juce::MathConstants<float>::pi * 1.5f);
    outline.closeSubPath();

    const auto base = findColour (10001);
    const auto dark = darkened (base);
    auto fill = getFillAt (juce::Time::getMillisecondCounter());

    if (isMouseOver (true))
        fill = fill.withBrightness (juce::jmin (1.0f, fill.getBrightness() * 1.2f));

    g.setGradientFill (juce::ColourGradient (fill, 0.0f, 0.0f, dark, w, h, false));
    g.fillPath (outline);
    g.setGradientFill (juce::ColourGradient (darkened (fill), 0.0f, 0.0f, darkened (dark), w, h, false));
    g.strokePath (outline, juce::PathStrokeType (1.5f));

    bool darkRed = false;
    const auto index = getIconIndex (&darkRed);

    if (auto* icon = StyleSheet::getOrCreate().getIcon (index))
    {
        // a copy, so the shared icon keeps its colours
        auto copy = icon->createCopy();
        // Only an icon that is a single path can be recoloured this way; any other drawable keeps
        // its own colours.
        if (darkRed)
            if (auto* path = dynamic_cast<juce::DrawablePath*> (copy.get()))
                path->setFill (juce::Colour (0xff8b0000));

        copy->drawWithin (g, { w / 5.0f, h / 5.0f, 3.0f * w / 5.0f, 3.0f * h / 5.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
    }
}

//==============================================================================
namespace
{
int parameterFor (TransportButton::Kind kind)
{
    switch (kind)
    {
        case TransportButton::Kind::play: return SamplePlayer::playIndex;
        case TransportButton::Kind::stop: return SamplePlayer::stopIndex;
        case TransportButton::Kind::record: return SamplePlayer::recordIndex;
        case TransportButton::Kind::stack: return SamplePlayer::stackIndex;
    }
    // Reached only by a value outside the enum, since each kind returns above.
    return SamplePlayer::playIndex;
}
} // namespace

TransportButton::TransportButton (SamplePlayer& track, Kind buttonKind)
    : QM_Button (track.getParam (parameterFor (buttonKind))), player (track), kind (buttonKind)
{
    // The listener is a member object, so it has to be unregistered in the destructor, before the
    // member goes.
    player.addChangeListener (&repainter);
}

TransportButton::~TransportButton() { player.removeChangeListener (&repainter); }

// For play and stop this agrees with showsOnIcon; for record and stack it is the opposite, so the
// body is lit while the icon is in its off form.
bool TransportButton::isLit()
{
    switch (kind)
    {
        case Kind::play: return player.isPlaying();
        case Kind::stop: return ! player.isPlaying();
        case Kind::record: return ! player.isRecording();
        case Kind::stack: return ! player.isStackingWhilePlaying();
    }
    return false;
}

bool TransportButton::showsOnIcon()
{
    switch (kind)
    {
        case Kind::play: return player.isPlaying();
        case Kind::stop: return ! player.isPlaying();
        case Kind::record: return player.isRecording();
        case Kind::stack: return player.isStackingWhilePlaying();
    }
    return false;
}

void TransportButton::paint (juce::Graphics& g)
{
    // The body is painted before the value object is looked up, so a button without one still
    // shows its background.
    drawTransportButtonBackground (g, *this, isMouseOver (false), isLit());

    auto* vo = getMidiParam()->getValueObject();
    if (vo == nullptr)
        return;

    const auto icon = QM_Button::createIconDrawable (*vo, showsOnIcon());
    const auto w = getWidth(), h = getHeight();
    // A fifth of the shorter side on all edges: a button of 40 by 30 gets an inset of 6 and an
    // icon area of 28 by 18.
    const auto inset = juce::jmin (w / 5, h / 5);

    if (icon != nullptr)
        icon->drawWithin (g, juce::Rectangle<int> (inset, inset, w - 2 * inset, h - 2 * inset).toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void drawTransportButtonBackground (juce::Graphics& g, juce::Component& button, bool mouseOver, bool lit)
{
    paintButtonBody (g, button, mouseOver, false, lit);
}
