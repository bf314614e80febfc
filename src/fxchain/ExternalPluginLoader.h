#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class EngineContext;

// What the effect node needs from a plug-in format to host an external plug-in: finding it in the known
// list by identifier and instantiating it, with an error text, for a sample rate and block size.
// Everything else (bus layout, prepare, play head, listeners, state, parameters) goes through the
// instance itself. The default form hosts VST3 through JUCE; tests install in-process fakes.
class ExternalPluginLoader
{
public:
    virtual ~ExternalPluginLoader() = default;

    // The known-plug-in list's description for an identifier string; false when it has none.
    virtual bool findDescription (const juce::String& identifier, juce::PluginDescription& result);

    // A new instance, or null with the format's error text.
    virtual std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::PluginDescription& description,
                                                                       double sampleRate, int blockSize,
                                                                       juce::String& error) = 0;

    // Shows the user that a plug-in could not be loaded (message thread only).
    virtual void reportLoadFailure (const juce::String& errorText);

    //==============================================================================
    struct Result
    {
        bool known = false; // the identifier was in the known list
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> instance; // null on failure
        juce::String error;
    };

    // Everything that comes before the node takes the instance: looks the identifier up, creates the
    // instance inside the crash guard at the shared rate and block size, asks it for a stereo layout
    // (no input for an instrument), prepares it and gives it the shared play head. The instance is
    // ready to run when it is returned.
    Result instantiate (const juce::String& identifier, EngineContext& shared);

    // The one text the user sees when a load fails.
    static juce::String failureMessage (const juce::String& errorText);

    // The bus layout asked of an instance: a stereo main output, a stereo main input unless the
    // description is an instrument, any further buses of the instance disabled.
    static juce::AudioProcessor::BusesLayout makeLayoutFor (const juce::PluginDescription& description,
                                                            const juce::AudioProcessor& instance);

    //==============================================================================
    // The loader in use: the VST3 loader unless a ScopedOverride is alive (message thread).
    static ExternalPluginLoader& getCurrent();

    // Puts another loader in place for its lifetime (tests).
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (ExternalPluginLoader& loader);
        ~ScopedOverride();

    private:
        ExternalPluginLoader* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };
};

//==============================================================================
// Hosts VST3 plug-ins through JUCE: each load makes its own format manager with one VST3 format.
class VST3PluginLoader : public ExternalPluginLoader
{
public:
    std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::PluginDescription& description,
                                                               double sampleRate, int blockSize,
                                                               juce::String& error) override;
};
