/*
 * Draws one track as a pad and turns mouse, menu and drop input into calls on that track. A
 * repaint comes from the 50 ms timer or the track's change messages, and paint() reads the track's
 * state afresh each time, keeping only the waveform path between calls. Handlers fetch the track
 * through getPlayer() and the parameter through getLaunchParameter(), which give null once the
 * track is gone, so both results need a check. A launch press opens a parameter gesture that
 * endLaunchGesture() closes, whichever of release, exit, track change or destruction comes first.
 */
#include "ui/editor/SamplerPad.h"

#include "framework/EngineContext.h"
#include "framework/MidiParam.h"
#include "framework/ThemeIds.h"
#include "fxchain/EffectsHost.h"
#include "looper/SamplePlayer.h"
#include "platform/DisplayGuard.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
// Scales the brightness by the factor, so a factor below 1 darkens: paint() passes 0.4 and 0.8 as
// well as 1.3 and 1.5.
juce::Colour brighter (juce::Colour c, float factor) { return c.withMultipliedBrightness (factor); }

// Gives the caller its own copy, as the menu takes ownership of the drawable while the style sheet
// keeps its icon. Null without a style sheet or icon, which leaves the menu item without a
// picture.
std::unique_ptr<juce::Drawable> iconCopy (int index)
{
    if (auto* style = StyleSheet::getCurrent())
        if (auto* icon = style->getIcon (index))
            return icon->createCopy();
    return {};
}

// Maps a linear gain to 0..1 over a 60 dB range. Gain 1 is 0 dB and gives 1; gain 0.1 is -20 dB
// and gives 40 / 60, about 0.67; gain 0 is floored at -100 dB and clamped to 0.
float levelToProportion (float level)
{
    const auto dB = juce::Decibels::gainToDecibels (level, -100.0f);
    return juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 60.0f);
}
} // namespace

SamplerPad::SamplerPad (SamplePlayer* playerToShow) : engine (EngineContext::getProcess())
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    setPlayer (playerToShow);
    startTimer (timerIntervalMs);
}

SamplerPad::~SamplerPad()
{
    stopTimer();
    // Needs the track still attached: after setPlayer (nullptr) there is no parameter left on
    // which to end the gesture.
    endLaunchGesture();
    setPlayer (nullptr);
}

void SamplerPad::setPlayer (SamplePlayer* newPlayer)
{
    if (auto* old = getPlayer(); old != nullptr && old != newPlayer)
    {
        // Runs before launchParameter is replaced, so the end reaches the parameter that got the
        // begin.
        endLaunchGesture();
        old->removeChangeListener (this);
    }

    player = newPlayer;
    launchParameter = newPlayer != nullptr ? newPlayer->getParam (0) : nullptr;

    // Pointing the pad at the track it already shows skips the removal above, and adding again is
    // harmless because a ChangeBroadcaster keeps a listener only once.
    if (newPlayer != nullptr)
        newPlayer->addChangeListener (this);

    repaint();
}

// The weak reference is typed on the base class, but setPlayer() is the one place that fills it
// and accepts only a SamplePlayer, so the downcast holds.
SamplePlayer* SamplerPad::getPlayer() const { return static_cast<SamplePlayer*> (player.get()); }

// launchParameter is a raw pointer that nothing clears when the track dies. Checking the weak
// reference first keeps a stale pointer from being handed out, so use this rather than the field.
MidiParam* SamplerPad::getLaunchParameter() const { return getPlayer() != nullptr ? launchParameter : nullptr; }

bool SamplerPad::isInLaunchArea (juce::Point<float> p) const
{
    // Both ends are exclusive: on a 100 x 100 pad, x and y must each lie above 0 and below 55.
    return p.x > 0.0f && p.x < 0.55f * (float) getWidth() && p.y > 0.0f && p.y < 0.55f * (float) getHeight();
}

void SamplerPad::endLaunchGesture()
{
    // The flag makes repeated calls harmless. A press that ends in both a mouse-up and a
    // mouse-exit still sends one endGesture(). If the track has gone, the flag is cleared and
    // nothing is sent.
    if (! gestureRunning)
        return;

    gestureRunning = false;
    if (auto* launch = getLaunchParameter())
        launch->endGesture();
}

