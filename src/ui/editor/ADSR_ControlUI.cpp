/*
 * Listens to one envelope generator and lays its graph over a row of four knobs, which are bound
 * directly to the generator's parameters.
 */
#include "ui/editor/ADSR_ControlUI.h"

ADSR_ControlUI::ADSR_ControlUI (ADSR_Generator& envelopeToShow) : graph (&envelopeToShow), envelope (envelopeToShow)
{
    setName ("Envelope");
    addAndMakeVisible (graph);
    setRepaintsOnMouseActivity (true);
    envelope.addChangeListener (this);

    for (const auto index : { ADSR_Generator::attackIndex, ADSR_Generator::decayIndex, ADSR_Generator::sustainIndex,
                              ADSR_Generator::releaseIndex })
        addAndMakeVisible (knobs.add (new QM_Slider (envelope.getParam (index))));

    setSize (150, 200);
}

ADSR_ControlUI::~ADSR_ControlUI()
{
    envelope.removeChangeListener (this);
    knobs.clear();
}

void ADSR_ControlUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The parameter index doubles as the knob's position, so the order in which the constructor
    // adds the knobs must match these indices.
    for (const auto index : { ADSR_Generator::decayIndex, ADSR_Generator::sustainIndex })
        knobs[index]->setDisabledByOwner (! envelope.decayEnabled);

    repaint();
}

void ADSR_ControlUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    graph.setBounds (0, 0, w, h / 2);

    // At 150 by 200, q is 35.5: the knobs start at x 4, 39, 75 and 110, each 35 wide and 96 high
    // from y 104.
    const auto q = (float) (w - 8) * 0.25f;
    for (int i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds ((int) ((float) i * q + 4.0f), (int) ((float) (h / 2) + 4.0f), (int) q, (int) ((float) (h / 2) - 4.0f));
}
