#include "fxchain/ExternalPluginLoader.h"

#include "framework/EngineContext.h"
#include "fxchain/PluginCrashGuard.h"
#include "platform/DisplayGuard.h"

namespace
{
ExternalPluginLoader*& overrideLoader()
{
    static ExternalPluginLoader* loader = nullptr;
    return loader;
}
} // namespace

bool ExternalPluginLoader::findDescription (const juce::String& identifier, juce::PluginDescription& result)
{
    if (identifier.isEmpty())
        return false;

    auto shared = EngineContext::getShared();

    if (auto found = shared->knownPluginList.getTypeForIdentifierString (identifier))
    {
        result = *found;
        return true;
    }

    return false;
}

void ExternalPluginLoader::reportLoadFailure (const juce::String& errorText)
{
    // Without a display (a host that runs with no screen) JUCE lays a message box out against displays it
    // does not have, and crashes: the log gets the failure instead.
    if (! DisplayGuard::hasDisplay())
    {
        juce::Logger::writeToLog (failureMessage (errorText));
        return;
    }

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error",
                                            failureMessage (errorText));
}

juce::String ExternalPluginLoader::failureMessage (const juce::String& errorText)
{
    return "Sorry, Plugin cannot load.\n\n" + errorText;
}

juce::AudioProcessor::BusesLayout ExternalPluginLoader::makeLayoutFor (const juce::PluginDescription& description,
                                                                       const juce::AudioProcessor& instance)
{
    juce::AudioProcessor::BusesLayout layout;
    const auto stereo = juce::AudioChannelSet::stereo();

    if (! description.isInstrument)
        layout.inputBuses.add (stereo);

    layout.outputBuses.add (stereo);

    // A layout must name every bus the instance has; the ones beyond the main pair stay off. An
    // instrument's main input, where its instance has one, is switched off rather than left out.
    for (int i = layout.inputBuses.size(); i < instance.getBusCount (true); ++i)
        layout.inputBuses.add (juce::AudioChannelSet::disabled());

    for (int i = layout.outputBuses.size(); i < instance.getBusCount (false); ++i)
        layout.outputBuses.add (juce::AudioChannelSet::disabled());

    return layout;
}

ExternalPluginLoader::Result ExternalPluginLoader::instantiate (const juce::String& identifier, EngineContext& shared)
{
    Result result;
    result.known = findDescription (identifier, result.description);

    if (! result.known)
        return result;

    const auto sampleRate = shared.deviceSetup.getSampleRate();
    const auto blockSize = shared.deviceSetup.getBufferSize();

    {
        const PluginCrashGuard guard (result.description.fileOrIdentifier);
        result.instance = createInstance (result.description, sampleRate, blockSize, result.error);
    }

    if (result.instance == nullptr || result.error.isNotEmpty())
    {
        result.instance.reset();
        return result;
    }

    auto& instance = *result.instance;
    // The layout is a request: a plug-in that keeps its own still runs, with the channels it has.
    instance.setBusesLayout (makeLayoutFor (result.description, instance));
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
    instance.setPlayHead (&shared.playHead);
    return result;
}

ExternalPluginLoader& ExternalPluginLoader::getCurrent()
{
    if (auto* loader = overrideLoader())
        return *loader;

    static VST3PluginLoader vst3Loader;
    return vst3Loader;
}

ExternalPluginLoader::ScopedOverride::ScopedOverride (ExternalPluginLoader& loader)
    : previous (overrideLoader())
{
    overrideLoader() = &loader;
}

ExternalPluginLoader::ScopedOverride::~ScopedOverride()
{
    overrideLoader() = previous;
}

//==============================================================================
std::unique_ptr<juce::AudioPluginInstance> VST3PluginLoader::createInstance (const juce::PluginDescription& description,
                                                                             double sampleRate, int blockSize,
                                                                             juce::String& error)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());

    // A description of any other format fails here with the manager's own error text.
    return formats.createPluginInstance (description, sampleRate, blockSize, error);
}
