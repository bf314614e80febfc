/*
 * Shows one track's clip as a mirrored waveform with cue markers and play position, and turns
 * mouse, button and drop input into calls on the track. setPlayer binds a track and builds the
 * markers and the navigator for it; refresh then takes the visible range from the navigator or
 * resets it to the whole clip. That range is shared state: the outline, the markers, the play
 * position and the mouse mapping all use it. A timer rebuilds or repaints while something moves
 * and steers scrubbing between mouse events. Purchases alone leave the message thread, and their
 * result returns to it.
 */
#include "ui/editor/WaveformViewer.h"

#include "framework/DataFolders.h"
#include "library/LibraryManager.h"
#include "looper/SamplePlayer.h"
#include "online/StoreAddresses.h"
#include "ui/ScreenContext.h"
#include "ui/editor/PositionIndicator.h"
#include "ui/editor/WaveNavigator.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
// The icons are copied from the shared sheet, and the button makes copies of its own in setImages,
// so the local ones may go at the end of this function. An index without an icon passes null for
// that state.
void setIconImages (juce::DrawableButton& button, int normal, int over, int normalOn)
{
    auto& sheet = StyleSheet::getOrCreate();
    auto copy = [&sheet] (int index) -> std::unique_ptr<juce::Drawable> {
        if (auto* icon = sheet.getIcon (index))
            return icon->createCopy();
        return nullptr;
    };

    auto n = copy (normal), o = copy (over), on = copy (normalOn);
    button.setImages (n.get(), o.get(), nullptr, nullptr, on.get());
}

juce::Font italicFont (float height)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::italic);
}

// Maps -60 dB to 0 and +3 dB to 1, clamped outside that range. A level of 0.1 is -20 dB and gives
// 40/63, about 0.63; full scale at 0 dB gives about 0.95.
float levelToHeight (float level)
{
    const auto dB = juce::Decibels::gainToDecibels (level, -100.0f);
    return juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 63.0f);
}
} // namespace

WaveformViewer::WaveformViewer (SamplePlayer* playerToShow) : screen (ScreenContext::get())
{
    setName ("WaveformViewer");

    // Added without being made visible, unlike the load button below.
    addChildComponent (refreshButton);
    refreshButton.setColour (10020, juce::Colour (0xffff0000));
    refreshButton.addListener (this);

    addAndMakeVisible (loadButton);
    loadButton.setButtonText ("load");
    loadButton.setConnectedEdges (15);
    loadButton.addListener (this);
    setIconImages (loadButton, 56, 56, 21);
    loadButton.setWantsKeyboardFocus (false);
    loadButton.setTooltip ("Load\nLoad a sample, or manage the library");
    loadButton.setColour (juce::TextButton::buttonColourId, findColour (10000));
    loadButton.setColour (juce::TextButton::buttonOnColourId, findColour (10000));
    loadButton.setColour (10006, juce::Colour (0xffff0000));

    addAndMakeVisible (unlockButton);
    unlockButton.addListener (this);
    setIconImages (unlockButton, 58, 59, 58);
    unlockButton.setConnectedEdges (3);
    unlockButton.setVisible (false);
    unlockButton.setColour (juce::TextButton::buttonColourId, findColour (10001));
    unlockButton.setTooltip ("Purchase Audio");

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    setPlayer (playerToShow);
    startTimer (timerIntervalMs);
    setOpaque (true);

    if (player != nullptr)
        refresh();
}

WaveformViewer::~WaveformViewer()
{
    // The view unregisters from the track and the navigator before it goes, since both hold a
    // pointer to it as their listener.
    if (player != nullptr)
        player->removeChangeListener (this);

    if (navigator != nullptr)
        navigator->removeChangeListener (this);

    refreshButton.removeListener (this);
    markers.clear();
    navigator.reset();
}

