/*
 * Ties the front panel's controls to processor parameters and arranges them on a grid of one
 * eighth of the width. The constructor does the binding, and a null processor is allowed: it leads
 * to null parameters and null meter sources. From then on a timer compares the engine's tempo and
 * the selected loop's playing state with the values last shown, and repaints only on a difference.
 * paint() takes its headings and rules from the button positions, so it depends on resized()
 * having placed them.
 */
#include "ui/editor/RivettaControlPanel.h"

#include "framework/EngineContext.h"
#include "framework/ThemeIds.h"
#include "looper/RivettaProcessor.h"
#include "looper/SamplePlayer.h"
#include "ui/toolkit/AudioLevelIndicator.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/QM_Slider.h"

namespace
{
using P = RivettaProcessor;

constexpr int translucentTextColourId = 10008;

// Gives null without a processor or for an index past its last parameter, so the controls can be
// built in either case.
MidiParam* paramOf (RivettaProcessor* processor, int index)
{
    return processor != nullptr && index < processor->getNumParams() ? processor->getParam (index) : nullptr;
}

juce::Font italic (float height)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), "Italic", height);
}
} // namespace

// The buttons are declared before the processor member and are therefore constructed first. Their
// initialisers have to use the argument, since the member is not set at that point.
RivettaControlPanel::RivettaControlPanel (RivettaProcessor* processorToShow)
    : recordNewButton (paramOf (processorToShow, P::recNewLoopIndex)),
      stackNewButton (paramOf (processorToShow, P::stackNewLoopIndex)),
      addNewButton (paramOf (processorToShow, P::addNewLoopIndex)),
      recordSelectedButton (paramOf (processorToShow, P::recCurrentLoopIndex)),
      playButton (paramOf (processorToShow, P::playCurrentLoopIndex)),
      stopButton (paramOf (processorToShow, P::stopCurrentLoopIndex)),
      stackButton (paramOf (processorToShow, P::stackCurrentLoopIndex)),
      clearButton (paramOf (processorToShow, P::clearCurrentLoopIndex)),
      resyncButton (paramOf (processorToShow, P::resyncIndex)),
      syncLoopButton (paramOf (processorToShow, P::syncLoopIndex)),
      masterLockButton (paramOf (processorToShow, P::masterSyncIndex)),
      processor (processorToShow),
      engine (EngineContext::getProcess())
{
    const struct
    {
        QM_Button& button;
        int style;
        const char* tooltip;
    } commands[] = { { recordNewButton, 6, "Record\nRecord to a new loop" },
                     { stackNewButton, 3, "Stack New\nStack to a new loop" },
                     { addNewButton, 5, "Add New\nAdd a new loop" },
                     { recordSelectedButton, 6, "Record\nRecord to the selected loop" },
                     { playButton, 3, "Play\nPlay or loop the current sample" },
                     { stopButton, 3, "Stop\nStop the current sample" },
                     { stackButton, 3, "Stack\nLayer new audio overtop the current loop" },
                     { clearButton, 5, nullptr } };

    for (const auto& c : commands)
    {
        addAndMakeVisible (c.button);
        c.button.setStyle (c.style);
        // A null tooltip leaves the button's own tooltip setting untouched.
        if (c.tooltip != nullptr)
            c.button.setTooltip (c.tooltip);
    }

    for (auto* slider : { &speedSlider, &tempoSlider, &pitchSlider })
    {
        // The loop runs over the addresses of the owning pointers, so comparing addresses tells
        // which slider is being made and picks its parameter.
        const auto index = slider == &speedSlider ? P::playSpeedIndex : slider == &tempoSlider ? P::tempoIndex
                                                                                               : P::pitchIndex;
        *slider = std::make_unique<QM_Slider> (paramOf (processor, index));
        addAndMakeVisible (**slider);
    }

    for (auto* button : { &resyncButton, &syncLoopButton })
    {
        addAndMakeVisible (*button);
        button->setStyle (3);
    }

    stackDecaySlider = std::make_unique<QM_Slider> (paramOf (processor, P::stackDecayIndex));
    addAndMakeVisible (*stackDecaySlider);
    stackDecaySlider->setTooltip ("Stack Decay\nAmount to decay when stacking");

    addAndMakeVisible (masterLockButton);
    masterLockButton.setAlwaysOnTop (true);
    masterLockButton.setStyle (5);
    masterLockButton.setTooltip ("Master Lock\nLock to DAW tempo");

    thruMeter = std::make_unique<AudioLevelIndicator> (processor != nullptr ? &processor->thruNode : nullptr, "nameTest", true);
    addAndMakeVisible (*thruMeter);
    loopsMeter = std::make_unique<AudioLevelIndicator> (processor != nullptr ? &processor->loopsNode : nullptr, "nameTest", true);
    addAndMakeVisible (*loopsMeter);

    // No real tempo is -1, so the first timer step stores the engine's tempo and repaints.
    shownTempo = -1.0f;
    // Play, stop and clear act once per click: a value held after the click would read as a state,
    // and the next click would only take it back.
    for (auto* button : { &playButton, &stopButton, &clearButton })
        button->setPressesMomentary (true);

    // Play and stop show whether the selected loop plays, as its transport panel does.
    playButton.litWhen = [this] { return selectedLoopPlays(); };
    // This is the exact opposite of the play button's test: with no loop selected, stop is lit and
    // play is not.
    stopButton.litWhen = [this] { return ! selectedLoopPlays(); };
    // Starting from the present state spares the first timer step a needless repaint.
    shownPlaying = selectedLoopPlays();

    startTimer (timerIntervalMs);
}

