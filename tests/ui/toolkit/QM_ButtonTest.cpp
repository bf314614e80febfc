/*
 * Drives a button bound to a MidiParam by calling its mouse handlers directly, then reads back the
 * parameter's value, the gestures and values seen by a recorder, and rendered pixels. HostedButton
 * adds the parameter to a processor and registers the recorder before the button is built, so the
 * recorder hears the button from its first press. The click test is one long sequence: its
 * expected value and gesture counts build on the steps before them.
 */
#include "ui/toolkit/QM_Button.h"

#include "support/MouseTestSupport.h"
#include "support/ParamTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"
#include "ui/toolkit/StyleSheet.h"

using namespace rivetta::test;

namespace
{
struct HostedButton
{
    explicit HostedButton (const juce::String& name = "Switch")
    {
        param = new MidiParam (name, { 0.0f, 1.0f });
        host.addParameter (param);
        param->addListener (&recorder);
        button = std::make_unique<QM_Button> (param);
        button->setBounds (0, 0, 60, 30);
    }

    ~HostedButton()
    {
        // The button works on the bare parameter pointer, so it goes first, while the host still
        // keeps the parameter alive. Members die in reverse order, the recorder before the host,
        // so the recorder must also be unregistered here.
        button.reset();
        param->removeListener (&recorder);
    }

    ParamTestProcessor host;
    MidiParam* param = nullptr;
    HostRecorder recorder;
    std::unique_ptr<QM_Button> button;
};
} // namespace

class QM_ButtonTest : public DataRootTest
{};

TEST_F (QM_ButtonTest, TogglesAndMomentaryPresses)
{
    HostedButton b;
    auto& button = *b.button;
    auto& param = *b.param;
    const juce::Point<float> at (30.0f, 15.0f);

    button.mouseDown (mouseEvent (button, at));
    EXPECT_EQ (param.getValue(), 1.0f);
    button.mouseUp (mouseEvent (button, at));
    EXPECT_EQ (param.getValue(), 1.0f);
    click (button, at);
    EXPECT_EQ (param.getValue(), 0.0f);
    // True marks a gesture start and false its end, so two full clicks give two closed pairs.
    EXPECT_EQ (b.recorder.gestures, (std::vector<bool> { true, false, true, false }));

    // Momentary: 1 while held, 0 again on release, which the host hears last.
    button.setMomentary (true);
    pumpMessages (20);
    button.mouseDown (mouseEvent (button, at));
    EXPECT_EQ (param.getValue(), 1.0f);
    pumpMessages (20);
    // Clearing after the press drops the 1 it sent, so the list below holds only what the release
    // sends.
    b.recorder.values.clear();
    button.mouseUp (mouseEvent (button, at));
    EXPECT_EQ (param.getValue(), 0.0f);
    pumpMessages (20);
    EXPECT_EQ (b.recorder.values, (std::vector<float> { 0.0f }));
    // Four entries come from the two clicks and two from the momentary press; switching to
    // momentary adds none.
    EXPECT_EQ (b.recorder.gestures.size(), 6u);

    // A right-click builds the learn menu and leaves the value.
    juce::PopupMenu shown;
    int menus = 0;
    // Catches the menu in a local so its items can be inspected, and counts the calls to show that
    // press and release together build just one.
    button.showMenu = [&] (juce::PopupMenu m) {
        shown = std::move (m);
        ++menus;
    };
    button.mouseDown (mouseEvent (button, at, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier)));
    button.mouseUp (mouseEvent (button, at, juce::ModifierKeys (juce::ModifierKeys::popupMenuClickModifier | juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (menus, 1);
    EXPECT_EQ (param.getValue(), 0.0f);
    bool hasTrigger = false;
    for (juce::PopupMenu::MenuItemIterator it (shown); it.next();)
        hasTrigger = hasTrigger || it.getItem().itemID == MidiLearner::addTriggerItemId;
    EXPECT_TRUE (hasTrigger);

    button.setStyle (0);
    EXPECT_FALSE ((bool) button.getProperties()["square"]);
    button.setStyle (3);
    EXPECT_TRUE ((bool) button.getProperties()["square"]);
}

TEST_F (QM_ButtonTest, WithoutColourOrIconItShowsItsName)
{
    StyleSheet::getOrCreate();
    HostedButton b ("Go");
    b.param->getValueObject()->setDisplayStyle (0x00000000);
    b.param->getValueObject()->setIconIds (-1, -1);
    b.button->refresh();

    auto& button = *b.button;
    button.setBounds (0, 0, 80, 40);
    // For 80 x 40 this is min (8, 16) = 8, so the text area starts at 4, 4 and measures 72 x 32.
    const auto m = juce::jmin (40 / 5, 80 / 5);
    const auto image = render (button);
    const juce::Rectangle<int> textArea (m / 2, m / 2, 80 - m, 40 - m);
    EXPECT_TRUE (hasInk (image, textArea));
    EXPECT_TRUE (inkOnlyInside (image, textArea));
}
