/*
 * Draws the loop carousel and moves its pads. LoopSpaceDisplay keeps a pad for a track and, under
 * the same index, that pad's gliding position. Its timer calls resized every 50 ms, and each call
 * moves the pads one step towards places worked out from the track count and the selected track.
 * Each LooperSpacePad repaints on a timer of its own, reading its track's state afresh, so no
 * track has to report its play position. Change messages only alter the lists of pads and
 * positions; the next timer step then lays them out.
 */
#include "ui/editor/LoopSpaceDisplay.h"

#include "framework/EngineContext.h"
#include "framework/ThemeIds.h"
#include "fxchain/EffectsHost.h"
#include "looper/RivettaProcessor.h"
#include "looper/SamplePlayer.h"
#include "ui/editor/TrackListFollower.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Maps a linear gain to 0..1 over a 60 dB range: full scale gives 1, a gain of 0.5 is about -6 dB
// and gives about 0.9, and anything at or below -60 dB gives 0. The -100 dB floor keeps silence
// finite, and the clamp holds gains above 1 at 1.
float levelToProportion (float level)
{
    const auto dB = juce::Decibels::gainToDecibels (level, -100.0f);
    return juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 60.0f);
}

// Null for a missing processor or an index past its last parameter, so the constructor can bind
// its buttons without tests of its own.
MidiParam* paramOf (RivettaProcessor* processor, int index)
{
    return processor != nullptr && index < processor->getNumParams() ? processor->getParam (index) : nullptr;
}
} // namespace

LooperSpacePad::LooperSpacePad (SamplePlayer* playerToShow) : engine (EngineContext::getProcess())
{
    const auto red = juce::Colours::red;
    const auto r = juce::Random().nextFloat();
    // Only the hue is random: red's hue plus r, with red's full saturation and brightness. paint
    // derives its shades from this colour, so a pad keeps its hue for as long as it lives.
    colour = juce::Colour (red.getHue() + r, red.getSaturation(), red.getBrightness(), red.getFloatAlpha());
    setPlayer (playerToShow);
    startTimer (timerIntervalMs);
}

LooperSpacePad::~LooperSpacePad() { stopTimer(); }

void LooperSpacePad::setPlayer (SamplePlayer* newPlayer)
{
    player = newPlayer;
    repaint();
}

// The downcast holds because setPlayer, the only writer of the reference, takes nothing but a
// SamplePlayer.
SamplePlayer* LooperSpacePad::getPlayer() const { return static_cast<SamplePlayer*> (player.get()); }

void LooperSpacePad::mouseDown (const juce::MouseEvent&)
{
    if (auto* track = getPlayer())
        track->focus();
}