RivettaControlPanel::~RivettaControlPanel()
{
    // The timer stops first, so no step can run while the controls are being taken down. They then
    // go in the reverse order of their creation.
    stopTimer();
    loopsMeter.reset();
    thruMeter.reset();
    stackDecaySlider.reset();
    pitchSlider.reset();
    tempoSlider.reset();
    speedSlider.reset();
}

juce::String RivettaControlPanel::tempoText (float tempo) { return "bpm " + juce::String ((int) tempo); }

// The selected track is looked up on each call, so the answer follows a change of selection as
// well as a start or stop. Without a processor or a selected track it is false.
bool RivettaControlPanel::selectedLoopPlays() const
{
    auto* track = processor != nullptr ? processor->getSelectedTrack() : nullptr;
    return track != nullptr && track->isPlaying();
}

void RivettaControlPanel::timerCallback()
{
    const auto tempo = (float) engine->playHead.getBpm();

    // The comparison uses the full value while the text shows whole beats, so a move from 120.2 to
    // 120.4 repaints the same "bpm 120".
    if (tempo != shownTempo)
    {
        shownTempo = tempo;
        repaint();
    }

    // Moving the selection from a playing loop to a stopped one counts as a change here too.
    if (const auto playing = selectedLoopPlays(); playing != shownPlaying)
    {
        shownPlaying = playing;
        playButton.repaint();
        stopButton.repaint();
    }
}

void RivettaControlPanel::resized()
{
    const auto W = getWidth(), H = getHeight();
    // The unit u stays fractional for positions and d is its whole part for sizes. A panel 250
    // wide has u = 242 / 8 = 30.25 and d = 30.
    const auto u = (float) (W - 8) * 0.125f;
    const auto d = (int) u;

    masterLockButton.setBounds (W / 2, 20, (int) (3.0f * u), 25);
    // A standalone application has no host tempo to lock to, so the button is hidden there.
    masterLockButton.setVisible (! juce::JUCEApplicationBase::isStandaloneApp());

    // Each button starts at the right edge of the one before, so a row has no gaps. With d = 30
    // the lower row starts at 8, 38, 68, 98 and 128.
    auto row = [d] (int y, std::initializer_list<QM_Button*> buttons) {
        int x = 8;
        for (auto* b : buttons)
        {
            b->setBounds (x, y, d, d);
            x = b->getRight();
        }
    };

    row (80, { &recordNewButton, &stackNewButton, &addNewButton });
    row (130, { &recordSelectedButton, &playButton, &stopButton, &stackButton, &clearButton });

    const auto top = 2.0f * u + 130.0f;
    const auto y0 = (int) top;
    const auto available = (float) H - top - 0.5f * u;
    // Three sliders end 0.7 u early to leave room for the two buttons below, while stack decay
    // uses the full height. For a panel of 250 by 366, top is 190.5, available 160.375 and hs 139:
    // the three end at 329, the buttons are 21 high, and both they and stack decay end at 350.
    const auto hs = (int) (available - 0.7f * u);

    speedSlider->setBounds (8, y0, d, hs);
    pitchSlider->setBounds ((int) (u + 8.0f), y0, d, hs);
    tempoSlider->setBounds ((int) (2.0f * u + 8.0f), y0, d, hs);
    stackDecaySlider->setBounds ((int) (4.0f * u + 8.0f), y0, d, (int) available);

    // Read only after the tempo slider has been placed, since both buttons hang from its bottom
    // edge.
    const auto below = tempoSlider->getBottom();
    resyncButton.setBounds (8, below, (int) (2.0f * u), (int) (0.7f * u));
    syncLoopButton.setBounds ((int) (2.0f * u + 8.0f), below, d, (int) (0.7f * u));

    const auto meterHeight = (int) (5.0f * u);
    // The meters are measured up from the bottom edge, so a taller panel moves them down without
    // stretching them.
    const auto meterTop = (int) ((float) H - 5.0f * u - 4.0f);
    thruMeter->setBounds ((int) ((float) W - 8.0f - 2.0f * u), meterTop, d, meterHeight);
    loopsMeter->setBounds ((int) ((float) W - 4.0f - u), meterTop, d, meterHeight);

    repaint();
}

