#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/JuceTest.h"

// Mouse input for screen tests. Direct events call a component's handlers themselves, for presses and
// drags whose effect is the handler's own; peer-driven events go through the window the component sits
// in, as the windowing system's would, so hover, the button-down state and mouse listeners are real.
namespace rivetta::test
{
// A mouse event at pos (component coordinates) whose press was at downPos; the left button is held
// unless the modifiers name another.
inline juce::MouseEvent mouseEvent (juce::Component& c,
                                    juce::Point<float> pos,
                                    juce::Point<float> downPos,
                                    juce::ModifierKeys mods = {},
                                    int clicks = 1)
{
    if (! mods.isAnyMouseButtonDown())
        mods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);

    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             pos,
                             mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &c,
                             &c,
                             now,
                             downPos,
                             now,
                             clicks,
                             pos != downPos);
}

inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = {}, int clicks = 1)
{
    return mouseEvent (c, pos, pos, mods, clicks);
}

// A press, optional drags and a release through the component's own handlers.
inline void click (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = {})
{
    c.mouseDown (mouseEvent (c, pos, mods));
    c.mouseUp (mouseEvent (c, pos, mods));
}

// Puts a component on the desktop as a window of its own for as long as the object lives.
class OnDesktop
{
public:
    explicit OnDesktop (juce::Component& c, juce::Point<int> screenPosition = { 100, 100 }) : component (c)
    {
        component.setTopLeftPosition (screenPosition);
        component.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        component.setVisible (true);
        pumpMessages (20);
    }

    ~OnDesktop()
    {
        if (component.isOnDesktop())
            component.removeFromDesktop();
    }

    juce::ComponentPeer& peer() const
    {
        auto* p = component.getPeer();
        jassert (p != nullptr);
        return *p;
    }

private:
    juce::Component& component;
    JUCE_DECLARE_NON_COPYABLE (OnDesktop)
};

// Mouse events sent through the peer of the window that holds the component; positions are in the
// component's own coordinates. Each call sends one event and delivers what it posts.
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& c) : component (c) {}

    void move (juce::Point<float> pos, juce::ModifierKeys mods = {}) { send (pos, mods.withoutMouseButtons()); }
    void press (juce::Point<float> pos, juce::ModifierKeys mods = {})
    {
        send (pos, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
    }
    void rightPress (juce::Point<float> pos, juce::ModifierKeys mods = {})
    {
        send (pos, mods.withFlags (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier));
    }
    void drag (juce::Point<float> pos, juce::ModifierKeys mods = {})
    {
        send (pos, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
    }
    void release (juce::Point<float> pos, juce::ModifierKeys mods = {}) { send (pos, mods.withoutMouseButtons()); }

    void clickAt (juce::Point<float> pos, juce::ModifierKeys mods = {})
    {
        move (pos, mods);
        press (pos, mods);
        release (pos, mods);
    }

    // Moves the pointer off the window (to the screen's bottom-right corner).
    void leave()
    {
        const auto corner = juce::Desktop::getInstance().getDisplays().getTotalBounds (true).getBottomRight() - juce::Point<int> (1, 1);
        send (component.getLocalPoint (nullptr, corner).toFloat(), {});
    }

private:
    void send (juce::Point<float> pos, juce::ModifierKeys mods)
    {
        auto* peer = component.getPeer();
        if (peer == nullptr)
            return;

        // JUCE reads a mouse's position from the system pointer when it asks whether the mouse is over
        // a component, so the pointer goes where the event says.
        juce::Desktop::setMousePosition (component.localPointToGlobal (pos).roundToInt());

        auto& top = peer->getComponent();
        const auto inPeer = top.getLocalPoint (&component, pos);
        juce::ModifierKeys::currentModifiers = mods;
        time += 500; // far enough apart that two presses never count as a double-click
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                inPeer,
                                mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                time);
        pumpMessages (5);
    }

    juce::Component& component;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace rivetta::test