// Walks the pad's width once, turning each pixel column into an angle, so the two-bar window
// closes into a ring. Louder audio pushes the outer edge out and the inner edge in.
void LooperSpacePad::paint (juce::Graphics& g)
{
    auto* track = getPlayer();
    if (track == nullptr)
        return;

    const auto w = (float) getWidth();
    if (getWidth() <= 0)
        return;

    auto& clip = track->getClip();
    // A loading clip counts as empty, so its levels are not read. The ring then collapses to a
    // circle at 0.15 of the width, where both radii meet.
    const auto length = clip.isLoading() ? 0 : clip.getNumSamples();
    const bool holdsAudio = length > 0;
    const bool looping = track->isLooping();
    const auto readPosition = (double) (int) track->getShifter().getReadPosition();
    const auto window = 2.0 * (double) engine->getSamplesPerBar();
    // Each column covers this many samples: with 96000 samples per bar and a 200 pixel pad the
    // window is 192000 and a column spans 960.
    const auto samplesPerPixel = (int) (window / (double) w);

    juce::Path outer, inner;

    for (int step = 0, f = getWidth() - 1; f >= 0; --f, ++step)
    {
        auto v = 0.0f;

        if (holdsAudio)
        {
            // Column 0 lies one bar before the play position and the middle column lies on it.
            auto p = (int) (readPosition - window / 2.0 + ((double) f / (double) w) * window);
            if (looping && (p < 0 || p >= length))
                p = ((p % length) + length) % length;
            // C++'s remainder keeps the sign of p, so the length is added and the remainder taken
            // again: with length 1000, p = -100 gives -100, then 900. A looping clip thus shows
            // its end before its start.
            v = levelToProportion (track->getWaveformLevel (p, samplesPerPixel, -1));
        }

        // The minus signs on the points below turn the ring by half a circle. The middle column,
        // at pi + startAngle, therefore lands in the direction of startAngle, where the play mark
        // is drawn.
        const auto theta = 2.0f * pi * (float) f / w + startAngle;
        // At full level the radii are 0.5 and 0.05 of the width, so the ring touches the pad's
        // edge but never closes its hole.
        const auto ro = (0.15f + 0.35f * v) * w, ri = (0.15f - 0.1f * v) * w;
        const juce::Point<float> o (-ro * std::cos (theta), -ro * std::sin (theta));
        const juce::Point<float> i (-ri * std::cos (theta), -ri * std::sin (theta));

        if (step == 0)
        {
            outer.startNewSubPath (o);
            inner.startNewSubPath (i);
        }
        else
        {
            outer.lineTo (o);
            inner.lineTo (i);
        }
    }

    const auto shift = juce::AffineTransform::translation ((float) (getWidth() / 2), (float) (getHeight() / 2));
    inner.closeSubPath();
    inner.applyTransform (shift);
    outer.closeSubPath();
    outer.applyTransform (shift);

    const bool selected = track->isSelected();
    const bool playing = track->isPlaying();
    const bool redTinted = track->isRecording() || track->isStackingWhilePlaying();

    auto c = selected ? colour.withMultipliedBrightness (0.8f)
                      : colour.withMultipliedBrightness (0.3f).withMultipliedSaturation (0.5f);
    if (redTinted)
        c = c.interpolatedWith (juce::Colours::red, 0.9f);

    const juce::Point<float> centre ((float) getWidth() / 2.0f, (float) getHeight() / 2.0f);
    const juce::Point<float> rim (std::cos (startAngle), std::sin (startAngle));
    // The gradient is centred on the edge opposite the play position. The ring is nearly
    // transparent there, where the two ends of the window meet, and reaches its full colour two
    // thirds of the width away.
    const auto p0 = centre - rim * (w / 2.0f);

    juce::ColourGradient gradient (c.withRotatedHue (-0.3f).withAlpha ((juce::uint8) 13),
                                   p0,
                                   c,
                                   { p0.x + (float) ((2 * getWidth()) / 3), p0.y },
                                   true);
    gradient.addColour (0.5, c.withRotatedHue (-0.2f).withAlpha ((juce::uint8) 26));

    if (! outer.isEmpty() && ! g.getClipBounds().isEmpty())
    {
        g.setGradientFill (gradient);
        g.fillPath (outer);
    }

    const auto rimColour = selected ? colour.withRotatedHue (0.15f)
                                    : colour.withMultipliedBrightness (0.3f).withMultipliedSaturation (0.5f).withRotatedHue (0.1f);
    // Only the last stop changes, so the outline fades at the same place as the fill.
    gradient.setColour (gradient.getNumColours() - 1, rimColour);
    g.setGradientFill (gradient);
    g.strokePath (outer, juce::PathStrokeType (2.0f));

    if (playing)
    {
        // The mark takes its length from the level at the play position, by the same radii as the
        // ring, so it spans the ring's thickness there.
        const auto vp = levelToProportion (track->getWaveformLevel ((int) readPosition, (int) clip.getLevelResolution(), -1));
        g.setColour (findColour (ThemeIds::accentColourId));
        g.drawLine ({ centre + rim * ((0.15f + 0.35f * vp) * w), centre + rim * ((0.15f - 0.1f * vp) * w) }, 2.0f);
    }

    // The fill of the outer path covers the whole disc. The hole exists only because the inner
    // path is painted over it, which must therefore come last.
    g.setColour (redTinted ? juce::Colours::darkred.withMultipliedBrightness (0.5f) : juce::Colours::black);
    g.fillPath (inner);
}

//==============================================================================
LoopSpaceDisplay::LoopSpaceDisplay (RivettaProcessor* processorToShow)
    : processor (processorToShow),
      nextButton (paramOf (processorToShow, RivettaProcessor::nextLoopIndex)),
      previousButton (paramOf (processorToShow, RivettaProcessor::previousLoopIndex))
{
    if (processor != nullptr)
        for (int i = 0; i < processor->getNumTracks(); ++i)
            addPadFor (processor->getTrack (i));

    addAndMakeVisible (nextButton);
    nextButton.setAlwaysOnTop (true);
    nextButton.setStyle (9);
    addAndMakeVisible (previousButton);
    previousButton.setAlwaysOnTop (true);
    previousButton.setStyle (10);

    if (processor != nullptr)
    {
        // Both broadcasters lead to the same callback, which ignores the sender and compares the
        // whole track list.
        if (auto* selected = processor->getSelectedLoop())
            selected->addChangeListener (this);
        processor->addChangeListener (this);
    }

    startTimer (timerIntervalMs);
}

LoopSpaceDisplay::~LoopSpaceDisplay()
{
    stopTimer();

    if (processor != nullptr)
    {
        if (auto* selected = processor->getSelectedLoop())
            selected->removeChangeListener (this);
        processor->removeChangeListener (this);
    }

    positions.clear();
    pads.clear();
}