//==============================================================================
juce::PopupMenu SamplerPad::createPadMenu()
{
    juce::PopupMenu menu;
    auto* track = getPlayer();
    auto* launch = getLaunchParameter();

    // An empty menu is the answer when there is nothing to act on.
    if (track == nullptr || launch == nullptr)
        return menu;

    menu.addSubMenu ("Load", track->createLoadMenu(), true, iconCopy (loadIcon), false, 0);
    menu.addSubMenu ("Midi Learn", launch->createLearnMenu(), true, iconCopy (learnIcon), false, 0);
    return menu;
}

void SamplerPad::handleMenuResult (int result)
{
    auto* track = getPlayer();

    if (result == 0 || track == nullptr)
        return;

    // Both submenus report through one result number, so the load handler sees each nonzero
    // result, including the MIDI ids tested below. Item ids of the two menus therefore have to
    // stay distinct.
    track->handleLoadMenuResult (result);

    // Fetched after the load handler has run, so the track is checked again before its parameter
    // is used.
    if (auto* launch = getLaunchParameter())
    {
        if (result == MidiLearner::addTriggerItemId)
            launch->startLearning();
        else if (result == MidiLearner::clearShortcutsItemId)
            launch->clearMidiMap();
    }
}

void SamplerPad::showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    if (menuLauncher != nullptr)
    {
        menuLauncher (menu, options);
        return;
    }

    // The menu closes some time after this call returns, and the pad may be deleted by then. The
    // safe pointer turns null in that case and the result is dropped.
    juce::Component::SafePointer<SamplerPad> safe (this);
    juce::PopupMenu toShow (menu);
    toShow.showMenuAsync (options, [safe] (int result) {
        if (safe != nullptr)
            safe->handleMenuResult (result);
    });
}

//==============================================================================
void SamplerPad::mouseDown (const juce::MouseEvent& e)
{
    auto* track = getPlayer();
    if (track == nullptr)
        return;

    auto* launch = getLaunchParameter();
    // Allows one drag-out per press; mouseDrag() sets the flag and only the next press clears it.
    dragOutStarted = false;

    // A right press works anywhere on the pad and returns before focus(), so it opens the menu
    // without calling it. With no launch parameter the press falls through and only focuses the
    // track.
    if (e.mods.isRightButtonDown() && launch != nullptr)
    {
        showMenu (createPadMenu(), juce::PopupMenu::Options());
        return;
    }

    if (launch != nullptr && isInLaunchArea (e.position))
    {
        // Closes a gesture left open by an earlier press, so that begins and ends stay paired.
        endLaunchGesture();
        launch->beginGesture();
        gestureRunning = true;

        // With a clip, or armed to record, Launch goes to 1. An empty, unarmed track has nothing
        // to launch, so its load menu opens at the pointer instead and Launch is not written.
        if (track->isLoaded() || track->armToRecord)
        {
            launch->setNormalisedValue (1.0f, true, 1.0);
        }
        else
        {
            const auto at = localPointToGlobal (e.getPosition());
            showMenu (track->createLoadMenu(),
                      juce::PopupMenu::Options().withTargetScreenArea (juce::Rectangle<int> (at.x, at.y, 1, 1)));
        }
    }

    track->focus();
}

void SamplerPad::mouseUp (const juce::MouseEvent&)
{
    auto* launch = getLaunchParameter();
    if (launch == nullptr)
        return;

    // Events of one block are taken in the order of their times, and the latest time sets the value: a
    // release timed before a press still waiting for the block would leave Launch held (which clears
    // the loop), so the release is timed after the press.
    if (launch->getValue() > 0.0f)
        launch->setNormalisedValue (0.0f, true, 2.0);

    // Ends after the release value has been written, so that the 0 still belongs to the gesture.
    endLaunchGesture();
}

void SamplerPad::mouseExit (const juce::MouseEvent& e)
{
    // Closes the gesture but leaves Launch's value alone; writing the 0 is left to mouseUp().
    endLaunchGesture();
    setMouseCursor (juce::MouseCursor::NormalCursor);
    dragHover = false;
    ColorShiftingComponent::mouseExit (e);
}

