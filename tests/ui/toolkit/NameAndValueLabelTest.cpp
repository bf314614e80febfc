/*
 * These tests cover the label under a slider, which shows the parameter's name and swaps to its
 * value for a moment when that value changes. The text itself comes from the static makeValueText,
 * checked as a table of inputs and results. The timed swap needs a running message loop, so that
 * test pumps messages between setting the parameter and reading the label.
 */
#include "ui/toolkit/NameAndValueLabel.h"

#include "support/ParamTestSupport.h"
#include "support/TempDataRoot.h"
#include "ui/toolkit/QM_Slider.h"

using namespace rivetta::test;

class NameAndValueLabelTest : public DataRootTest
{};

TEST_F (NameAndValueLabelTest, ValueTexts)
{
    // Under "1/", a triplet is 2/3 of its note, so 1/12 reads as 1/8 trip, and a dotted note is
    // 1.5 times, so 0.375 is 1/4 dot. Under ":1", the ratio is 1 / (1 - value): 0.75 gives 4, and
    // 1 gives infinity. "semis" become note names for the range 0 to 127 but stay a count for -24
    // to 24.
    const struct
    {
        float value;
        const char* units;
        const char* format;
        int beatType;
        float start, end;
        const char* expected;
    } cases[] = {
        { 0.5f, "meas", "", 0, 0.0f, 4.0f, "0.50 meas" },
        { 0.5f, "meas", "", 3, 0.0f, 4.0f, "1/2 " },
        { 2.0f, "meas", "", 3, 0.0f, 4.0f, "2 meas" },
        { -0.25f, "", "1/", 0, -1.0f, 1.0f, "-1/4 " },
        { 1.0f / 12.0f, "", "1/", 0, 0.0f, 1.0f, "1/8 trip" },
        { 0.375f, "", "1/", 0, 0.0f, 1.0f, "1/4 dot" },
        { 0.75f, "", "1/", 0, 0.0f, 1.0f, "1/2 dot" },
        { 0.75f, "", ":1", 0, 0.0f, 1.0f, "4.0:1 " },
        { 1.0f, "", ":1", 0, 0.0f, 1.0f, "\xe2\x88\x9e:1 " },
        { 2500.0f, "ms", "", 0, 0.0f, 5000.0f, "2.5 s" },
        { 12000.0f, "Hz", "", 0, 20.0f, 20000.0f, "12 kHz" },
        { 60.0f, "semis", "", 0, 0.0f, 127.0f, "C4" },
        { 61.0f, "semis", "", 0, 0.0f, 127.0f, "Db4" },
        { -12.0f, "semis", "", 0, -24.0f, 24.0f, "-12 semis" },
        { 0.333f, "%", "", 0, 0.0f, 100.0f, "0.33 %" },
        { 12.7f, "%", "", 0, 0.0f, 100.0f, "12 %" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NameAndValueLabel::makeValueText (c.value, c.units, c.format, c.beatType, c.start, c.end),
                   juce::String (juce::CharPointer_UTF8 (c.expected)))
            << c.value << " " << c.units << " " << c.format;
}

TEST_F (NameAndValueLabelTest, ShowsTheValueForASecondThenTheName)
{
    // Registered with a processor, as the program's parameters are: value changes reach the attachment.
    ParamTestProcessor host;
    // addParameter takes ownership, so the test must not delete the parameter.
    auto& param = *new MidiParam ("Drive", { 0.0f, 100.0f });
    host.addParameter (&param);
    param.setUnits ("%");
    QM_Slider slider (&param);
    slider.setBounds (0, 0, 60, 60);
    slider.showNameLabel();
    auto& label = *slider.getNameLabel();
    EXPECT_EQ (label.getName(), "Drive");

    param.setValueInUnits (42.0f);
    ASSERT_TRUE (pumpUntil ([&] { return label.getText() == "42 %"; }, 500));
    pumpMessages (1100);
    EXPECT_EQ (label.getText(), "Drive");

    // While its editor is open the label keeps what it shows.
    param.setValueInUnits (43.0f);
    ASSERT_TRUE (pumpUntil ([&] { return label.getText() == "43 %"; }, 500));
    // The wait is longer than the one-second display time, so the value would have given way to
    // the name if the open editor did not hold it.
    label.showEditor();
    pumpMessages (1100);
    EXPECT_TRUE (label.isShowingValue());
    label.hideEditor (true);
    EXPECT_TRUE (pumpUntil ([&] { return label.getText() == "Drive"; }, 1500));
}
