/*
 * Tests a slider that edits a MidiParam, from mouse input through to the parameter, its host
 * gestures, the context menu and the painted pixels. Some tests use a bare parameter on the stack;
 * others use HostedSlider, which adds the parameter to a processor so that a recorder can count
 * gestures. Mouse handlers are called directly, and messages are pumped where a state change has
 * to reach the slider before it is checked. Many steps start from the value or bounds left by the
 * previous one, so their order matters.
 */
#include "ui/toolkit/QM_Slider.h"

#include "framework/ShowMessage.h"
#include "support/MouseTestSupport.h"
#include "support/ParamTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/ScreenTestSupport.h"
#include "support/TempDataRoot.h"
#include "ui/toolkit/NameAndValueLabel.h"
#include "ui/toolkit/ParameterEditor.h"
#include "ui/toolkit/StyleSheet.h"


namespace
{
// Builds a left-button event whose current and press positions are given separately, since a drag
// is measured from where the press began. It counts as dragged only when the two positions differ,
// and both are local to the component.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos, juce::ModifierKeys mods = {})
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             pos,
                             mods.withFlags (juce::ModifierKeys::leftButtonModifier),
                             1.0f,
                             0.0f,
                             0.0f,
                             0.0f,
                             0.0f,
                             &c,
                             &c,
                             juce::Time::getCurrentTime(),
                             downPos,
                             juce::Time::getCurrentTime(),
                             1,
                             pos != downPos);
}
} // namespace

// Parameters reach the shared data object, so every test gets its own data root.
class QM_SliderTest : public rivetta::test::DataRootTest
{
};

TEST_F (QM_SliderTest, WithoutAParameterItMakesAPlaceholder)
{
    QM_Slider slider (nullptr);
    ASSERT_NE (slider.getMidiParam(), nullptr);
    EXPECT_EQ (slider.getName(), "none");
    EXPECT_EQ (slider.getMidiParam()->getNormalisableRange().start, 0.0f);
    EXPECT_EQ (slider.getMidiParam()->getNormalisableRange().end, 1.0f);
}

TEST_F (QM_SliderTest, DragsFollowTheShape)
{
    // Declared before the slider, so it outlives the slider that points to it.
    MidiParam param ("Level", juce::NormalisableRange<float> (0.0f, 1.0f));
    QM_Slider slider (&param);

    // Knob: a press does not move the value; 150 right and 150 up span the whole range.
    slider.setBounds (0, 0, 60, 60);
    const juce::Point<float> centre (30.0f, 30.0f);
    slider.mouseDown (mouseAt (slider, centre, centre));
    EXPECT_FLOAT_EQ (param.getValue(), 0.0f);
    // Screen y grows downwards, so moving up is the negative offset.
    slider.mouseDrag (mouseAt (slider, centre + juce::Point<float> (150.0f, -150.0f), centre));
    EXPECT_FLOAT_EQ (param.getValue(), 1.0f);
    slider.mouseUp (mouseAt (slider, centre, centre));

    // Horizontal bar: the press position sets the value.
    slider.setBounds (0, 0, 100, 20);
    // The handler now treats the slider as a bar because of its new bounds: x = 25 of a width of
    // 100 gives 0.25.
    slider.mouseDown (mouseAt (slider, { 25.0f, 10.0f }, { 25.0f, 10.0f }));
    EXPECT_NEAR (param.getValue(), 0.25f, 1.0e-6f);
    slider.mouseUp (mouseAt (slider, { 25.0f, 10.0f }, { 25.0f, 10.0f }));

    // Vertical bar: the top is 1.
    slider.setBounds (0, 0, 20, 100);
    // The value is still 0.25 from the horizontal press, so reaching 1 shows that this press moved
    // it.
    slider.mouseDown (mouseAt (slider, { 10.0f, 0.0f }, { 10.0f, 0.0f }));
    EXPECT_FLOAT_EQ (param.getValue(), 1.0f);
    slider.mouseUp (mouseAt (slider, { 10.0f, 0.0f }, { 10.0f, 0.0f }));
}

