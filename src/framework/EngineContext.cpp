/*
 * Builds the contexts that processors draw on and decides which one a thread gets. The public
 * constructors end in the private one, which binds the references to one set of parts, either
 * newly made or borrowed from another context. A Scope points the thread at a context, and
 * getShared answers with that one before it falls back to the process's. The bar length combines
 * the shared rate with this context's own play head.
 */
#include "framework/EngineContext.h"
#include "framework/SharedInstance.h"

EngineContext::EngineContext (std::shared_ptr<EngineContext> processContext, std::shared_ptr<ProcessParts> processParts)
    : process (std::move (processContext)),
      parts (std::move (processParts)),
      getPreviewSource (parts->getPreviewSource),
      deviceSetup (parts->deviceSetup),
      midiMonitorRing (parts->midiMonitorRing),
      sharedFlag (parts->sharedFlag),
      formatManager (parts->formatManager),
      knownPluginList (parts->knownPluginList)
{
}

EngineContext::EngineContext() : EngineContext (nullptr, std::make_shared<ProcessParts>())
{
    deviceSetup.set (44100.0, 512);
    midiMonitorRing.reset();
    formatManager.addFormat (new juce::VST3PluginFormat());
}

// processContext must not be null. It is copied here, not moved, because the second argument still
// reads it.
EngineContext::EngineContext (std::shared_ptr<EngineContext> processContext)
    : EngineContext (processContext, processContext->parts)
{
}

EngineContext::~EngineContext() = default;

namespace
{
thread_local EngineContext* currentContext = nullptr;
}

std::shared_ptr<EngineContext> EngineContext::getShared()
{
    if (currentContext != nullptr)
        return currentContext->shared_from_this();

    return getProcess();
}

std::shared_ptr<EngineContext> EngineContext::getProcess() { return getSharedInstance<EngineContext>(); }

EngineContext::Scope::Scope (std::shared_ptr<EngineContext> context)
    : held (std::move (context)), previous (currentContext)
{
    currentContext = held.get();
}

// Scopes on one thread must end in reverse order, as each puts back the pointer it found.
EngineContext::Scope::~Scope() { currentContext = previous; }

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
    // At 120 bpm, a numerator of 4 and 48000 Hz this gives 0.5 * 4 * 48000 = 96000 samples.
    return 60.0 / bpm * (double) n * sampleRate;
}