//==============================================================================
void WaveformViewer::setPlayer (SamplePlayer* newPlayer)
{
    // Setting the same track again changes nothing, so the markers stay and the navigator keeps
    // its window.
    if (newPlayer == player)
        return;

    // The markers and the navigator are built for one particular track, so the old ones are taken
    // down before the pointer changes.
    for (auto* marker : markers)
        removeChildComponent (marker);
    markers.clear();

    if (navigator != nullptr)
    {
        // The navigator is replaced or reset further down, so the view stops listening while the
        // old object still exists.
        navigator->removeChangeListener (this);
        removeChildComponent (navigator.get());
    }

    if (player != nullptr)
        player->removeChangeListener (this);

    player = newPlayer;

    if (player != nullptr)
    {
        player->addChangeListener (this);
        loadButton.setToggleState (player->isLoaded(), juce::dontSendNotification);

        for (int i = 0; i < SamplePlayer::numCues; ++i)
        {
            auto* marker = markers.add (new PositionIndicator (player, i));
            marker->setWantsKeyboardFocus (true);
            marker->setMouseCursor (juce::MouseCursor::DraggingHandCursor);
            addAndMakeVisible (marker);
            marker->updatePosition (viewStart, viewLength);
        }

        navigator = std::make_unique<WaveNavigator> (player);
        // Starts hidden; refresh shows it only for a clip longer than a minute.
        addChildComponent (navigator.get());
        navigator->addChangeListener (this);
    }
    else
    {
        navigator.reset();
    }

    // The new children have no bounds yet, and the outline still belongs to the former track; this
    // settles both.
    resized();
}

// Brings everything that depends on the clip up to date, in an order that matters: the visible
// range is decided first, because resized at the end places the markers and builds the outline
// from it.
void WaveformViewer::refresh()
{
    if (player == nullptr)
        return;

    const auto longClip = player->isLongerThanMinute();

    if (navigator != nullptr)
        navigator->setVisible (longClip);

    if (longClip && navigator != nullptr)
    {
        viewStart = (float) navigator->getWindowStart();
        viewLength = (float) navigator->getWindowLength();
    }
    else
    {
        // A short clip is shown whole, whatever window the navigator holds.
        viewStart = 0.0f;
        viewLength = 1.0f;
    }

    loadButton.setToggleState (player->isLoaded(), juce::dontSendNotification);
    loadButton.buttonStateChanged();

    if (player->canUseCurrentContent())
    {
        unlockButton.setVisible (false);
    }
    else
    {
        // A square of 25 pixels set 29 from the right and bottom edges, which leaves a gap of 4.
        // It is raised to the front because the navigator and the markers may cover that corner.
        unlockButton.setBounds (getWidth() - 29, getHeight() - 29, 25, 25);
        unlockButton.setVisible (true);
        unlockButton.toFront (false);
    }

    resized();
    repaint();
}

// Serves both the track and the navigator. The sender is not examined, because refresh reads the
// state of both again.
void WaveformViewer::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuildWaveformPath();
    refresh();
}

bool WaveformViewer::clipHasAudio() const { return player != nullptr && player->holdsAudio(); }

// Maps a pixel to a sample through the visible range. With 441000 samples, a width of 400, a start
// of 0.2 and a length of 0.5, x = 100 gives 441000 * (0.25 * 0.5 + 0.2) = 143325. The result is
// not clamped, so an x outside the view can give a position outside the clip. Without a track it
// is 0.
double WaveformViewer::samplePositionAt (float x) const
{
    const auto n = (double) (player != nullptr ? player->getClipLength() : 0);
    const auto w = (double) juce::jmax (1, getWidth());
    return n * ((double) x / w * (double) viewLength + (double) viewStart);
}

bool WaveformViewer::isStacking() const { return player != nullptr && player->isStackingWhilePlaying(); }

void WaveformViewer::placeMarkers()
{
    for (int i = markers.size(); --i >= 0;)
        markers[i]->updatePosition (viewStart, viewLength);
}