void SamplerPad::mouseDrag (const juce::MouseEvent& e)
{
    auto* track = getPlayer();

    // decided by the event's own position, not the pointer's state on the desktop
    if (track == nullptr || dragOutStarted || getLocalBounds().contains (e.getPosition()) || ! track->canUseCurrentContent())
        return;

    // The pointer has to be off the pad and also far enough from the press. The distance is
    // rounded first: 100.4 pixels gives 100 and is refused, 100.6 gives 101 and starts the drag.
    if (juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) < dragOutDistance)
        return;

    const auto path = track->getClip().getFilePath();
    if (path.isEmpty())
        return;

    // Set before the launch, since further drag events of the same press would otherwise start it
    // again.
    dragOutStarted = true;

    if (externalDragLauncher != nullptr)
        externalDragLauncher ({ path });
    else
        juce::DragAndDropContainer::performExternalDragDropOfFiles ({ path }, false, nullptr, nullptr);
}

//==============================================================================
void SamplerPad::itemDragEnter (const SourceDetails&)
{
    dragHover = true;
    repaint();
}

void SamplerPad::itemDragExit (const SourceDetails&)
{
    dragHover = false;
    repaint();
}

void SamplerPad::itemDropped (const SourceDetails& details)
{
    // The dropped text alone decides what happens, tested in turn as web address, absolute path
    // and plug-in identifier. Text that matches none of them changes nothing on the track.
    const auto text = details.description.toString();

    if (auto* track = getPlayer())
    {
        if (juce::URL::isProbablyAWebsiteURL (text))
        {
            // only an https address of the store's own hosts is fetched, into the download folders
            track->getStore().downloadStoreAudio (juce::URL (text));
        }
        else if (juce::File::isAbsolutePath (text))
        {
            track->loadMediaFile (text);
        }
        else if (text.isNotEmpty())
        {
            // a copy of the list: the known plug-ins have their own lock, which the scanner holds
            for (const auto& type : engine->knownPluginList.getTypes())
            {
                if (type.matchesIdentifierString (text))
                {
                    // The host gets its own copy of the description, because the list being walked
                    // is temporary. The search stops at the first match, even when the track has
                    // no effects host.
                    if (auto* host = track->getEffectsHost())
                        host->addPlugin (std::make_unique<juce::PluginDescription> (type));
                    break;
                }
            }
        }
    }

    setMouseCursor (juce::MouseCursor::NormalCursor);
    dragHover = false;
    repaint();
}

bool SamplerPad::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.size() != 1 || getPlayer() == nullptr)
        return false;

    // Hover starts here because fileDragEnter() is empty. The query thus has side effects, which
    // fileDragExit() or filesDropped() undo for the tint.
    dragHover = true;
    setMouseCursor (juce::MouseCursor::CopyingCursor);
    repaint();
    return true;
}

void SamplerPad::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    repaint();
}

void SamplerPad::filesDropped (const juce::StringArray& files, int, int)
{
    if (auto* track = getPlayer(); track != nullptr && ! files.isEmpty())
        track->loadMediaFile (files[0]);

    dragHover = false;
    repaint();
}

//==============================================================================
void SamplerPad::rebuildWaveformPath (SamplePlayer& track)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The view spans a quarter bar centred on the play position. With 96000 samples per bar it is
    // 24000 samples, from 12000 before to 12000 after, and a 100-pixel pad gets 240 samples per
    // pixel.
    const auto window = (double) engine->getSamplesPerBar() * 0.25;
    const auto length = track.getClipLength();
    const auto samplesPerPixel = getWidth() > 0 ? (int) (window / (double) getWidth()) : 0;
    const auto looping = track.isLooping();
    const auto readPosition = (double) (int) track.getShifter().getReadPosition();

    waveformPath.clear();
    // This lone point stretches the path's bounds to the full pad height. Without it scaleToFit()
    // would take the loudest level in view as the top, and a quiet clip would be drawn as tall as
    // a loud one.
    waveformPath.startNewSubPath (0.0f, 0.0f);
    waveformPath.startNewSubPath (w, h);

    // Runs from right to left in steps of two pixels, starting from the bottom right corner set
    // above; the line to (0, h) afterwards completes the baseline.
    for (int x = getWidth(); x >= 0; x -= 2)
    {
        auto position = (int) (readPosition - window * 0.5 + (double) x / (double) w * window);

        // Wraps positions beyond either end of a loop. C++'s % keeps the sign, hence the added
        // length: with a length of 48000, -500 becomes 47500. Without looping, the position is
        // passed on as it is.
        if (looping && length > 0 && (position < 0 || position >= length))
            position = ((position % length) + length) % length;

        const auto level = track.getWaveformLevel (position, samplesPerPixel, -1);
        waveformPath.lineTo ((float) x, (1.0f - levelToProportion (level)) * h);
    }

    waveformPath.lineTo (0.0f, h);

    // The two corner points make the height equal h, so this catches a pad of no height before
    // scaleToFit() divides by it.
    if (waveformPath.getBounds().getHeight() <= 0.0f)
        return;

    // the curve in the top quarter of its band, a half-height reflection under it, both moved down
    waveformPath.scaleToFit (0.0f, 0.0f, w, h / 4.0f, false);
    auto reflection = waveformPath;
    reflection.applyTransform (juce::AffineTransform::verticalFlip (reflection.getBounds().getHeight()));
    reflection.applyTransform (juce::AffineTransform::translation (0.0f, h / 4.0f));
    reflection.scaleToFit (0.0f, h / 4.0f, w, h / 8.0f, false);
    waveformPath.addPath (reflection);
    // For h = 80 the curve ends up at 40 to 60 and its reflection at 60 to 70, hanging from the
    // shared baseline.
    waveformPath.applyTransform (juce::AffineTransform::translation (0.0f, h / 2.0f));
}

