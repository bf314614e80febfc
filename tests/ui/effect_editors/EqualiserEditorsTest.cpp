/*
 * Pins the layout and parameter wiring of two larger effect editors. The first embeds a complete
 * equaliser editor and adds a column at its right with two buttons above two knobs; its remaining
 * sliders exist but take no space. For the second, only the type and the size are checked. Each
 * processor is declared before its editor, so the editor is destroyed first.
 */
#include "effects/tone/multibandcomp/MBandCompressorProcessor.h"
#include "effects/tone/picante/PicanteProcessor.h"
#include "ui/effect_editors/GenericEffectUI.h"
#include "ui/effect_editors/multibandcomp/MBandCompressorUI.h"
#include "ui/effect_editors/picante/PicanteProcessorUI.h"

#include "support/TempDataRoot.h"

using namespace rivetta::test;

class EqualiserEditorsTest : public DataRootTest
{
};

TEST_F (EqualiserEditorsTest, PicantesEditorHoldsTheEqualiserAndARightHandColumn)
{
    PicanteProcessor picante;
    std::unique_ptr<juce::Component> ui (picante.createUI());
    auto* editor = dynamic_cast<PicanteProcessorUI*> (ui.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 670);
    EXPECT_EQ (editor->getHeight(), 280);

    ASSERT_NE (editor->equaliserEditor, nullptr);
    // The equaliser ends at 612; a gap of 4, the column of 50 and a margin of 4 make up the 670.
    // Downwards, 4 + 276 = 280.
    EXPECT_EQ (editor->equaliserEditor->getBounds(), juce::Rectangle<int> (0, 4, 612, 276));
    EXPECT_EQ (editor->limitButton->getMidiParam(), picante.getParam (PicanteProcessor::useLimiterIndex));
    EXPECT_EQ (editor->limitButton->getBounds(), juce::Rectangle<int> (616, 4, 50, 22));
    EXPECT_EQ (editor->filterButton->getMidiParam(), picante.getParam (PicanteProcessor::filterMixIndex));
    EXPECT_EQ (editor->filterButton->getBounds(), juce::Rectangle<int> (616, 26, 50, 22));

    ASSERT_EQ (editor->sliders.size(), PicanteProcessor::numParams);
    // The column runs down with gaps of 4: the buttons end at 26 + 22 = 48, this knob fills 52 to
    // 162 and the next 166 to 276.
    EXPECT_EQ (editor->getSlider (PicanteProcessor::qIndex)->getBounds(), juce::Rectangle<int> (616, 52, 50, 110));
    EXPECT_EQ (editor->getSlider (PicanteProcessor::mixIndex)->getBounds(), juce::Rectangle<int> (616, 166, 50, 110));

    for (int i = 0; i < editor->sliders.size(); ++i)
    {
        // Slider i must hold parameter i even when it has no bounds, since getSlider is called
        // with parameter indices.
        EXPECT_EQ (editor->sliders[i]->getMidiParam(), picante.getParam (i));
        EXPECT_TRUE (editor->sliders[i]->forceKnob);
        if (i != PicanteProcessor::qIndex && i != PicanteProcessor::mixIndex)
        {
            EXPECT_TRUE (editor->sliders[i]->getBounds().isEmpty()) << i;
        }
    }

    EXPECT_TRUE (editor->curveGraph->getBounds().isEmpty());
    // the buttons lie above every other child
    EXPECT_EQ (editor->getChildComponent (editor->getNumChildComponents() - 1), editor->filterButton.get());
    EXPECT_EQ (editor->getChildComponent (editor->getNumChildComponents() - 2), editor->limitButton.get());
}

TEST_F (EqualiserEditorsTest, TheMultibandCompressorsEditorIsItsOwnAtFourHundredByTwoHundred)
{
    MBandCompressorProcessor compressor;
    std::unique_ptr<juce::Component> ui (compressor.createUI());
    // The type is checked as well as the size, because a generic editor could happen to have the
    // same measurements.
    ASSERT_NE (dynamic_cast<MBandCompressorUI*> (ui.get()), nullptr);
    EXPECT_EQ (ui->getWidth(), 400);
    EXPECT_EQ (ui->getHeight(), 200);
}