//==============================================================================
void WaveformViewer::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto s = juce::jmax (15, h / 4);

    baseColour = findColour (10001).withRotatedHue (0.1f).withMultipliedSaturation (0.33f);
    // A gradient of one colour for now; rebuildWaveformPath adds a stop for each column.
    columnGradient = juce::ColourGradient (baseColour, (float) w, (float) (h / 2), baseColour, 0.0f, (float) (h / 2), false);

    if (player == nullptr)
        return;

    // With a clip the load button is a small square in the upper right corner; without one it sits
    // in the middle and grows with the height, from 15 pixels up.
    if (player->isLoaded())
        loadButton.setBounds (w - 20, 2, 18, 18);
    else
        loadButton.setBounds (w / 2 - s / 2, h / 2 - s, s, s);

    // The strip takes the bottom quarter even while hidden, so it needs no new layout when refresh
    // shows it.
    if (navigator != nullptr)
        navigator->setBounds (1, (3 * h) / 4, w - 2, h / 4);

    placeMarkers();
    rebuildWaveformPath();
}

// Builds the outline and its column colours together from the same levels. The upper edge runs
// from right to left, the lower edge back from left to right, and closing the path gives one shape
// that can be filled and stroked.
void WaveformViewer::rebuildWaveformPath()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (w < 20.0f || h < 10.0f)
        return;

    // Cleared before the checks below, so a hidden view or one without a track ends with an empty
    // path instead of an old outline. paint takes an outline of no length as the sign to try
    // again.
    outlinePath.clear();
    columnGradient = juce::ColourGradient (baseColour, w, (float) (getHeight() / 2), baseColour, 0.0f, (float) (getHeight() / 2), false);

    if (! isShowing() || player == nullptr)
        return;

    const auto c = (float) (getHeight() / 2);
    outlinePath.startNewSubPath (w, c);

    const auto n = (double) player->getClipLength();
    // With fewer than 100 samples in view the path keeps only its starting point and draws
    // nothing.
    if (n * (double) viewLength < 100.0)
        return;

    // Samples per pixel column: 441000 samples shown whole over 400 pixels give 1102.
    const auto spp = (int) (n * (double) viewLength / (double) w);
    const bool red = player->isRecording() || isStacking();
    const auto width = getWidth();

    for (int x = width - 2; x >= 1; --x)
    {
        // The same mapping as samplePositionAt, with the track's length read once for the whole
        // loop.
        const auto p = (int) (n * ((double) x / (double) w * (double) viewLength + (double) viewStart));
        const auto level = player->getWaveformLevel (p, spp, 0);

        auto colour = baseColour.withSaturation (0.3f + 0.2f * level)
                          .withBrightness (0.05f + 0.5f * level)
                          .withRotatedHue ((1.0f - level) * 0.1f);
        // the columns fade toward both edges
        const auto fade = 1.0f - 2.0f * std::trunc (std::abs ((float) x - w / 2.0f)) / w;
        colour = colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * fade));

        if (red)
            colour = colour.interpolatedWith (juce::Colour (0xffff0000), 0.5f);

        // The gradient starts at the right edge, so positions are counted from there: x = 100 of
        // 400 is stop 0.75. Going from right to left adds the stops in rising order.
        columnGradient.addColour (juce::jlimit (0.0, 1.0, 1.0 - (double) x / (double) w), colour);
        outlinePath.lineTo ((float) x, c - c * levelToHeight (level));
    }

    // The lower edge takes its levels with 1 as the last argument, where the upper edge used 0, so
    // the two halves can differ. The colours come from the upper edge alone.
    for (int x = 2; x <= width - 1; ++x)
    {
        const auto p = (int) (n * ((double) x / (double) w * (double) viewLength + (double) viewStart));
        outlinePath.lineTo ((float) x, c + c * levelToHeight (player->getWaveformLevel (p, spp, 1)));
    }

    outlinePath.closeSubPath();

    // Without a visible strip the outline is scaled to leave 4 pixels at each edge: at a width of
    // 400, x = 0 goes to 4 and 400 to 396. A strip 50 high in a view of 200 scales the height by
    // 167/200 and moves the centre from 100 to 75.5, clear of the strip.
    const auto strip = navigator != nullptr && navigator->isVisible() ? navigator->getHeight() : 0;
    outlinePath.applyTransform (juce::AffineTransform::scale ((w - 8.0f) / w, (h - 8.0f - (float) (strip / 2)) / h)
                                    .translated (4.0f, 4.0f - (float) (strip / 4)));
}