void SamplerPad::paintEmptyTile (juce::Graphics& g)
{
    g.setColour (findColour (ThemeIds::baseColourId).withMultipliedBrightness (0.5f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    paintGraphBackground (g, *this);
}

void SamplerPad::paint (juce::Graphics& g)
{
    auto* track = getPlayer();
    if (track == nullptr)
    {
        paintEmptyTile (g);
        return;
    }

    const auto w = getWidth(), h = getHeight();
    const auto wf = (float) w, hf = (float) h;
    const juce::Point<float> centre ((float) (w / 2), (float) (h / 2));

    auto base = track->getStateColour();
    updateShiftedColours();

    if (isMouseOver (true))
        base = brighter (base, 1.3f);

    // lit from the side of the monitor's centre
    {
        const auto screen = getScreenPosition();
        const juce::Point<int> padCentre (screen.x + w / 2, screen.y + h / 2);
        const auto monitor = DisplayGuard::userAreaFor (*this);
        const auto monitorCentre = monitor.getCentre();
        const auto r = (int) padCentre.toFloat().getDistanceFrom (monitorCentre.toFloat());
        auto highlight = centre;

        // At the monitor's exact centre there is no direction to shift in, and r would be a zero
        // divisor. Otherwise the highlight moves towards that centre by the pad width times r over
        // the monitor width: a 96-pixel pad 480 pixels away on a 1920-pixel monitor shifts it by
        // 24.
        if (r != 0)
        {
            const auto u = wf * (float) r / (float) juce::jmax (1, monitor.getWidth());
            highlight += juce::Point<float> ((float) (monitorCentre.x - padCentre.x), (float) (monitorCentre.y - padCentre.y))
                         * (u / (float) r);
        }

        g.setGradientFill (juce::ColourGradient (brighter (base, 0.8f),
                                                 highlight,
                                                 brighter (base, 0.4f).withRotatedHue (0.1f),
                                                 highlight + juce::Point<float> (wf / 2.0f, hf / 2.0f),
                                                 true));
        g.fillRoundedRectangle (0.0f, 0.0f, wf, hf, 4.0f);
    }

    const auto gold = juce::Colour (0xffffd700);
    const bool selected = track->isSelected();

    // The tile is already filled, so the gold shows in the border, ring and icon and, for a
    // selected track, in the waveform fill. Each tint mixes in 60 %; a selected pad under a drag
    // keeps 0.4 x 0.4 = 16 % of its own colour.
    if (dragHover)
        base = base.interpolatedWith (gold, 0.6f);
    if (selected)
        base = base.interpolatedWith (gold, 0.6f);

    g.setGradientFill (juce::ColourGradient (base, centre, brighter (base, 1.5f).withRotatedHue (0.1f), { wf, hf }, true));
    g.drawRoundedRectangle (1.0f, 1.0f, wf - 2.0f, hf - 2.0f, 4.0f, 1.5f);

    const auto progress = track->isDownloading() ? (float) track->getStore().getDownloadProgress() / 100.0f : 0.0f;

    // A download still at 0 % draws the ordinary content; the ring replaces waveform and icon once
    // there is progress.
    if (progress > 0.0f)
    {
        const auto v = (float) (w / 6);
        juce::Path ring;
        // The arc runs clockwise from the top, so 25 % covers a quarter turn. The 0.75 is the
        // inner radius as a share of the outer one.
        ring.addPieSegment (v, v, wf - 2.0f * v, hf - 2.0f * v, 0.0f, progress * juce::MathConstants<float>::twoPi, 0.75f);
        g.setColour (base.withRotatedHue (progress * 0.2f + 0.1f));
        g.fillPath (ring);
    }
    else
    {
        if (track->isLoaded())
        {
            const bool recordingOrStacking = track->isRecording() || track->isStackingWhilePlaying();

            // A stopped clip keeps its path, which saves reading the levels on each timer repaint.
            // Zero length means the path was never built or has been cleared.
            if (track->isPlaying() || track->isRecording() || waveformPath.getLength (juce::AffineTransform(), 0.6f) == 0.0f)
                rebuildWaveformPath (*track);

            const auto stateColour = track->getStateColour();
            const auto a = stateColour.interpolatedWith (stateColour.withBrightness (1.0f), 0.5f);
            const auto level = track->node.getAverageLevel();
            // Level drives the colour: at 1 it is a third of the way to green with brightness 1.0,
            // at 0 there is no green and brightness is 0.8.
            const auto b = a.interpolatedWith (juce::Colour (0xff008000), level / 3.0f);
            const auto wave = b.withBrightness (level * 0.2f + 0.8f);

            auto fill = selected ? brighter (base, 0.6f) : brighter (wave, 0.4f);
            // A bright seed tint replaces the fill chosen above, for a selected track too. The red
            // for recording is mixed in last, so it dominates either choice.
            if (findColour (ThemeIds::seedTintColourId).getBrightness() >= 0.5f)
                fill = brighter (wave, 1.3f);
            if (recordingOrStacking)
                fill = fill.interpolatedWith (juce::Colour (0xffff0000), 0.9f);

            // The centre darkens as the level rises: brightness is 0.5 in silence and reaches
            // black from a level of 0.5 up.
            g.setGradientFill (juce::ColourGradient (fill.withBrightness (juce::jmax (0.0f, 0.5f - level)),
                                                     wf * 0.5f,
                                                     hf * 0.5f,
                                                     fill,
                                                     wf,
                                                     hf * 0.5f,
                                                     true));
            g.fillPath (waveformPath);

            g.setColour (brighter (fill, 1.3f).withRotatedHue (0.1f).withMultipliedSaturation (1.3f));
            g.strokePath (waveformPath,
                          juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }
        else
        {
            // Emptying the path makes the zero-length test above succeed for the next clip, so it
            // is drawn even before it plays.
            waveformPath.clear();
        }

        // the icon lights while the pointer is over the launch area
        if (isMouseOver (true) && isInLaunchArea (getMouseXYRelative().toFloat()))
            base = brighter (base, 1.6f).withMultipliedSaturation (1.6f).withRotatedHue (0.05f);

        if (auto* style = StyleSheet::getCurrent())
        {
            juce::DrawablePath icon;
            icon.setPath (style->getIconPath (track->getStateIcon()));
            icon.setStrokeThickness (4.0f);
            icon.setFill (brighter (base, 1.5f));
            icon.setStrokeFill (brighter (base, 0.6f));
            // The icon is stretched to 40 % of each side, 40 x 40 on a 100-pixel pad, which keeps
            // it inside the launch area.
            icon.drawWithin (g,
                             juce::Rectangle<float> (4.0f, 4.0f, (float) ((4 * w) / 10), (float) ((4 * h) / 10)),
                             juce::RectanglePlacement::stretchToFit,
                             1.0f);
        }
    }

    // a curator's reminder only: the service enforces store data and rights
    if (track->getStore().isPrivilegedAccount() && track->isLoaded() && ! track->getAssetTree().hasProperty ("id"))
    {
        g.setColour (juce::Colour (0xffff0000));
        g.setFont (juce::Font (15.0f, juce::Font::plain));
        g.drawText ("!", w - 20, 5, 15, 15, juce::Justification::centred, false);
    }

    paintGraphBackground (g, *this);
}