//==============================================================================
namespace
{
using namespace rivetta::test;

// A slider bound to a parameter that has a host index, so host gestures and values can be counted.
struct HostedSlider
{
    explicit HostedSlider (juce::NormalisableRange<float> range = { 0.0f, 1.0f })
    {
        param = new MidiParam ("Level", range);
        host.addParameter (param);
        param->addListener (&recorder);
        slider = std::make_unique<QM_Slider> (param);
    }

    ~HostedSlider()
    {
        // The slider must go before the parameter it points to. The recorder is unregistered next,
        // because it is destroyed before the host that owns the parameter.
        slider.reset();
        param->removeListener (&recorder);
    }

    // The recorder stores true for a gesture start and false for an end; counting them apart shows
    // an unclosed or doubled gesture.
    int gestureStarts() const { return (int) std::count (recorder.gestures.begin(), recorder.gestures.end(), true); }
    int gestureEnds() const { return (int) std::count (recorder.gestures.begin(), recorder.gestures.end(), false); }

    // Declared first so that it is destroyed last, after whatever refers to its parameter.
    ParamTestProcessor host;
    MidiParam* param = nullptr; // owned by the host
    HostRecorder recorder;
    std::unique_ptr<QM_Slider> slider;
};

// Renders afresh on each call, so the colour belongs to the slider's state at that moment.
juce::Colour pixelOf (QM_Slider& slider, int x, int y) { return render (slider).getPixelAt (x, y); }
} // namespace

TEST_F (QM_SliderTest, PressesAndDragsGoThroughTheParameterInOneGesture)
{
    HostedSlider s;
    auto& slider = *s.slider;
    auto& param = *s.param;

    // Knob: a press does not move; 150 right and 150 up span the range, a tenth of it with Shift.
    slider.setBounds (0, 0, 60, 60);
    const juce::Point<float> centre (30.0f, 30.0f), far = centre + juce::Point<float> (150.0f, -150.0f);
    slider.mouseDown (mouseEvent (slider, centre));
    EXPECT_FLOAT_EQ (param.getValue(), 0.0f);
    slider.mouseDrag (mouseEvent (slider, far, centre));
    EXPECT_FLOAT_EQ (param.getValue(), 1.0f);
    slider.mouseUp (mouseEvent (slider, far, centre));
    EXPECT_EQ (s.gestureStarts(), 1);
    EXPECT_EQ (s.gestureEnds(), 1);

    // Back to 0, so that the value after the Shift drag is exactly the distance that drag covered:
    // a tenth of the full span, 0.1.
    param.setNormalisedValue (0.0f, true, 0.0);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    slider.mouseDown (mouseEvent (slider, centre, shift));
    slider.mouseDrag (mouseEvent (slider, far, centre, shift));
    slider.mouseUp (mouseEvent (slider, far, centre, shift));
    EXPECT_NEAR (param.getValue(), 0.1f, 1.0e-6f);
    // The counts run on from the first drag. Two means that the Shift drag added one pair and that
    // setting the value directly added none.
    EXPECT_EQ (s.gestureStarts(), 2);
    EXPECT_EQ (s.gestureEnds(), 2);

    // Covers the ends of both bar shapes: top and bottom of a vertical bar, then the left end of a
    // horizontal one. The bottom press lies at y = 100, the full height, which must give exactly
    // 0.
    const struct
    {
        int w, h;
        juce::Point<float> at;
        float expected;
    } presses[] = { { 20, 100, { 10.0f, 0.0f }, 1.0f }, { 20, 100, { 10.0f, 100.0f }, 0.0f }, { 100, 20, { 0.0f, 10.0f }, 0.0f } };
    for (const auto& p : presses)
    {
        // Starts from a value that no row expects, so a press that did nothing would fail.
        param.setNormalisedValue (0.5f, true, 0.0);
        slider.setBounds (0, 0, p.w, p.h);
        click (slider, p.at);
        EXPECT_FLOAT_EQ (param.getValue(), p.expected) << p.w << " x " << p.h;
    }

    // Learning: a left press only restarts learning.
    juce::StringArray notices;
    // The sink keeps a reference to the local list, so it has to be replaced before the list goes
    // out of scope.
    setMessageSink ([&] (const juce::String& text) { notices.add (text); });
    param.startLearning();
    pumpMessages (20);
    // Drops whatever starting to learn reported, so the notice found below must come from the
    // click.
    notices.clear();
    param.setNormalisedValue (0.5f, true, 0.0);
    // The slider still has the 100 x 20 bounds of the last table row, where a press at the left
    // end would normally set 0. Staying at 0.5 therefore shows that learning suppressed the move.
    click (slider, { 0.0f, 10.0f });
    EXPECT_FLOAT_EQ (param.getValue(), 0.5f);
    pumpMessages (20);
    EXPECT_TRUE (notices.contains (" Waiting for Midi "));
    setMessageSink ({});
    param.clearMidiMap();
}