//==============================================================================
juce::String WaveformViewer::titleFor (const juce::ValueTree& meta, const juce::String& trackName, const juce::String& clipPath)
{
    // A valid tree is asked for its title alone; the track name stands in only when there is no
    // tree. If the chosen one is empty, the file name is used.
    auto title = meta.isValid() ? meta.getProperty ("title").toString() : trackName;

    if (title.isEmpty())
    {
        // stored Windows paths and local ones alike
        const auto cut = juce::jmax (clipPath.lastIndexOfChar ('/'), clipPath.lastIndexOfChar ('\\'));
        // Without a separator the cut is -1 and the whole path is kept. "C:\loops\bass_p.wav"
        // becomes "bass_p" here and "bass" at the end; only the last extension goes, so "a.b.wav"
        // gives "a.b".
        title = clipPath.substring (cut + 1);
        const auto dot = title.lastIndexOfChar ('.');
        if (dot >= 0)
            title = title.substring (0, dot);
    }

    if (title.endsWith ("_p"))
        title = title.dropLastCharacters (2);

    return title;
}

// Has three forms: a slim position bar for heights up to 30, a notice or download pie when there
// is no audio, and otherwise the full waveform. In the full form each layer covers the one before,
// so the order of the steps decides what stays visible.
void WaveformViewer::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    if (w < 70 || h < 10)
        return;

    // Catches up on an outline that was skipped because the view was not showing when it was last
    // built.
    if (isShowing() && outlinePath.getLength ({}, 0.6f) == 0.0f)
        rebuildWaveformPath();

    if (h <= 30)
    {
        for (auto* child : getChildren())
            child->setVisible (false);

        // The bar and the knob leave most of the area unpainted, so the parent has to be drawn
        // behind them.
        setOpaque (false);
        g.setColour (juce::Colour (0xff808080));
        g.fillRoundedRectangle (5.0f, (float) (h / 2 - 2), (float) (w - 10), 4.0f, 2.0f);

        const auto r = player != nullptr ? juce::jlimit (0.0f, 1.0f, player->getPlayPositionRatio()) : 0.0f;
        const auto d = 0.75f * (float) h;
        g.setColour (juce::Colours::white);
        // The knob's travel is the width less its diameter, so it stays inside at both ends: at
        // 200 by 24 the diameter is 18, and the left edge runs from 0 to 182.
        g.fillEllipse (((float) w - d) * r, (float) h / 2.0f - d / 2.0f, d, d);
        return;
    }

    g.fillAll (findColour (10034));

    const auto ink = findColour (10006).withAlpha ((juce::uint8) 0x80);
    auto drawNotice = [&] (const juce::String& text) {
        g.setFont (italicFont (11.0f));
        g.setColour (ink);
        g.drawText (text, 0, h / 2, w, h / 2, juce::Justification::centred, false);
    };

    if (player == nullptr || ! clipHasAudio())
    {
        if (player == nullptr)
        {
            drawNotice ("drop audio here");
        }
        else if (player->isDownloading())
        {
            // The percentage becomes a share of a full turn, so 25 draws a quarter pie.
            const auto q = juce::jlimit (0, 100, player->getStore().getDownloadProgress());
            juce::Path pie;
            pie.addPieSegment ((float) w / 2.0f - 20.0f, (float) h / 2.0f - 20.0f, 40.0f, 40.0f, 0.0f,
                               juce::MathConstants<float>::twoPi * (float) q / 100.0f, 0.0f);
            g.setColour (findColour (10006));
            g.fillPath (pie);
        }
        else
        {
            drawNotice (player->isBusy() ? "... loading ..." : "drop audio here");
        }

        // Cue positions have no meaning without audio, so the markers are hidden as well.
        for (auto* marker : markers)
            marker->setVisible (false);

        paintFrameAndDropHighlight (g);
        return;
    }

    auto& track = *player;
    const bool red = track.isRecording() || isStacking();

    if (track.isLoaded() && ! track.isLongerThanMinute())
    {
        const auto band = red ? juce::Colour (0xff8b0000) : juce::Colour (0x0dffffff);
        const auto measures = track.getParam (SamplePlayer::syncedLengthIndex) != nullptr
                                  ? track.valueOf (SamplePlayer::syncedLengthIndex)
                                  : 0.0f;
        juce::ColourGradient bands (band, 0.0f, 0.0f, juce::Colour(), (float) w, 0.0f, false);

        // Each measure starts with the band colour and fades to transparent. With 4 measures the
        // starts lie at 0.25, 0.5 and 0.75, and a clear stop 0.01 before each makes the edge
        // sharp. The strict comparison keeps a band from starting at the right edge.
        for (int k = 1; (float) k < measures; ++k)
        {
            const auto at = (double) k / (double) measures;
            bands.addColour (juce::jlimit (0.0, 1.0, at - 0.01), juce::Colour());
            bands.addColour (juce::jlimit (0.0, 1.0, at), band);
        }

        g.setGradientFill (bands);
    }
    else
    {
        g.setColour (juce::Colours::black);
    }

    g.fillAll();

    // the waveform
    g.setGradientFill (columnGradient);
    g.fillPath (outlinePath);
    g.fillRect (4.0f, (float) (h / 2), (float) (w - 12), 1.0f);

    const auto c1 = baseColour.withBrightness (0.7f);
    const auto c2 = c1.withSaturation (0.4f);
    const auto c4 = c2.withRotatedHue (0.1f).withMultipliedBrightness (0.4f);
    g.setGradientFill (juce::ColourGradient (c2, (float) w / 2.0f, (float) h / 2.0f, c4, (float) w / 4.0f, (float) h, true));
    g.strokePath (outlinePath, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (track.isLoaded())
    {
        g.setFont (italicFont (12.0f));
        g.setColour (ink);
        g.drawText (titleFor (track.getMetaTree(), track.getName(), track.getClip().getPath()),
                    5, h - 20, (2 * w) / 3, 20, juce::Justification::centredLeft, true);
    }

    if (track.isPlaying() || track.isRecording())
    {
        const auto rate = 10.0f * track.currentRate;
        const auto gain = juce::jlimit (0.0f, 1.0f, track.node.getAverageLevel());
        const auto k = red ? juce::Colour (0xffff0000)
                           : juce::Colour (0xff9acd32).withRotatedHue (rate / 200.0f).withMultipliedBrightness (0.4f + 0.6f * gain).withAlpha (0.4f);

        // Only a short clip playing without a loop follows its envelope; for recording, loops and
        // long clips the mark keeps full strength.
        auto envelope = 1.0f;
        if (! red && ! track.isLooping() && ! track.isLongerThanMinute())
            envelope = juce::jlimit (0.0f, 1.0f, track.getEnvelope().getLevel());

        paintPlayPosition (g, outlinePath, k, envelope, true);
    }

    if (! track.canUseCurrentContent())
    {
        // A light gold wash, at a fifth of full opacity, laid over the finished waveform while the
        // content may not be used. The unlock button is shown under the same condition.
        g.setColour (juce::Colour (0xffdaa520).withAlpha ((juce::uint8) 51));
        g.fillAll();
    }

    paintFrameAndDropHighlight (g);
}

