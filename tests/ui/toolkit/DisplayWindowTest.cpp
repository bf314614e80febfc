#include "ui/toolkit/DisplayWindow.h"
#include "support/JuceTest.h"

using rivetta::test::JuceTest;

class DisplayWindowTest : public JuceTest
{};

TEST_F (DisplayWindowTest, SizedByTextFadesAndRemovesItself)
{
    juce::Component::SafePointer<DisplayWindow> window (new DisplayWindow ("Mapped CC 7"));
    ASSERT_NE (window.getComponent(), nullptr);
    EXPECT_EQ (window->getWidth(), 15 * 11 + 80);
    EXPECT_EQ (window->getHeight(), 60);
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (window->getText(), "Mapped CC 7");

    EXPECT_TRUE (rivetta::test::pumpUntil ([&] { return window == nullptr; }, 20000));
}
