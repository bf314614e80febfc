/*
 * Converts between a cue's place in the clip and a place on screen, in both directions.
 * updatePosition() turns the stored fraction into an x inside the parent, while mouseDrag() turns
 * the pointer into a fraction, stores it in the track and then calls updatePosition() to move the
 * marker. The track pointer is a plain one and is tested only for null, so the track has to
 * outlive the marker.
 */
#include "ui/editor/PositionIndicator.h"

#include "looper/SamplePlayer.h"
#include "ui/editor/WaveformViewer.h"

PositionIndicator::PositionIndicator (SamplePlayer* playerToUse, int index) : player (playerToUse), cueIndex (index)
{
    // The marker listens to its own keys, so they reach the two-argument keyPressed() below.
    addKeyListener (this);
}

PositionIndicator::~PositionIndicator() { removeKeyListener (this); }

juce::Colour PositionIndicator::colourFor (int index)
{
    return juce::Colour (0xff00ff00).withRotatedHue ((float) index / 12.0f).withBrightness (0.6f);
}

void PositionIndicator::updatePosition (float viewStart, float viewLength)
{
    if (player == nullptr || cueIndex >= SamplePlayer::numCues || cueIndex < 0)
        return;

    // A position of -1 stands for a cue that is not set.
    const auto v = player->getCuePosition (cueIndex);

    // a recording has no cues to show yet
    if (v == -1.0f || player->isRecording() || viewLength <= 0.0f || v < viewStart || v > viewStart + viewLength)
    {
        setVisible (false);
        return;
    }

    auto* parent = getParentComponent();
    const auto w = parent != nullptr ? parent->getWidth() : 0;
    const auto h = parent != nullptr ? parent->getHeight() : 0;
    // The range maps onto the parent's width less 4 pixels at each side, and 10 is half the
    // marker's width. With a parent 408 wide, a view from 0.25 of length 0.5 and a cue at 0.5, x
    // is 200 + 4 - 10 = 194, which puts the line at 204, the parent's middle.
    const auto x = (int) ((float) (w - 8) * (v - viewStart) / viewLength + 4.0f - 10.0f);

    if (x != getX() || getHeight() != h - 10)
    {
        setBounds (x, 5, 20, h - 10);
        repaint();
    }

    // shown also when its place did not change: the cue views pick cues by their markers
    setVisible (true);
}

void PositionIndicator::mouseDrag (const juce::MouseEvent& e)
{
    auto* view = dynamic_cast<WaveformViewer*> (getParentComponent());
    if (player == nullptr || view == nullptr)
        return;

    // on screen, after every transform of the ancestors
    const auto viewArea = view->getScreenBounds();
    const auto pointer = e.getScreenPosition();
    // Past either edge the cue stops at the end of the visible range. A pointer a quarter of the
    // way across a view that starts at 0.5 with length 0.2 gives 0.25 * 0.2 + 0.5 = 0.55.
    const auto f = viewArea.getWidth() > 0
                       ? juce::jlimit (0.0f, 1.0f, (float) (pointer.x - viewArea.getX()) / (float) viewArea.getWidth())
                       : 0.0f;

    player->setCuePosition (cueIndex, f * view->getViewLength() + view->getViewStart());
    player->sendChangeMessage();
    // Change messages are delivered later, so the marker is placed directly to keep up with the
    // pointer.
    updatePosition (view->getViewStart(), view->getViewLength());
}

bool PositionIndicator::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    const bool deleteKey = key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey;

    // the track announces the unset cue, so the views lay their markers out again
    if (player != nullptr && deleteKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
        player->clearCue (cueIndex);

    // other key listeners still see the key
    return false;
}

void PositionIndicator::paint (juce::Graphics& g)
{
    auto colour = colourFor (cueIndex);

    if (hasKeyboardFocus (true))
        colour = colour.withBrightness (1.0f);
    else if (isMouseOver())
        colour = colour.withMultipliedBrightness (1.1f);

    g.setColour (colour);
    const auto w = getWidth(), h = getHeight();

    // At 30 pixels or less there is no room for the number, and only the line is drawn.
    if (h <= 30)
    {
        if (h > 0)
            g.fillRect (w / 2, 0, 1, h);
        return;
    }

    g.drawText (juce::String (cueIndex + 1), 0, 0, w, 15, juce::Justification::centred, true);
    g.fillRect (w / 2, 15, 1, h - 15);
}