TEST_F (QM_SliderTest, DoubleClickResetsAndAPressWakesAnInactiveSlider)
{
    // The fourth number is the skew factor. A value other than 1 is needed here so that the
    // default 0.5 and its skewed counterpart differ.
    HostedSlider s ({ 0.0f, 100.0f, 0.0f, 0.4f });
    auto& slider = *s.slider;
    auto& param = *s.param;
    slider.setBounds (0, 0, 100, 20);

    param.setDefaultValue (0.5f, true);
    // Moves away from the default first, so that the reset is visible.
    param.setNormalisedValue (0.9f, true, 0.0);
    slider.mouseDoubleClick (mouseEvent (slider, { 50.0f, 10.0f }, {}, 2));
    EXPECT_NEAR (param.getValue(), param.applySkew (0.5f), 1.0e-5f);
    EXPECT_NE (param.getValue(), 0.5f); // the skew counts

    param.setHeld (false);
    pumpMessages (20);
    EXPECT_FALSE (slider.isEnabled());
    // One press does two things: it enables the slider again and sets the value from its position,
    // 75 of 100. The position gives the normalised value directly, without the skew applying to
    // it.
    slider.mouseDown (mouseEvent (slider, { 75.0f, 10.0f }));
    EXPECT_TRUE (slider.isEnabled());
    EXPECT_NEAR (param.getValue(), 0.75f, 1.0e-6f);
    slider.mouseUp (mouseEvent (slider, { 75.0f, 10.0f }));
}

TEST_F (QM_SliderTest, SetUpTypedEntryAndMenu)
{
    StyleSheet::getOrCreate();
    {
        QM_Slider none (nullptr);
        EXPECT_EQ (none.getName(), "none");
        EXPECT_EQ (none.getGlowRadius(), 0.0f);
        // A requested height of 10 ends up as 14, so the slider does not accept bounds below that
        // height.
        none.setBounds (0, 0, 50, 10);
        EXPECT_EQ (none.getHeight(), 14);
    }

    HostedSlider s ({ 0.0f, 0.99f });
    auto& slider = *s.slider;
    auto& param = *s.param;
    param.setDisplayFormat (":1");
    slider.setBounds (0, 0, 60, 60);
    // The typed entry opens in the name label, so the label has to be shown before the Ctrl-click.
    slider.showNameLabel();

    // Ctrl-click opens typed entry; "4" on a ratio means 1 - 1/4.
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    // The second row depends on the first: "abc" holds no number, so the value must stay at the
    // 0.75 that "4" set.
    for (const auto& [typed, expected] : { std::pair<const char*, float> { "4", 0.75f }, { "abc", 0.75f } })
    {
        slider.mouseDown (mouseEvent (slider, { 30.0f, 30.0f }, ctrl));
        auto* editor = slider.getNameLabel()->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (typed);
        // The argument says whether to discard the text; false commits it, which is what changes
        // the parameter.
        slider.getNameLabel()->hideEditor (false);
        EXPECT_NEAR (param.getValueInUnits(), expected, 1.0e-5f) << typed;
    }

    // The menu: learn rows, the learned messages as disabled notes, "Invert" and the editor row.
    param.addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 64)));
    // Built after the map entry was added, since the rows for learned messages reflect what the
    // parameter holds at this point.
    const auto menu = slider.createContextMenu();
    bool sawLearn = false, sawInvert = false, sawEdit = false, sawMapped = false;
    // The second argument makes the iterator descend into submenus too.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID == MidiLearner::addTriggerItemId || item.itemID == MidiLearner::clearShortcutsItemId)
            sawLearn = true;
        // Learned messages take ids from firstMappedItemId up to 199. The invert and editor ids
        // are left out of this check, so that they are not mistaken for learned messages.
        if (item.itemID >= MidiLearner::firstMappedItemId && item.itemID < 200)
        {
            if (item.itemID != QM_Slider::menuInvertId && item.itemID != QM_Slider::menuEditParameterId)
            {
                sawMapped = true;
                EXPECT_FALSE (item.isEnabled) << item.text;
            }
        }
        // The id alone is not enough: on an ordinary slider the invert row must also carry its own
        // component.
        sawInvert = sawInvert || (item.itemID == QM_Slider::menuInvertId && item.customComponent != nullptr);
        sawEdit = sawEdit || item.itemID == QM_Slider::menuEditParameterId;
    }
    EXPECT_TRUE (sawLearn);
    EXPECT_TRUE (sawMapped);
    EXPECT_TRUE (sawInvert);
    EXPECT_TRUE (sawEdit);

    // A second slider on the same parameter differs only in its name, and that name changes the
    // text of the invert row. This search stays at the top level, so the row may not sit in a
    // submenu.
    QM_Slider crossfade (&param);
    crossfade.setName ("crossfade");
    bool hamster = false;
    const auto crossfadeMenu = crossfade.createContextMenu();
    for (juce::PopupMenu::MenuItemIterator it (crossfadeMenu); it.next();)
        hamster = hamster || (it.getItem().itemID == QM_Slider::menuInvertId && it.getItem().text == "Hamster Style (inverted)");
    EXPECT_TRUE (hamster);
}