void RivettaControlPanel::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto W = getWidth(), H = getHeight();
    const auto x0 = (float) (recordNewButton.getX() - 4);
    const auto tw = (float) W - x0 - 16.0f;
    const auto textColour = findColour (translucentTextColourId);

    // The background goes first, as everything after it is drawn on top.
    paintShadedPanel (g, *this);

    // The gradient is radial, centred on the panel's left edge at height y, and reaches the base
    // colour W - x0 - 8 pixels out. One fill thus fades both the horizontal and the vertical line
    // of a bracket.
    auto rule = [&] (float y) {
        return juce::ColourGradient (findColour (ThemeIds::panelColourId),
                                     0.0f,
                                     y,
                                     findColour (ThemeIds::baseColourId),
                                     (float) W - x0 - 8.0f,
                                     y,
                                     true);
    };

    g.setFont (italic (12.0f));
    g.setColour (textColour);
    g.drawText ("Master", juce::Rectangle<float> (x0, 2.0f, tw, 16.0f), juce::Justification::centredLeft, true);

    g.setGradientFill (rule (2.0f));
    // In a very narrow panel the line's width would be zero or negative, so it is left out.
    if ((float) (W - 16) > x0)
        g.fillRect (juce::Rectangle<float> (x0, 16.0f, (float) (W - 16) - x0, 1.0f));
    g.fillRect (juce::Rectangle<float> ((float) (int) x0, 16.0f, 1.0f, 30.0f));

    g.setFont (italic (17.0f));
    // The gradient fill replaced the text colour, so it has to be set again before more text is
    // drawn.
    g.setColour (textColour);
    g.drawText (tempoText (shownTempo), juce::Rectangle<int> (8, 22, W / 2, 20), juce::Justification::centredLeft, true);

    g.setFont (italic (12.0f));
    // Heading and rule are placed from the button row: with the row at 80 the text starts at 62
    // and the rule lies at 76. Moving the row in resized() moves them along.
    const auto y = (float) recordNewButton.getY();
    g.drawText ("New Loop", juce::Rectangle<float> (x0, y - 18.0f, tw, 16.0f), juce::Justification::centredLeft, true);
    g.setGradientFill (rule (y - 18.0f));
    if ((float) (W - 16) > x0)
        g.fillRect (juce::Rectangle<float> (x0, (float) (int) (y - 4.0f), (float) (W - 16) - x0, 1.0f));
    g.fillRect (juce::Rectangle<float> ((float) (int) x0, y - 4.0f, 1.0f, (float) recordNewButton.getHeight()));

    const auto y2 = (float) recordSelectedButton.getY();
    g.setColour (textColour);
    g.drawText ("Selected Loop", juce::Rectangle<float> (x0, y2 - 18.0f, tw, 16.0f), juce::Justification::centredLeft, true);
    g.setGradientFill (rule (y2 - 18.0f));
    g.drawHorizontalLine ((int) (y2 - 4.0f), x0, (float) (W - 16));
    // This bracket runs down to 4 pixels above the panel's bottom, taking in the sliders, whereas
    // the one above is only as long as a button is high.
    g.drawVerticalLine ((int) x0, y2 - 4.0f, (float) (H - 4));
}
