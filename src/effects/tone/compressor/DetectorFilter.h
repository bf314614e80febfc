#pragma once

// The filter in the compressor's detector path is the auto filter. Until that effect is in the tree, a
// pass-through stand-in with the same parameter indices takes its place.
#if __has_include("effects/tone/autofilter/AutoFilterProcessor.h")
#include "effects/tone/autofilter/AutoFilterProcessor.h"
using DetectorFilter = AutoFilterProcessor;
#else
#include "effects/tone/EffectSkeleton.h"

class DetectorFilter : public InternalPlugin
{
public:
    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        freqIndex,
        resIndex,
        lfoFreqIndex,
        lfoAmpIndex,
        lfoWarpIndex,
        lfoPhaseIndex
    };

    DetectorFilter() : InternalPlugin (EffectSkeleton::stereoBuses())
    {
        effectId = 2;
        EffectSkeleton::wrapParam (*this, enabledParam);
        EffectSkeleton::wrapParam (*this, mixParam)->setDefaultValue (1.0f, true);
        EffectSkeleton::declareParam (*this, EffectSkeleton::ParamRow ("Freq").units ("Hz").range (20.0f, 20000.0f).initial (8000.1f));
        EffectSkeleton::declareParam (*this, EffectSkeleton::ParamRow ("Res").range (0.1f, 2.0f).initial (1.0f));
        for (auto* name : { "LFO Freq", "LFO Amp", "LFO Warp", "LFO Phase" })
            EffectSkeleton::declareParam (*this, EffectSkeleton::ParamRow (name));
        finishConstruction();
    }

    ~DetectorFilter() override { stopThreads(); }

    const juce::String getName() const override { return "AutoFilter"; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};
#endif
