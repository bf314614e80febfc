/*
 * Checks that IR_Histogram draws just the rounded panel and that its timer repaints it as a whole.
 * The picture is compared with a bare component that paints only that panel at the same size, and
 * the timer callback is called by hand, so nothing waits for real time.
 */
#include "effects/motion/convolution/ConvolutionProcessor.h"
#include "ui/effect_editors/convolution/IR_Histogram.h"
#include "ui/toolkit/PanelPainters.h"

#include "support/RenderTestSupport.h"
#include "support/RepaintCounter.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
class IR_HistogramTest : public DataRootTest
{
protected:
    ConvolutionProcessor processor;
};
} // namespace

TEST_F (IR_HistogramTest, PaintsTheRoundedPanelAndNothingElse)
{
    struct Panel : public juce::Component
    {
        void paint (juce::Graphics& g) override { paintRoundedPanel (g, *this); }
    };

    IR_Histogram view (&processor);
    EXPECT_EQ (view.getProcessor(), &processor);

    // the size the impulse tester's editor gives it, and a small one
    for (const auto size : { juce::Point<int> (280, 70), juce::Point<int> (30, 12) })
    {
        Panel panel;
        view.setSize (size.x, size.y);
        panel.setSize (size.x, size.y);
        const auto drawn = render (view), expected = render (panel);
        ASSERT_EQ (drawn.getBounds(), expected.getBounds());
        EXPECT_TRUE (rendersEqual (drawn, expected, drawn.getBounds(), 0)) << size.x << " x " << size.y;
        // Two blank images would also be equal, so the view must differ from transparent
        // somewhere.
        EXPECT_TRUE (hasInk (drawn, drawn.getBounds(), juce::Colour(), 0));
    }
}

TEST_F (IR_HistogramTest, RepaintsTheWholeViewEveryHalfSecond)
{
    IR_Histogram view (&processor);
    view.setSize (280, 70);
    EXPECT_TRUE (view.isTimerRunning());
    EXPECT_EQ (view.getTimerInterval(), 500);

    auto& repaints = RepaintCounter::install (view);
    for (int tick = 1; tick <= 3; ++tick)
    {
        view.timerCallback();
        EXPECT_EQ (repaints.wholeCount, tick);
        // Both counts have to match the tick: one repaint per callback, and that one covering the
        // whole view.
        EXPECT_EQ (repaints.count, tick);
    }
}
