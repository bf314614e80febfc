/*
 * Checks the vocoder editor's size, its single visible knob and the knob's effect on the pitch
 * shift parameter. Editors come either from the registry, bare or inside an AP_Editor frame, or
 * straight from the constructor around the fixture's vocoder. Layout is checked by bounds and by
 * rendered pixels, which must stay the same after a change message from the processor.
 */
#include "effects/InternalPluginFactory.h"
#include "effects/motion/vocoder/Vocoder.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/vocoder/VocoderUI.h"
#include "ui/toolkit/NameAndValueLabel.h"
#include "ui/toolkit/StyleSheet.h"

#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
using Box = juce::Rectangle<int>;

class VocoderUITest : public DataRootTest
{
protected:
    Vocoder vocoder;
};
} // namespace

TEST_F (VocoderUITest, TheRegistryGivesTheEditorAtFourHundredByTwoHundred)
{
    auto made = createInternalPlugin (Vocoder::id);
    ASSERT_NE (made, nullptr);
    // createUI gives the bare component, while createEditor below wraps another one in a frame.
    // Both are declared after the processor, so they are destroyed before it.
    std::unique_ptr<juce::Component> ui (made->createUI());
    auto* editor = dynamic_cast<VocoderUI*> (ui.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), Box (0, 0, 400, 200));
    ASSERT_EQ (editor->sliders.size(), made->getNumParams());
    for (int i = 0; i < editor->sliders.size(); ++i)
        EXPECT_EQ (editor->getSlider (i)->getMidiParam(), made->getParam (i)) << i;

    std::unique_ptr<juce::AudioProcessorEditor> frame (made->createEditor());
    auto* ap = dynamic_cast<AP_Editor*> (frame.get());
    ASSERT_NE (ap, nullptr);
    auto* framed = dynamic_cast<VocoderUI*> (ap->getContent());
    ASSERT_NE (framed, nullptr);
    EXPECT_EQ (framed->getWidth(), 400);
    EXPECT_EQ (framed->getHeight(), 200);
}

TEST_F (VocoderUITest, OneKnobAtTheSamePlaceWhateverTheSizeAndAfterEveryChangeMessage)
{
    StyleSheet::getOrCreate();
    VocoderUI ui (&vocoder);
    // Built directly the editor is 800 by 400; the 400 by 200 of the test above belongs to the
    // registry's route.
    EXPECT_EQ (ui.getBounds(), Box (0, 0, 800, 400));

    auto* knob = ui.getSlider (Vocoder::pitchShiftIndex);
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->getBounds(), Box (10, 10, 80, 80));
    EXPECT_TRUE (knob->isVisible());
    EXPECT_EQ (knob->getNameLabel()->getNameText(), "Pitch Shift");
    EXPECT_FALSE (ui.getSlider (Vocoder::mixIndex)->isVisible());

    ui.setSize (400, 200);
    EXPECT_EQ (knob->getBounds(), Box (10, 10, 80, 80));
    const auto before = render (ui);
    EXPECT_TRUE (hasInk (before, { 10, 10, 80, 80 }));
    EXPECT_TRUE (inkOnlyInside (before, { 10, 10, 80, 80 }));

    // The synchronous form calls the listeners before it returns, so the layout can be checked at
    // once without pumping messages.
    vocoder.sendSynchronousChangeMessage();
    EXPECT_EQ (knob->getBounds(), Box (10, 10, 80, 80));
    EXPECT_FALSE (ui.getSlider (Vocoder::mixIndex)->isVisible());
    EXPECT_TRUE (rendersEqual (before, render (ui)));
}

TEST_F (VocoderUITest, ADragOnTheKnobMovesPitchShift)
{
    VocoderUI ui (&vocoder);
    auto* pitch = vocoder.getParam (Vocoder::pitchShiftIndex);
    pitch->setNormalisedValue (0.5f, false, 0.0);

    auto& knob = *ui.getSlider (Vocoder::pitchShiftIndex);
    const juce::Point<float> centre (40.0f, 40.0f);
    knob.mouseDown (mouseEvent (knob, centre));
    // y grows downwards, so this is 30 pixels up from the press point, which is passed as the last
    // argument. That raises the value by about 0.1, from 0.5 to 0.6.
    knob.mouseDrag (mouseEvent (knob, centre - juce::Point<float> (0.0f, 30.0f), centre));
    knob.mouseUp (mouseEvent (knob, centre - juce::Point<float> (0.0f, 30.0f), centre));
    EXPECT_NEAR (pitch->getNormalisedValue(), 0.6f, 0.01f);
}