// Needs a track, which it uses without a check; paint calls it only after its own test. It draws a
// trail behind the position, a thin line at low speed and a glow inside the waveform.
void WaveformViewer::paintPlayPosition (juce::Graphics& g, const juce::Path& outline, juce::Colour colour, float envelope, bool lineWhenSlow)
{
    auto& track = *player;
    const bool red = track.isRecording() || isStacking();
    const auto w = getWidth(), h = getHeight();
    const auto n = (double) track.getClipLength();
    // The visible range in samples: 1000 samples with a start of 0.2 and a length of 0.5 give 200
    // to 700, so position 450 lands in the middle of the view.
    const auto s = (int) (n * (double) viewStart);
    const auto e = (int) (n * (double) viewLength + (double) s);
    // While recording, the mark follows the place being written, otherwise the place being read.
    const auto p = (int) (track.isRecording() ? track.getShifter().getWritePosition() : (double) track.getShifter().getReadPosition());

    // an empty range has no place to mark
    if (e <= s || p < s || p > e)
        return;

    const auto x = (float) (p - s) / (float) (e - s) * (float) w;
    const auto rate = 10.0f * track.currentRate;
    const auto k = colour.withRotatedHue ((1.0f - envelope) * 0.3f).withMultipliedAlpha (envelope);

    // The trail is 20 pixels long at a rate of 1 and grows with the rate. A negative rate puts its
    // far end to the right of the position, so it still lies behind the movement.
    juce::ColourGradient trail (juce::Colour(), x - 2.0f * rate, 0.0f, k, x, 0.0f, false);
    trail.addColour (1.0, juce::Colour());
    g.setGradientFill (trail);

    // A rectangle needs a positive width, so reverse play starts it at the position and extends it
    // to the right.
    if (rate > 0.0f)
        g.fillRect (x - 2.0f * rate, 0.0f, 2.0f * rate, (float) h);
    else
        g.fillRect (x, 0.0f, -2.0f * rate, (float) h);

    // Below a rate of 0.2 the trail is under 4 pixels and hard to see, so a line marks the spot;
    // the test also covers negative rates.
    if (lineWhenSlow && rate < 2.0f)
    {
        g.setColour (k);
        g.drawLine (x, 0.0f, x, (float) h, 2.0f);
    }

    const auto glow = juce::Colour (red ? 0xffff4500 : 0xffffebcd).withAlpha ((juce::uint8) juce::roundToInt (envelope * 255.0f));
    juce::ColourGradient highlight (juce::Colour(), x - 5.0f * rate, 0.0f, glow, x, 0.0f, false);
    // The second stop at 1.0 makes everything beyond the position transparent. It is needed
    // because the whole outline is filled next, and the glow colour would otherwise run on past
    // the mark.
    highlight.addColour (1.0, juce::Colour());
    g.setGradientFill (highlight);
    g.fillPath (outline);
}

