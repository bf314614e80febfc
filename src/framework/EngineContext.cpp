#include "framework/EngineContext.h"
#include "framework/SharedInstance.h"

EngineContext::EngineContext()
{
    deviceSetup.set (44100.0, 512);
    midiMonitorRing.reset();
    formatManager.addFormat (new juce::VST3PluginFormat());
}

EngineContext::~EngineContext() = default;

std::shared_ptr<EngineContext> EngineContext::getShared() { return getSharedInstance<EngineContext>(); }

int EngineContext::getSamplesPerBar()
{
    const auto rate = deviceSetup.getSampleRate();
    if (rate == 0.0)
        return 44100;

    const auto position = playHead.getPosition();
    return (int) getSamplesPerBarFor (rate, *position);
}

juce::Array<juce::PluginDescription> EngineContext::getEffectPluginTypes() const
{
    juce::KnownPluginList effects;
    for (const auto& type : knownPluginList.getTypes())
        if (! type.isInstrument)
            effects.addType (type);
    return effects.getTypes();
}

double getSamplesPerBarFor (double sampleRate, const juce::AudioPlayHead::PositionInfo& position)
{
    if (sampleRate == 0.0)
        return 44100.0;

    auto bpm = position.getBpm().orFallback (120.0);
    if (! (bpm > 0.0))
        bpm = 120.0; // a stopped or broken tempo must not give an endless bar

    const auto sig = position.getTimeSignature();
    if (! sig.hasValue())
        return 44100.0;

    const auto n = juce::jlimit (2, 20, sig->numerator);
    return 60.0 / bpm * (double) n * sampleRate;
}