TEST_F (QM_SliderTest, MenuResults)
{
    HostedSlider s ({ 0.0f, 24.0f });
    auto& slider = *s.slider;
    auto& param = *s.param;
    param.setQuantisedRange (ParameterValueObject::Pitch, { 0.0f, 24.0f }, true);
    param.setQuantisedRange (ParameterValueObject::Beat, { 0.0f, 4.0f }, false);

    const auto menu = slider.createContextMenu();
    juce::StringArray keys;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID >= QM_Slider::firstBaseKeyId && it.getItem().itemID < QM_Slider::firstBaseKeyId + 12)
            keys.add (it.getItem().text);
    // The names are padded to two characters, and E, A and B carry flats while C and F carry
    // sharps.
    EXPECT_EQ (keys, juce::StringArray ({ "C ", "C#", "D ", "Eb", "E ", "F ", "F#", "G ", "Ab", "A ", "Bb", "B " }));

    // Fetched before linking. Linking makes the parameter use another value object, so the later
    // check has to ask for it again instead of using this pointer.
    auto* vo = param.getValueObject();
    // An item id is a base plus the chosen value: 60011 gives base key 11, 50003 beat type 3,
    // 42741 scale mask 2741, and 30002 further down picks parameter 2 of the linkable list.
    slider.handleMenuResult (60000);
    EXPECT_EQ (vo->getBaseKey(), 0);
    slider.handleMenuResult (60011);
    EXPECT_EQ (vo->getBaseKey(), 11);
    slider.handleMenuResult (50003);
    EXPECT_EQ (vo->getBeatType(), 3);
    slider.handleMenuResult (42741);
    EXPECT_EQ (vo->getScaleMask(), 2741);

    TestProcessor list (4);
    slider.linkableParams = &list;
    slider.handleMenuResult (30002);
    EXPECT_EQ (param.getValueObject(), list.getParam (2)->getValueObject());

    // Read only now, because linking has just replaced the value object; the menu item must flip
    // whatever state is current.
    const auto inverted = param.isInverted();
    slider.handleMenuResult (QM_Slider::menuInvertId);
    EXPECT_NE (param.isInverted(), inverted);

    slider.handleMenuResult (QM_Slider::menuEditParameterId);
    auto* window = findSettingsWindow ("Parameter");
    ASSERT_NE (window, nullptr);
    EXPECT_NE (dynamic_cast<ParameterEditor*> (window->getContent()), nullptr);
    EXPECT_NE (dynamic_cast<Screen*> (window->getParentComponent()), nullptr);
    // The list is a local that is destroyed before the slider, so the slider must not keep
    // pointing to it.
    slider.linkableParams = nullptr;
    // The editor opened by the menu sits in a screen that would otherwise stay open after the
    // test.
    deleteOpenScreens();
}

