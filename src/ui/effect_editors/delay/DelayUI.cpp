/*
 * Builds one slider per parameter and one chart per tap, then places them by the processor's
 * parameter indices. Sliders are added in parameter order, so a slider's position in the list is
 * its parameter's index; resized() depends on that, and on both lists being full.
 */
#include "ui/effect_editors/delay/DelayUI.h"

#include "effects/motion/delay/DelayProcessor.h"

DelayUI::DelayUI (DelayProcessor* processorToEdit) : processor (processorToEdit)
{
    if (processor != nullptr)
    {
        for (int i = 0; i < processor->getParameters().size(); ++i)
            addAndMakeVisible (sliders.add (new QM_Slider (processor->getParam (i))));

        for (int tap = 0; tap < DelayProcessor::numTaps; ++tap)
        {
            auto* chart = charts.add (new BrickWallChart (&processor->getTap (tap)));
            addAndMakeVisible (chart);
            chart->showTypeSelector();
        }
    }

    setSize (550, 250);
    resized();
}

DelayUI::~DelayUI()
{
    charts.clear();
    sliders.clear();
}

void DelayUI::resized()
{
    // the processor always brings both taps and every parameter; anything less is left unplaced
    if (processor == nullptr || charts.size() < DelayProcessor::numTaps || sliders.size() <= DelayProcessor::indexOf (1, DelayProcessor::lfoAmountParam))
        return;

    const int w = getWidth(), h = getHeight();
    // Four bar columns share the width left after 50 pixels for the faders. At 550 x 250, c is 500
    // / 4 = 125 and r is min (31, 20) = 20.
    const int c = (w - 50) / 4, r = juce::jmin (h / 8, 20);
    const auto place = [this] (int index, int x, int y, int width, int height) { sliders[index]->setBounds (x, y, width, height); };

    for (const int unplaced : { (int) DelayProcessor::enabledIndex, DelayProcessor::indexOf (0, DelayProcessor::offsetParam),
                                DelayProcessor::indexOf (1, DelayProcessor::offsetParam) })
    {
        sliders[unplaced]->setBounds ({});
        sliders[unplaced]->setVisible (false);
    }

    int x0 = 0;
    for (int tap = 0; tap < DelayProcessor::numTaps; ++tap)
    {
        const auto at = [tap] (DelayProcessor::TapParam p) { return DelayProcessor::indexOf (tap, p); };

        place (at (DelayProcessor::gainParam), x0, 0, c, r);
        place (at (DelayProcessor::feedbackParam), x0 + c, 0, c, r);
        place (at (DelayProcessor::panParam), x0, r, c, r);
        place (at (DelayProcessor::timeParam), x0 + c, r, c, r);

        auto* chart = charts[tap];
        // Two rows stay free above and two below: at a height of 250 the chart runs from 40 to
        // 210, and the lower bars end at 250.
        chart->setBounds (x0, 2 * r, 2 * c, h - 4 * r);
        const int bottom = chart->getBottom();

        place (at (DelayProcessor::sweepParam), x0, bottom, c, r);
        place (at (DelayProcessor::resParam), x0 + c, bottom, c, r);
        place (at (DelayProcessor::lfoRateParam), x0, bottom + r, c, r);
        place (at (DelayProcessor::lfoAmountParam), x0 + c, bottom + r, c, r);

        x0 = chart->getRight();
    }

    // At 550 wide the second tap ends at 500, so the faders start at 505 and 525, each 20 wide.
    const int s = sliders[DelayProcessor::indexOf (1, DelayProcessor::lfoAmountParam)]->getRight() + 5;
    place (DelayProcessor::dryIndex, s, h / 8, 20, 3 * h / 4);
    place (DelayProcessor::wetIndex, s + 20, h / 8, 20, 3 * h / 4);
}