// Appends a pad and a matching position. A new position is (0, 0), so a new pad glides in from the
// top left corner.
LooperSpacePad* LoopSpaceDisplay::addPadFor (SamplePlayer* track)
{
    auto* pad = pads.add (std::make_unique<LooperSpacePad> (track));
    addAndMakeVisible (*pad);

    while (positions.size() < pads.size())
        positions.add ({});

    return pad;
}

void LoopSpaceDisplay::paint (juce::Graphics& g) { g.fillAll (findColour (ThemeIds::listBackgroundColourId)); }

// One step of the glide. The buttons are placed first, so they have their bounds even when the
// carousel can't be laid out.
void LoopSpaceDisplay::resized()
{
    const auto W = getWidth(), H = getHeight();

    previousButton.setBounds (0, H - 60, 30, 20);
    nextButton.setBounds (30, H - 60, 30, 20);

    // The height is a divisor below. While there are more tracks than pads the layout waits.
    if (processor == nullptr || H <= 0 || processor->getNumTracks() > pads.size())
        return;

    auto* selectedLoop = processor->getSelectedLoop();
    auto* selectedHost = selectedLoop != nullptr ? selectedLoop->getHost() : nullptr;
    int s = -1;

    for (int i = 0; i < processor->getNumTracks(); ++i)
    {
        auto* track = processor->getTrack (i);

        if (i == pads.size())
            addPadFor (track);

        // Tracks are matched to the selection by their effects host; if several share it, the last
        // one counts.
        if (track != nullptr && track->getEffectsHost() == selectedHost)
            s = i;
    }

    // With nothing selected, selectedHost is null and could equal the host of a track that has
    // none, so it is tested as well as s.
    if (s < 0 || selectedHost == nullptr || s >= pads.size())
        return;

    pads.getUnchecked (s)->toFront (false);

    const auto n = pads.size();
    const bool landscape = W > H;
    const auto a = (float) W / (float) H;
    const auto rx = landscape ? 0.0f : (float) (W / 3), ry = landscape ? (float) (H / 3) : 0.0f;
    const juce::Point<float> centre = landscape ? juce::Point<float> ((float) (W / 2), (float) (H / 3))
                                                : juce::Point<float> ((float) (W / 3), (float) (H / 2));
    // The unit of pad size. For 600 x 300 it is 60; the front place is (300, 150), which scales it
    // by 3 to 180 pixels, and the place opposite is (300, 50), which gives about 100.
    const auto m = juce::jmin (H / 5, W / 5);

    for (int k = 0; k < n; ++k)
    {
        auto* pad = pads.getUnchecked (k);
        // The angle counts places after the selected pad, which gets 0. Adding n keeps the
        // remainder from going negative: with n = 4 and s = 3, pad 0 gets (4 + 0 - 3) % 4 = 1, a
        // quarter turn.
        const auto theta = 2.0f * pi * (float) ((n + k - s) % n) / (float) n;

        if (landscape)
            pad->startAngle = -1.5707964f;

        // Angle 0 is the lowest point in landscape and the rightmost in portrait. The aspect ratio
        // stretches the circle along the longer side and flattens it along the other.
        const juce::Point<float> target (centre.x + (rx * std::cos (theta) - ry * std::sin (theta)) * a,
                                         centre.y + (rx * std::sin (theta) + ry * std::cos (theta)) / a);

        auto smoothed = [] (float old, float aim) {
            // Without the snap a pad would creep towards its place and never quite reach it. A
            // distance of 100 pixels takes 66 steps, about 3.3 seconds.
            const auto next = 0.9f * old + 0.1f * aim;
            return std::abs (next - aim) < 0.1f ? aim : next;
        };

        const auto old = positions[k];
        const juce::Point<float> now (smoothed (old.x, target.x), smoothed (old.y, target.y));
        // The position is kept as floats because component bounds are whole pixels, which would
        // swallow the small steps near the end of a glide.
        positions.set (k, now);

        pad->setCentrePosition ((int) now.x, (int) now.y);
        // The size follows the gliding position rather than the target, so a pad grows as it comes
        // forward.
        const auto scale = landscape ? 4.0f * now.y / (float) H + 1.0f : 4.0f * now.x / (float) W + 1.0f;
        const auto size = (int) (scale * (float) m);
        pad->setSize (size, size);
    }
}

void LoopSpaceDisplay::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (processor == nullptr)
        return;

    // The second callback drops the position at the removed index; otherwise the later pads would
    // take over their neighbours' positions.
    followTrackList (
        *processor, pads, [this] (SamplePlayer* track) { addPadFor (track); }, [this] (int index) { positions.remove (index); });
}
