/*
 * Checks the convolution editor: its fixed layout, the stacking of the mix knob over the
 * histogram, and that opening it changes nothing. One test uses the convolution inside a reverb
 * processor, the other a convolution of its own. Bounds are checked first, then a rendered image
 * shows that the parts really paint there.
 */
#include "effects/motion/convolution/ConvolutionProcessor.h"
#include "effects/motion/echothief/EchoThiefProcessor.h"
#include "ui/effect_editors/convolution/FIRImpulseFilterUI.h"

#include "support/EditorProbe.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
class FIRImpulseFilterUITest : public DataRootTest
{
};

FIRImpulseFilterUI* asTester (juce::Component* c) { return dynamic_cast<FIRImpulseFilterUI*> (c); }
} // namespace

TEST_F (FIRImpulseFilterUITest, TheMixKnobLiesOnTheHistogramAtTheLeft)
{
    EchoThiefProcessor reverb;
    // The editor belongs to the convolution held inside the reverb, so the reverb is declared
    // first and outlives it.
    std::unique_ptr<juce::Component> ui (reverb.convolution.createUI());
    auto* editor = asTester (ui.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 300, 120));
    EXPECT_EQ (editor->processor, &reverb.convolution);
    EXPECT_EQ (editor->histogram.getProcessor(), &reverb.convolution);
    EXPECT_EQ (editor->histogram.getBounds(), juce::Rectangle<int> (10, 48, 280, 70));

    ASSERT_GE (editor->sliders.size(), 1);
    auto* mix = editor->sliders[0];
    EXPECT_EQ (mix->getBounds(), juce::Rectangle<int> (10, 10, 20, 100));
    EXPECT_EQ (mix->getMidiParam(), reverb.convolution.getParam (ConvolutionProcessor::mixIndex));
    EXPECT_EQ (mix->getMidiParam()->getName (10), "Mix");
    // added after the histogram, so on top of it
    EXPECT_GT (editor->getIndexOfChildComponent (mix), editor->getIndexOfChildComponent (&editor->histogram));
    for (int i = 1; i < editor->sliders.size(); ++i)
        EXPECT_TRUE (editor->sliders[i]->getBounds().isEmpty()) << i;

    const auto image = render (*editor);
    // This area is the union of the knob, from (10, 10), and the histogram, which ends at x = 290
    // and y = 118.
    EXPECT_TRUE (inkOnlyInside (image, { 10, 10, 280, 108 }, juce::Colour(), 0));
    EXPECT_TRUE (hasInk (image, { 10, 10, 20, 100 }));
    // Starts at x = 40, right of the knob's edge at 30, so this ink can only come from the
    // histogram.
    EXPECT_TRUE (hasInk (image, { 40, 48, 250, 70 }));
}

TEST_F (FIRImpulseFilterUITest, OpeningAndClosingItLeavesTheProcessorAsItWas)
{
    ConvolutionProcessor tester;
    // The temporary pointer deletes the editor at the end of this statement, before the probe
    // opens its own.
    EXPECT_NE (asTester (std::unique_ptr<juce::Component> (tester.createUI()).get()), nullptr);
    EXPECT_TRUE (EditorProbe (tester).leavesProcessorUnchanged());
}