TEST_F (QM_SliderTest, Painting)
{
    StyleSheet::getOrCreate();

    {
        MidiParam p ("Tiny", { 0.0f, 1.0f });
        QM_Slider tiny (&p);
        // Only 4 wide, which is too narrow to draw anything, although the height is ample.
        tiny.setBounds (0, 0, 4, 40);
        EXPECT_TRUE (isFullyTransparent (render (tiny)));
        tiny.setBounds (0, 0, 25, 19); // a knob shape under 20 high
        EXPECT_TRUE (isFullyTransparent (render (tiny)));
    }

    HostedSlider s;
    auto& slider = *s.slider;
    auto& param = *s.param;
    slider.setBounds (0, 0, 100, 20);

    // Inverted at base 0.2: filled to 0.8, with the band between 0.2 and 0.8.
    param.setInverted (true);
    param.setNormalisedValue (0.8f, true, 0.0);
    ASSERT_NEAR (param.getNormalisedValue(), 0.2f, 1.0e-6f);
    auto image = render (slider);
    const auto background = slider.findColour (StyleSheet::listBackgroundColourId);
    // At a width of 100, a value of 0.2 lies at x = 20 and 0.8 at x = 80. The samples sit on
    // either side of those edges: 10 and 18 are plain fill, 26 and 74 lie in the band, 82 and 90
    // are background.
    const auto fillOnly = image.getPixelAt (10, 10);
    EXPECT_TRUE (colourAt (image, 90, 10, background, 3));
    EXPECT_FALSE (coloursMatch (fillOnly, background, 3));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (18, 10), fillOnly, 3));
    for (const int x : { 26, 74 })
        EXPECT_FALSE (coloursMatch (image.getPixelAt (x, 10), fillOnly, 3)) << x; // the band over the fill
    EXPECT_TRUE (coloursMatch (image.getPixelAt (26, 10), image.getPixelAt (74, 10), 3));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (82, 10), background, 3));
    param.setInverted (false);

    param.setNormalisedValue (0.0f, true, 0.0);
    image = render (slider);
    // Even at 0 the left end is not plain background, so an empty slider still shows a mark.
    EXPECT_FALSE (coloursMatch (image.getPixelAt (3, 10), background, 3));

    // Disabled: halfway between the background and the enabled fill.
    param.setNormalisedValue (0.5f, true, 0.0);
    // At a value of 0.5 the fill reaches x = 50, so x = 30 is inside it. The same pixel is
    // compared for the enabled, disabled and learning states.
    const auto enabled = pixelOf (slider, 30, 10);
    slider.setEnabled (false);
    const auto disabled = pixelOf (slider, 30, 10);
    slider.setEnabled (true);
    // Checks each channel on its own against the mean of background and enabled fill, with 3 steps
    // of slack for rounding and blending.
    for (auto channel : { &juce::Colour::getRed, &juce::Colour::getGreen, &juce::Colour::getBlue })
        EXPECT_NEAR ((int) (disabled.*channel)(), ((int) (background.*channel)() + (int) (enabled.*channel)()) / 2, 3);

    // Learning without learned messages looks greener.
    param.startLearning();
    pumpMessages (20);
    const auto learning = pixelOf (slider, 30, 10);
    // Compares green minus red instead of green alone, so a merely brighter fill would not pass.
    EXPECT_GT (learning.getGreen() - learning.getRed(), enabled.getGreen() - enabled.getRed());
    EXPECT_EQ (slider.getGlowRadius(), 3.0f);
    EXPECT_EQ (slider.getGlowColour(), juce::Colour (0xff008000));
    param.clearMidiMap();
}
