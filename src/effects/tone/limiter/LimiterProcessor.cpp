/*
 * Chains three compressor instances on one buffer and presents a selection of their parameters as
 * its own. The constructor registers the stages with members, wraps their parameters in the order
 * of ParamIndex, and fixes the settings and modes that make the stages differ. prepare passes rate
 * and block size on through members, and process runs the stages in place, so each one changes
 * what the next detects.
 */
#include "effects/tone/limiter/LimiterProcessor.h"

#include "effects/tone/EffectSkeleton.h"

LimiterProcessor::LimiterProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    members.add (compressStage);
    members.add (expandStage);
    members.add (gateStage);
    stageMidi.ensureSize (256);

    effectId = id;
    enabledParam.setNormalisedValue (1.0f, true, 0.0);

    using Stage = CompressorProcessor;
    // a wrapped entry keeps its source's identifier under a shown name of its own
    auto wrapRenamed = [this] (MidiParam& source, const juce::String& shownName) {
        EffectSkeleton::wrapParam (*this, source, shownName)->setIdentifier (source.getIdentifier());
    };

    wrapRenamed (*compressStage.getParam (Stage::preGainIndex), "Pregain");

    // "CompThreshold" .. "GateRelease", each shown under its stage parameter's own name
    const std::pair<const char*, CompressorProcessor*> stages[] = { { "Comp", &compressStage },
                                                                    { "Exp", &expandStage },
                                                                    { "Gate", &gateStage } };
    const std::pair<const char*, int> stageParams[] = { { " Threshold", Stage::thresholdIndex },
                                                        { " Ratio", Stage::ratioIndex },
                                                        { " Attack", Stage::attackIndex },
                                                        { " Release", Stage::releaseIndex } };

    // The nesting fixes the entry indices: all four parameters of one stage come before the next
    // stage, with the expander ahead of the gate, as ParamIndex lists them. Reordering either
    // table would shift those indices.
    for (const auto& [prefix, stage] : stages)
        for (const auto& [suffix, index] : stageParams)
            EffectSkeleton::wrapParamAs (*this, juce::String (prefix) + suffix, *stage->getParam (index));

    wrapRenamed (*compressStage.getParam (Stage::postGainIndex), "Post Gain");

    // the compress stage limits: a fast, wide-kneed stage with automatic release
    auto set = [this] (int index, float value) { compressStage.getParam (index)->setValueInUnits (value); };
    set (Stage::attackIndex, 1.0f);
    set (Stage::thresholdIndex, -15.0f);
    // Ratio and knee are given as positions from 0 to 1 along their ranges, unlike the
    // neighbouring settings, which are in units.
    compressStage.getParam (Stage::ratioIndex)->setNormalisedValue (0.6f, true, 0.0);
    set (Stage::releaseIndex, 70.0f);
    set (Stage::lookaheadIndex, 0.0f);
    set (Stage::windowIndex, 256.0f);
    compressStage.getParam (Stage::kneeIndex)->setNormalisedValue (0.7f, true, 0.0);
    set (Stage::softClipIndex, 1.0f);
    set (Stage::autoReleaseIndex, 1.0f);

    expandStage.setCompressorMode (CompressorProcessor::compressUpwards);
    gateStage.setCompressorMode (CompressorProcessor::expandDownwards);

    finishConstruction();
}

LimiterProcessor::~LimiterProcessor()
{
    stopThreads();
}

void LimiterProcessor::prepare (double sampleRate, int blockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, blockSize);
    members.prepare (sampleRate, blockSize);
}

void LimiterProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // When switched off, the buffer passes through unchanged and no stage sees it, so their state
    // stays as the last processed block left it.
    if (enabledParam.getValueInUnits() == 0.0f)
        return;

    // each stage detects on what the one before left
    for (auto* stage : { &compressStage, &gateStage, &expandStage })
    {
        // Emptied before each stage, so no events left by one stage reach the next.
        stageMidi.clear();
        stage->processBlock (buffer, stageMidi);
    }
}
