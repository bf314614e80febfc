#pragma once

#include "framework/CustomPlayHead.h"
#include "framework/MidiMonitorRing.h"
#include "platform/SeqLock.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

// The rate and block size the process runs at.
struct DeviceFormat
{
    double sampleRate = 44100.0;
    int bufferSize = 512;
};

// The shared device rate and block size, published whole: the device shell and the main processor's
// preparation write it, any thread (the audio thread among them) reads both from the same write.
class SharedDeviceSetup
{
public:
    DeviceFormat get() const noexcept { return format.load(); }
    double getSampleRate() const noexcept { return get().sampleRate; }
    int getBufferSize() const noexcept { return get().bufferSize; }

    void set (double sampleRate, int bufferSize) noexcept { format.store ({ sampleRate, bufferSize }); }
    void set (const juce::AudioDeviceManager::AudioDeviceSetup& setup) noexcept { set (setup.sampleRate, setup.bufferSize); }
    void setSampleRate (double sampleRate) noexcept
    {
        format.update ([sampleRate] (DeviceFormat& f) { f.sampleRate = sampleRate; });
    }
    void setBufferSize (int bufferSize) noexcept
    {
        format.update ([bufferSize] (DeviceFormat& f) { f.bufferSize = bufferSize; });
    }

private:
    rivetta::SeqLock<DeviceFormat> format;
};

// What a processor takes from around it: a play head, and what every processor of the process shares
// with the others (the device rate and block size, the MIDI monitor ring, the debug flag and the plug-in
// formats and known plug-ins). The application's shared data holds the process's own context; each main
// instance of the plug-in has one of its own, with its own play head over the process's shared parts, so
// that instances in one host each follow their own transport. Processors, nodes and parameters take the
// context current where they are made, so the engine never needs the application around it.
class EngineContext : public std::enable_shared_from_this<EngineContext>
{
    struct ProcessParts
    {
        SharedDeviceSetup deviceSetup;
        MidiMonitorRing midiMonitorRing;
        std::atomic<juce::uint8> sharedFlag { 0 };
        juce::AudioPluginFormatManager formatManager;
        juce::KnownPluginList knownPluginList;
        std::function<juce::AudioSource*()> getPreviewSource;
    };

    // declared first: the references below bind to them
    std::shared_ptr<EngineContext> process;
    std::shared_ptr<ProcessParts> parts;

public:
    // A context with parts of its own.
    EngineContext();
    // An instance's context: a play head of its own, everything else the process context's.
    explicit EngineContext (std::shared_ptr<EngineContext> processContext);
    ~EngineContext();

    // The context current on this thread (an instance's, while its parts are made under its Scope),
    // otherwise the process-wide one, created on first request from any thread; the last holder's
    // release destroys it.
    static std::shared_ptr<EngineContext> getShared();
    // Always the process-wide one.
    static std::shared_ptr<EngineContext> getProcess();

    // Makes a context current on this thread while it lives: what is made meanwhile takes it.
    class Scope
    {
    public:
        explicit Scope (std::shared_ptr<EngineContext> context);
        ~Scope();

    private:
        std::shared_ptr<EngineContext> held;
        EngineContext* previous;
        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    bool isInstanceContext() const noexcept { return process != nullptr; }

    double getSampleRate() const noexcept { return deviceSetup.getSampleRate(); }
    int getBlockSize() const noexcept { return deviceSetup.getBufferSize(); }
    // Samples in one bar of this context's play head at the shared sample rate.
    int getSamplesPerBar();
    // Every known description that is not an instrument: the built-in effects and external effect plug-ins.
    juce::Array<juce::PluginDescription> getEffectPluginTypes() const;

    // The preview player that the main instance mixes into its output; the application fills it in.
    // Called on the message thread when the main instance is prepared; null when there is none.
    std::function<juce::AudioSource*()>& getPreviewSource;

    CustomPlayHead playHead;
    SharedDeviceSetup& deviceSetup;
    MidiMonitorRing& midiMonitorRing;
    std::atomic<juce::uint8>& sharedFlag;
    juce::AudioPluginFormatManager& formatManager;
    juce::KnownPluginList& knownPluginList;

private:
    EngineContext (std::shared_ptr<EngineContext> processContext, std::shared_ptr<ProcessParts> processParts);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineContext)
};

// Samples in one bar at the given rate and position, unrounded (a rate of 0 counts as 44100).
double getSamplesPerBarFor (double sampleRate, const juce::AudioPlayHead::PositionInfo& position);
