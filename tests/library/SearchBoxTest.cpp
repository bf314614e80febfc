/*
 * Drives a search label through presses, typing and rendering, and checks both its text and what
 * its listeners hear. The fixture gives it a size of 200 by 20, on which the coordinates in the
 * tests depend, and logs the change notices. Starting texts are written without notification, so
 * whatever the log holds was caused by the step under test. The hint rule is checked as a static
 * function and again in the painted image.
 */
#include "app/MySharedData.h"
#include "ui/library/SearchBox.h"
#include "ui/toolkit/StyleSheet.h"

#include "support/JuceTest.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"

using namespace rivetta::test;

namespace
{
struct TextLog : public juce::Label::Listener
{
    void labelTextChanged (juce::Label* label) override { texts.add (label->getText()); }
    juce::StringArray texts;
};

class SearchBoxTest : public JuceTest
{
protected:
    void SetUp() override
    {
        ensureStyleSheet();
        box.setSize (200, 20);
        box.addListener (&log);
    }

    // log is declared after box and so destroyed before it; the box must not be left with a
    // pointer to it.
    void TearDown() override { box.removeListener (&log); }

    juce::Image renderWithText (const juce::String& text)
    {
        box.setText (text, juce::dontSendNotification);
        return render (box);
    }

    SearchBox box { "search", "search" };
    TextLog log;
};
} // namespace

TEST_F (SearchBoxTest, StartsOnItsDefaultTextCentredAndEditableOnOneClick)
{
    EXPECT_EQ (box.getName(), "search");
    EXPECT_EQ (box.getText(), "search");
    EXPECT_EQ (box.getJustificationType(), juce::Justification::centred);
    EXPECT_TRUE (box.isEditableOnSingleClick());
    EXPECT_FALSE (box.isEditableOnDoubleClick());
    EXPECT_TRUE (log.texts.isEmpty());
}

TEST_F (SearchBoxTest, APressInTheRightmostSquareClearsBackToTheDefaultText)
{
    // x > W - H clears; W - H itself is still the text
    box.setText ("kick", juce::dontSendNotification);
    box.mouseDown (mouseEvent (box, { 180.0f, 10.0f }));
    EXPECT_EQ (box.getText(), "kick");
    EXPECT_TRUE (log.texts.isEmpty());

    // The width less the height is 200 - 20 = 180, so 181 is the first whole pixel that clears.
    box.mouseDown (mouseEvent (box, { 181.0f, 10.0f }));
    EXPECT_EQ (box.getText(), "search");
    ASSERT_FALSE (log.texts.isEmpty());
    for (const auto& heard : log.texts)
        EXPECT_EQ (heard, "search");
}

TEST_F (SearchBoxTest, AClickOnTheDefaultTextBlanksItWithoutTellingListeners)
{
    box.mouseDown (mouseEvent (box, { 50.0f, 10.0f }));
    EXPECT_EQ (box.getText(), " ");
    EXPECT_TRUE (log.texts.isEmpty());

    // a blank is no search text, but the clear square still empties it
    box.mouseDown (mouseEvent (box, { 190.0f, 10.0f }));
    EXPECT_EQ (box.getText(), "search");
    EXPECT_TRUE (log.texts.contains ("search"));
}

TEST_F (SearchBoxTest, AnEmptiedEditorGivesBackTheDefaultTextWithANotification)
{
    box.setText ("bass", juce::dontSendNotification);
    box.showEditor();
    auto* editor = box.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), box.findColour (StyleSheet::baseColourId));

    editor->setText ({});
    // false keeps what the editor holds, so the empty text is handled like a finished edit and not
    // thrown away.
    box.hideEditor (false);
    EXPECT_EQ (box.getText(), "search");
    ASSERT_FALSE (log.texts.isEmpty());
    EXPECT_EQ (log.texts[log.texts.size() - 1], "search");
}

TEST_F (SearchBoxTest, OnlyACapitalSearchOrBlanksShowTheHint)
{
    const struct
    {
        const char* text;
        bool hint;
    } cases[] = { { "search", false }, { "Search me", true }, { " ", true }, { "", true }, { "   ", true }, { "abc", false } };

    // The match is case sensitive: "Search me" shows the hint, while "search", the box's own
    // default text, does not.
    for (const auto& c : cases)
        EXPECT_EQ (SearchBox::showsHint (c.text), c.hint) << "\"" << c.text << "\"";
}

TEST_F (SearchBoxTest, RendersTheTextWithTheClearingXOrTheMagnifierHint)
{
    const auto tint = box.findColour (StyleSheet::listBackgroundColourId);
    const auto text = renderWithText ("abc");
    const auto blank = renderWithText (" ");
    const auto lowerDefault = renderWithText ("search");
    // The first area lies inside the clear square, x 181 to 198, and the second at the left where
    // the hint is written, so each part of the painting is judged alone.
    const juce::Rectangle<int> xSquare (181, 2, 18, 16), hintText (4, 2, 60, 16);

    EXPECT_TRUE (hasInk (text, xSquare, tint));
    EXPECT_TRUE (rendersDiffer (text, blank, xSquare));
    EXPECT_TRUE (hasInk (blank, hintText, tint));
    EXPECT_TRUE (rendersDiffer (blank, text, hintText));
    // "search" is ordinary text: drawn with the X, like "abc"
    EXPECT_TRUE (rendersEqual (lowerDefault, text, xSquare));
}
