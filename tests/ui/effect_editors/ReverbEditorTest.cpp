/*
 * Builds the reverb's editor through the processor and checks its size, the binding and place of
 * each slider, the embedded filter editor and the hidden freeze button.
 */
#include "effects/motion/reverb/ReverbProcessor.h"
#include "ui/effect_editors/reverb/Reverb_Editor.h"

#include "support/TempDataRoot.h"

using namespace rivetta::test;

class ReverbEditorTest : public DataRootTest
{
};

TEST_F (ReverbEditorTest, FourKnobsTheFilterEditorAndTheMixBarAtFourHundredByTwoHundred)
{
    ReverbProcessor reverb;
    // Takes ownership of the new component. Being declared after the processor, it is destroyed
    // before it.
    std::unique_ptr<juce::Component> ui (reverb.createUI());
    auto* editor = dynamic_cast<Reverb_Editor*> (ui.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 400);
    EXPECT_EQ (editor->getHeight(), 200);

    const std::pair<int, juce::Rectangle<int>> knobs[] = {
        { ReverbProcessor::sizeIndex, { 0, 0, 100, 100 } },
        { ReverbProcessor::dampingIndex, { 100, 0, 100, 100 } },
        { ReverbProcessor::widthIndex, { 0, 100, 100, 100 } },
        { ReverbProcessor::preDelayIndex, { 100, 100, 100, 100 } },
        { ReverbProcessor::mixIndex, { 376, 0, 20, 200 } },
    };

    // The sliders cover the indexes below freezeIndex, so that index is also their count, and
    // freeze itself gets no slider.
    ASSERT_EQ (editor->sliders.size(), ReverbProcessor::freezeIndex);
    for (const auto& [index, bounds] : knobs)
    {
        EXPECT_EQ (editor->getSlider (index)->getMidiParam(), reverb.getParam (index)) << index;
        EXPECT_EQ (editor->getSlider (index)->getBounds(), bounds) << index;
        EXPECT_NE (editor->getSlider (index)->getNameLabel(), nullptr) << index;
    }

    ASSERT_NE (editor->filterEditor, nullptr);
    // Spans x = 204 to 372, leaving 4 pixels before the mix bar at 376.
    EXPECT_EQ (editor->filterEditor->getBounds(), juce::Rectangle<int> (204, 0, 168, 200));
    EXPECT_FALSE (editor->freezeButton.isVisible());
    EXPECT_EQ (editor->freezeButton.getButtonText(), "Freeze");
}
