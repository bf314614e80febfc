/*
 * Follows a short-lived notice from creation to its self-removal, once standing alone and once
 * inside a parent. The window deletes itself when its fade ends, so the tests hold it through a
 * SafePointer, which turns null at that moment, and pump messages until it does.
 */
#include "ui/toolkit/DisplayWindow.h"
#include "support/JuceTest.h"

using rivetta::test::JuceTest;

class DisplayWindowTest : public JuceTest
{};

TEST_F (DisplayWindowTest, SizedByTextFadesAndRemovesItself)
{
    juce::Component::SafePointer<DisplayWindow> window (new DisplayWindow ("Mapped CC 7"));
    ASSERT_NE (window.getComponent(), nullptr);
    // "Mapped CC 7" has 11 characters: 15 * 11 + 80 = 245 pixels.
    EXPECT_EQ (window->getWidth(), 15 * 11 + 80);
    EXPECT_EQ (window->getHeight(), 60);
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (window->getText(), "Mapped CC 7");

    EXPECT_TRUE (rivetta::test::pumpUntil ([&] { return window == nullptr; }, 20000));
}

TEST_F (DisplayWindowTest, ANoticeMadeToStayInsideFadesWithinItsParent)
{
    juce::Component parent;
    parent.setSize (400, 200);
    juce::Component::SafePointer<DisplayWindow> window (new DisplayWindow ("Hi", DisplayWindow::Placement::insideParent));
    parent.addAndMakeVisible (window.getComponent());
    window->setCentrePosition (200, 100);

    const auto start = juce::Time::getMillisecondCounter();
    // Stops when the fade starts, or when the window is already gone, which the assertion below
    // then reports.
    EXPECT_TRUE (rivetta::test::pumpUntil ([&] { return window == nullptr || window->getAnimator().isAnimating (window.getComponent()); }));
    ASSERT_NE (window.getComponent(), nullptr);
    EXPECT_FALSE (window->isOnDesktop());
    EXPECT_EQ (window->getParentComponent(), &parent);

    EXPECT_TRUE (rivetta::test::pumpUntil ([&] { return window == nullptr; }, 20000));
    // The clock starts before the fade does, so the full fade time must have passed; 100 ms are
    // allowed for timing slack.
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, (juce::uint32) DisplayWindow::insideFadeMs - 100);
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}
