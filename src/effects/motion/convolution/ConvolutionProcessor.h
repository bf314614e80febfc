#pragma once

#include "framework/AtomicText.h"
#include "framework/InternalPlugin.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// The "Impulse Tester" (id 33): convolves the block with an impulse response read from an audio file,
// through JUCE's zero-latency convolution, which reads and prepares a file on its own thread and
// crossfades to it inside process. It lives only as a member of the EchoThief reverb. A loaded state
// names its response by a path or by a file of the "EchoThief" collection; a missing collection file
// is asked of the service in the background, and only a download this processor asked for is loaded.
class ConvolutionProcessor : public InternalPlugin
{
public:
    static constexpr int id = 33;
    // Responses are held to this many seconds at the prepared rate.
    static constexpr double maxResponseSeconds = 4.0;
    static constexpr const char* packName = "EchoThief";

    enum ParamIndex
    {
        mixIndex = 0,
        numParams
    };

    ConvolutionProcessor();
    ~ConvolutionProcessor() override;

    const juce::String getName() const override { return "Impulse Tester"; }
    void releaseResources() override {}
    // Forgets the path (nothing is saved or reloaded after it) and clears the convolution's state; the
    // response it holds keeps playing.
    void reset() override;
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    void loadExtraState (juce::ValueTree state) override;
    void saveExtraState (juce::ValueTree state) override;
    void handleWebReply() override;
    void handleDownloadedFile (const ApiReply& reply) override;

    // Hands an existing audio file (not a folder) to the convolution; false, and nothing changes, for
    // anything else. Any thread but the audio thread.
    bool loadImpulseResponse (const juce::String& path);
    // The same for a file the user chose, which alone may be shared by an upload.
    bool loadUserImpulseResponse (const juce::String& path);

    // The full path of the response last handed to the convolution; empty after reset.
    juce::String getImpulseResponsePath() const { return irPath.get(); }
    // The file the user chose, while it is still the one loaded; else empty.
    juce::String getUserLoadedPath() const;
    // Clears the convolution's running state, keeping its response (after a NaN or infinity).
    void clearConvolutionState() noexcept { convolution.reset(); }
    // Samples of the response in use (at the prepared rate).
    int getCurrentResponseSize() const { return convolution.getCurrentIRSize(); }
    // How many times a file was handed to the convolution.
    int getNumLoads() const noexcept { return numLoads.load(); }

private:
    AtomicText irPath, userPath;
    std::atomic<int> lastSampleRate { 0 }, numLoads { 0 };
    double preparedRate = 0.0;
    int preparedBlock = 1;
    bool prepared = false;
    juce::dsp::Convolution convolution;
    // Message thread: the newest finished download of this round of replies that was asked for.
    juce::String newestFetched;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionProcessor)
};
