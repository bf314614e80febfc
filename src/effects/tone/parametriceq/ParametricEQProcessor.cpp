/*
 * Passes one buffer through four filter bands in turn and then through the analyser. The
 * constructor sets this up in a fixed order: it gives each band its design, names the twelve
 * parameters after the bands' controls, and only then writes the starting values. The bands and
 * the analyser share one MIDI buffer, emptied before each of them runs, and the caller's MIDI is
 * ignored.
 */
#include "effects/tone/parametriceq/ParametricEQProcessor.h"

#include "dsp/filters/Designs.h"
#include "effects/tone/EffectSkeleton.h"

namespace
{
// Band changes glide over 50 samples.
constexpr int bandTransition = 50;

template <class Design>
std::unique_ptr<Dsp::Filter> makeBandDesign()
{
    auto design = std::make_unique<Dsp::SmoothedFilterDesign<Design, 2, Dsp::DirectFormI>> (bandTransition);
    design->setParamById (Dsp::idSampleRate, 44100.0);
    design->setParamById (Dsp::idGain, 0.01);
    design->setParamById (Dsp::idOrder, 2.0);
    return design;
}

std::unique_ptr<Dsp::Filter> makeInitialBandDesign (int band)
{
    using namespace Dsp::Butterworth::Design;

    switch (band)
    {
        case 0: return makeBandDesign<LowShelf<2>>();
        case 3: return makeBandDesign<HighShelf<2>>();
        default: return makeBandDesign<BandShelf<2>>();
    }
}

// "Band 1 Fc"; a control the design leaves unused is the band's "Res".
juce::String shownNameFor (int band, MidiParam& control, const juce::String& unusedName)
{
    const auto name = control.getName (100);
    return "Band " + juce::String (band + 1) + " " + (name == "none" ? unusedName : name);
}
} // namespace

ParametricEQProcessor::ParametricEQProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    effectId = id;
    enabledParam.setValueInUnits (1.0f);

    members.add (analyser);

    // Each band joins both lists, the analyser only the first. Neither list sets the order of
    // processing: process() runs the bands first although the analyser was added before them.
    for (auto& band : bands)
    {
        band.analyserEnabled = false;
        members.add (band);
        bandStates.add (band);
    }

    // The designs go in before the naming loop below, which reads each control's name from its
    // band.
    for (int k = 0; k < numBands; ++k)
    {
        bands[k].setFilter (makeInitialBandDesign (k));
        bands[k].updateParameterLabels();
    }

    for (int k = 0; k < numBands; ++k)
    {
        const juce::String controlNames[] = { "Freq", "Gain", "Res" };

        for (int c = 0; c < 3; ++c)
        {
            // Band k owns three consecutive numbers: the gain of band 2 is 3 * 2 + 1, so "p7".
            auto* p = EffectSkeleton::declareParam (*this, EffectSkeleton::ParamRow ("p" + juce::String (3 * k + c)));
            p->setDisplayName (shownNameFor (k, *bands[k].getParam (DynFilterProcessor::freqIndex + c), controlNames[c]));
        }
    }

    constexpr float bandCutoffs[] = { 0.1f, 0.3f, 0.5f, 0.8f }, firstControls[] = { 0.1f, 0.3f, 0.6f, 0.9f };

    for (int k = 0; k < numBands; ++k)
    {
        auto& band = bands[k];
        band.updateParameterLabels();
        // The same 0.01 that the designs start with, now held by the band's own control too and
        // then applied.
        band.getParam (DynFilterProcessor::gainIndex)->setValueInUnits (0.01f);
        band.applyControl (DynFilterProcessor::gainIndex);
        band.reset();

        getParam (3 * k)->setNormalisedValue (firstControls[k], true, 0.0);
        getParam (3 * k + 1)->setNormalisedValue (0.0f, true, 0.0);
        getParam (3 * k + 2)->setNormalisedValue (1.0f, true, 0.0);

        // The band's real cutoff comes from its own table, which differs from the one for the "p"
        // parameters in bands 2 (0.5, not 0.6) and 3 (0.8, not 0.9).
        band.getParam (DynFilterProcessor::freqIndex)->setNormalisedValue (bandCutoffs[k], true, 0.0);
        band.applyControl (DynFilterProcessor::freqIndex);
    }

    memberMidi.ensureSize (256);
    finishConstruction();
}

ParametricEQProcessor::~ParametricEQProcessor()
{
    // Called here because the bands and the analyser still exist while the destructor body runs.
    stopThreads();
}

void ParametricEQProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    members.prepare (sampleRate, samplesPerBlock);
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);
}

void ParametricEQProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // each band by its own block run, so its own "Enabled" and "Mix" apply
    for (auto& band : bands)
    {
        memberMidi.clear();
        band.processBlock (buffer, memberMidi);
    }

    memberMidi.clear();
    analyser.processBlock (buffer, memberMidi);
}

juce::Component* ParametricEQProcessor::createUI()
{
    auto* ui = InternalPlugin::createUI();

    if (ui != nullptr)
        ui->setSize (300, 200);

    return ui;
}