void WaveformViewer::paintFrameAndDropHighlight (juce::Graphics& g)
{
    paintPanelBackground (g, *this, juce::Colour());

    if (dragOver)
    {
        g.setColour (juce::Colour (0xffadff2f));
        g.drawRect (0, 0, getWidth(), getHeight(), 2);
        setMouseCursor (juce::MouseCursor::CopyingCursor);
    }
}

//==============================================================================
void WaveformViewer::timerCallback()
{
    if (! isShowing() || player == nullptr)
        return;

    // Recording and stacking change the audio itself, so the outline is rebuilt at each tick;
    // plain playing moves only the mark and needs just a repaint.
    if (player->isRecording() || isStacking())
        rebuildWaveformPath();

    if (player->isPlaying() || player->isRecording() || player->isDownloading())
        repaint();

    // Done on the timer, so the track is still steered toward the target while the pointer rests
    // and sends no drag events.
    updateScrubbing();
}

void WaveformViewer::updateScrubbing()
{
    // without a rate there is no distance in time to steer by
    if (player == nullptr || scrubTarget == -1.0 || player->getSampleRate() <= 0.0)
        return;

    // A target of -1 means no scrub is under way; mouseDrag sets it and mouseUp puts it back.
    player->scrubTo ((int) scrubTarget);
}

