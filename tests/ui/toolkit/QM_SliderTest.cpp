#include "ui/toolkit/QM_Slider.h"

#include "support/JuceTest.h"

using rivetta::test::JuceTest;

namespace
{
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

class QM_SliderTest : public JuceTest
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
    MidiParam param ("Level", juce::NormalisableRange<float> (0.0f, 1.0f));
    QM_Slider slider (&param);

    // Knob: a press does not move the value; 150 right and 150 up span the whole range.
    slider.setBounds (0, 0, 60, 60);
    const juce::Point<float> centre (30.0f, 30.0f);
    slider.mouseDown (mouseAt (slider, centre, centre));
    EXPECT_FLOAT_EQ (param.getValue(), 0.0f);
    slider.mouseDrag (mouseAt (slider, centre + juce::Point<float> (150.0f, -150.0f), centre));
    EXPECT_FLOAT_EQ (param.getValue(), 1.0f);
    slider.mouseUp (mouseAt (slider, centre, centre));

    // Horizontal bar: the press position sets the value.
    slider.setBounds (0, 0, 100, 20);
    slider.mouseDown (mouseAt (slider, { 25.0f, 10.0f }, { 25.0f, 10.0f }));
    EXPECT_NEAR (param.getValue(), 0.25f, 1.0e-6f);
    slider.mouseUp (mouseAt (slider, { 25.0f, 10.0f }, { 25.0f, 10.0f }));

    // Vertical bar: the top is 1.
    slider.setBounds (0, 0, 20, 100);
    slider.mouseDown (mouseAt (slider, { 10.0f, 0.0f }, { 10.0f, 0.0f }));
    EXPECT_FLOAT_EQ (param.getValue(), 1.0f);
    slider.mouseUp (mouseAt (slider, { 10.0f, 0.0f }, { 10.0f, 0.0f }));
}
