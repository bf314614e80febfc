#pragma once

#include "ui/toolkit/QM_Button.h"

#include <memory>

class EngineContext;
class SamplePlayer;

// The transport panel's round launch button: filled with the track's state colour, flashing while a
// start or stop is pending (on odd quarter notes of the shared transport, else every 300 ms), with the
// icon of what a press would do. It draws recoloured copies of the shared icons, never the icons
// themselves. Message thread.
class LaunchButton : public QM_Button, private juce::Timer
{
public:
    explicit LaunchButton (SamplePlayer& player);
    ~LaunchButton() override;

    // The fill at a time of the millisecond counter; starts flashing in states 7 and 8.
    juce::Colour getFillAt (juce::uint32 now);
    // The icon set's index for the track's state, and whether it is drawn dark red.
    int getIconIndex (bool* darkRed = nullptr);
    bool isFlashing() const { return isTimerRunning(); }

    static constexpr int flashIntervalMs = 300;

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    SamplePlayer& player;
    juce::uint32 flashStart = 0;
    std::shared_ptr<EngineContext> engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaunchButton)
};

// A small transport button on one of the track's command parameters: its body lit and its icon
// switched by the track's state, as each kind says.
class TransportButton : public QM_Button
{
public:
    enum class Kind
    {
        play,
        stop,
        record,
        stack
    };

    // Repaints on each change message of the track.
    TransportButton (SamplePlayer& player, Kind kind);
    ~TransportButton() override;

    bool isLit();
    bool showsOnIcon();

    void paint (juce::Graphics& g) override;

protected:
    struct Repainter : public juce::ChangeListener
    {
        explicit Repainter (juce::Component& c) : owner (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { owner.repaint(); }
        juce::Component& owner;
    };

    SamplePlayer& player;
    const Kind kind;
    Repainter repainter { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportButton)
};

struct PlayButton : public TransportButton
{
    explicit PlayButton (SamplePlayer& p) : TransportButton (p, Kind::play) {}
};

struct StopButton : public TransportButton
{
    explicit StopButton (SamplePlayer& p) : TransportButton (p, Kind::stop) {}
};

struct RecButton : public TransportButton
{
    explicit RecButton (SamplePlayer& p) : TransportButton (p, Kind::record) {}
};

struct StackButton : public TransportButton
{
    explicit StackButton (SamplePlayer& p) : TransportButton (p, Kind::stack) {}
};

// The transport buttons' body: the shared button painter, lit as the caller says, never pressed.
void drawTransportButtonBackground (juce::Graphics& g, juce::Component& button, bool mouseOver, bool lit);