void WaveformViewer::mouseDown (const juce::MouseEvent& e)
{
    if (player == nullptr)
        return;

    // Allows one drag out of the view for each press.
    dragOutStarted = false;

    // a look at the clip's store data for curators; the service guards the data itself
    if (player->getStore().isPrivilegedAccount() && e.mods.isRightButtonDown())
    {
        juce::PopupMenu menu;
        const auto meta = player->getMetaTree();

        for (const auto& child : meta)
        {
            juce::PopupMenu sub;
            for (int i = 0; i < child.getNumProperties(); ++i)
            {
                const auto name = child.getPropertyName (i);
                // The entries are disabled and carry no action, so the menu is for reading only.
                sub.addItem (name.toString() + ": " + child.getProperty (name).toString(), false, false, nullptr);
            }
            menu.addSubMenu (child.getType().toString(), sub);
        }

        menu.addSeparator();

        for (int i = 0; i < meta.getNumProperties(); ++i)
        {
            const auto name = meta.getPropertyName (i);
            menu.addItem (name.toString() + ": " + meta.getProperty (name).toString(), false, false, nullptr);
        }

        const auto options = juce::PopupMenu::Options().withTargetComponent (this);
        if (menuLauncher != nullptr)
            menuLauncher (menu, options);
        else
            menu.showMenuAsync (options);
    }

    if (! clipHasAudio())
        return;

    // The press moves the position at once and starts scrubbing; mouseUp ends scrubbing and writes
    // 1 back to the parameter set to 0 here, so the two must stay in step.
    player->getShifter().seek (samplePositionAt (e.position.x), 0.0, 1.0f);
    player->setValueOf (SamplePlayer::freqIndex, 0.0f);
    player->setScrubbing (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    player->focus();
}

void WaveformViewer::mouseDrag (const juce::MouseEvent& e)
{
    if (! clipHasAudio())
        return;

    // decided by the event's own position, not the pointer's state on the desktop
    if (! dragOutStarted && player->canUseCurrentContent() && ! getLocalBounds().contains (e.getPosition())
        && juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > dragOutDistance)
    {
        const auto path = player->getClip().getFilePath();

        if (path.isNotEmpty())
        {
            // Set before the drag starts, so further events of this press do not start another. A
            // clip without a file leaves it unset and only scrubs.
            dragOutStarted = true;

            if (externalDragLauncher != nullptr)
                externalDragLauncher ({ path });
            else
                juce::DragAndDropContainer::performExternalDragDropOfFiles ({ path }, false, this, nullptr);
        }
    }

    scrubTarget = (double) (float) samplePositionAt (e.position.x);

    // Scrubbing steers a running track, so a stopped one is launched at the target first.
    if (! player->isPlaying())
        player->launchAt ((int) scrubTarget, 1.0f);
}

// Releases that belong to another component, such as a child, are ignored.
void WaveformViewer::mouseUp (const juce::MouseEvent& e)
{
    if (! clipHasAudio() || e.eventComponent != this)
        return;

    player->setValueOf (SamplePlayer::freqIndex, 1.0f);
    scrubTarget = -1.0;
    player->setScrubbing (false);

    if (! player->isPlaying())
    {
        // If the track is not playing after the scrub, it is launched at the release point. In
        // play mode 2, or when the position has reached the end, it is stopped again at once.
        player->launchAt ((int) samplePositionAt (e.position.x), 1.0f);

        if (player->getPlayMode() == 2 || player->getPlayPositionRatio() >= 1.0f)
            player->stop();
    }
}

void WaveformViewer::mouseExit (const juce::MouseEvent& e)
{
    dragOver = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    ColorShiftingComponent::mouseExit (e);
}

//==============================================================================
void WaveformViewer::buttonClicked (juce::Button* button)
{
    if (player == nullptr)
        return;

    if (button == &loadButton)
    {
        // The same button loads and clears: with a clip present a click empties the track, and no
        // menu opens.
        if (player->isLoaded())
        {
            player->clear();
            loadButton.setToggleState (false, juce::dontSendNotification);
            return;
        }

        auto menu = player->createLoadMenu();
        const auto options = juce::PopupMenu::Options().withTargetComponent (&loadButton);

        if (menuLauncher != nullptr)
        {
            // An installed launcher receives the menu in place of the screen, and no result is
            // handled here.
            menuLauncher (menu, options);
            return;
        }

        // a result after the view has gone is dropped
        juce::WeakReference<WaveformViewer> view (this);
        menu.showMenuAsync (options, [view] (int result) {
            if (auto* v = view.get(); v != nullptr && v->player != nullptr)
                v->player->handleLoadMenuResult (result);
        });
    }
    else if (button == &unlockButton)
    {
        purchaseClip();
    }
    else if (button == &refreshButton)
    {
        player->purchaseAudio (true);
    }
}

void WaveformViewer::purchaseClip()
{
    // One purchase at a time: clicks made while one is running are dropped.
    if (player == nullptr || purchaseRunning)
        return;

    auto* library = screen->getLibraryManager();
    if (library == nullptr)
        return;

    auto* client = &library->getClient();
    // The request is built here, on the message thread. An empty one ends the attempt before
    // purchaseRunning is set, so the button stays usable.
    const auto request = client->makeClipPurchase (player->getAssetId());
    if (request.isEmpty())
        return;

    // The purchase waits for the service on a thread of its own; its outcome comes back to the
    // message thread, where the balance is stored, shown and the track's clip announced.
    purchaseRunning = true;
    juce::WeakReference<WaveformViewer> view (this);
    // The track is held weakly and by its base type, hence the cast when the reply arrives. It is
    // the track of the click, even if the view shows another by then.
    juce::WeakReference<InternalPlugin> track (player);
    auto keepAlive = screen;

    juce::Thread::launch ([keepAlive, client, request, view, track] {
        // The background part uses only the client and the request; the weak references are merely
        // passed along and are first resolved on the message thread.
        auto reply = client->sendClipPurchase (request);

        juce::MessageManager::callAsync ([keepAlive, client, reply, view, track] {
            // Applied whether or not the view and the track still exist, since the purchase has
            // already been sent.
            client->applyClipPurchase (reply);

            if (auto* t = dynamic_cast<SamplePlayer*> (track.get()))
                t->clipChange.sendChangeMessage();

            if (auto* v = view.get())
            {
                v->purchaseRunning = false;
                v->refresh();
            }
        });
    });
}

//==============================================================================
bool WaveformViewer::isInterestedInDragSource (const SourceDetails& details)
{
    // Decides by the drag's description alone: a few fixed words, an absolute path or an address
    // of the store. Anything else gets no highlight and no drop.
    const auto text = details.description.toString();

    if (text == "File Tree" || text == "Sample" || text == "drum" || juce::File::isAbsolutePath (text))
        return true;

    // only https addresses of the store's own hosts are fetched
    return juce::URL::isProbablyAWebsiteURL (text) && StoreRights::isStoreDownloadAddress (juce::URL (text));
}

void WaveformViewer::itemDragEnter (const SourceDetails&)
{
    // The flag is shared by drags from inside the program and files from outside; paint draws the
    // green frame from it.
    dragOver = true;
    repaint();
}

void WaveformViewer::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void WaveformViewer::fileDragEnter (const juce::StringArray&, int, int)
{
    dragOver = true;
    repaint();
}

void WaveformViewer::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

void WaveformViewer::itemDropped (const SourceDetails& details)
{
    const auto text = details.description.toString();

    if (player != nullptr)
    {
        // This description names only the kind of source, so the file is taken from the tree's
        // selection; an empty selection loads nothing.
        if (text == "File Tree")
        {
            if (auto* tree = dynamic_cast<juce::FileTreeComponent*> (details.sourceComponent.get()))
                if (const auto file = tree->getSelectedFile (0); file != juce::File())
                    player->loadMediaFile (file.getFullPathName());
        }
        else if (juce::File::isAbsolutePath (text))
        {
            player->loadMediaFile (text);
        }
        else if (juce::URL::isProbablyAWebsiteURL (text) && StoreRights::isStoreDownloadAddress (juce::URL (text)))
        {
            const juce::URL url (text);
            // A file already in the downloads is loaded directly; otherwise the store is asked to
            // fetch the address.
            const auto localPath = player->getStore().localPathForUrl (url);
            const juce::File local (juce::File::isAbsolutePath (localPath) ? localPath : juce::String());

            // the address is outside text: only a regular file inside the downloads is taken as its copy
            if (localPath.isNotEmpty() && local.existsAsFile() && local.isAChildOf (downloadsFolder()))
                player->loadMediaFile (local.getFullPathName());
            else
                player->getStore().downloadStoreAudio (url);
        }
    }

    // Reset on each path, including a drop that loaded nothing, because a drop ends the drag
    // without an exit call.
    dragOver = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void WaveformViewer::filesDropped (const juce::StringArray& files, int, int)
{
    // Only the first file of a drop is loaded, as the view shows a single clip.
    if (player != nullptr && ! files.isEmpty())
        player->loadMediaFile (files[0]);

    dragOver = false;
    repaint();
}
