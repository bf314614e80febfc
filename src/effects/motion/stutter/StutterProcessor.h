#pragma once

#include "dsp/BufferResampler.h"
#include "dsp/OutputRingBuffer.h"
#include "framework/BarBufferExchange.h"
#include "framework/InternalPlugin.h"

#include <atomic>

// The built-in "Stutter" (id 49): records the input into a ring one bar long, laid against the bar, and
// while engaged loops a grain cut from it, with fades at both ends, resampled to a pitch ratio. At each
// turn the grain may step through the bar by whole grain lengths; a grain that is replaced leaves its
// rest as a fading tail, so changes never click. "Gate" lets the grain replace the dry input, "Dynamics"
// matches the output level to the input level.
//
// Every grain rebuild runs on the audio thread at the start of a block: the editor and the parameter
// handler only leave requests, so nothing touches the grain while a block uses it.
class StutterProcessor : public InternalPlugin
{
public:
    static constexpr int id = 49;

    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        grainLengthIndex,
        grainWindowIndex,
        grainFreqIndex,
        grainMoveIndex,
        grainPositionIndex,
        fadeLengthIndex
    };

    StutterProcessor();
    ~StutterProcessor() override;

    const juce::String getName() const override { return "Stutter"; }
    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}
    void loadExtraState (juce::ValueTree state) override;
    void parameterValueChanged (int index, float newValue) override;

    // "Grain Length" and "Grain Window" in samples: bars of the recorded bar, milliseconds at the rate,
    // or the plain value in any other units. The window is at least one sample.
    float getGrainLengthSamples() const;
    float getWindowLengthSamples() const;

    // Asks for a grain starting at a position of the bar (-1: where recording is now); the next block
    // snaps it to the window grid and cuts it. A position inside the playing grain keeps that grain.
    // Any thread.
    void requestGrainPosition (int position) noexcept;

    bool isEngaged() const;

    // The editor's two switches; any thread.
    void setGateMode (bool shouldGate) noexcept;
    void setDynamicsMode (bool shouldMatchLevels) noexcept { dynamicsMode = shouldMatchLevels; }
    bool getGateMode() const noexcept { return gateMode.load(); }
    bool getDynamicsMode() const noexcept { return dynamicsMode.load(); }

    // What the editor reads, without locks. The bar is replaced when the bar length changes: message
    // thread only, read once per paint or tick.
    const juce::AudioBuffer<float>& getBar() const noexcept { return bars.getPublishedBar(); }
    const BarBufferExchange& getBarExchange() const noexcept { return bars; }
    int getBarWritePos() const noexcept { return barWritePos.load(); }
    int getGrainStart() const noexcept { return grainStart.load(); }
    // Copies the block leaves for the editor.
    double getGrainReadPos() const noexcept { return shownGrainReadPos.load(); }
    float getTargetPitchRatio() const noexcept { return shownPitchRatio.load(); }
    // The grain cut from the bar: the audio thread's, for tests between blocks.
    const juce::AudioBuffer<float>& getGrain() const noexcept { return bars.current().work; }
    float getLevelGain() const noexcept { return level.getCurrentValue(); }
    bool showGrid = true;

private:
    float lengthInSamples (int index) const;
    float pitchRatioFromParam() const;
    int grainLengthFor (float ratio) const;
    std::unique_ptr<BarBufferExchange::Buffers> makeBars (int barLength) const;
    // Follows a new bar: the grain's room, positions wrapped into it.
    void takeUpBar();
    juce::AudioBuffer<float>& bar() const noexcept { return bars.current().bar; }
    juce::AudioBuffer<float>& grain() const noexcept { return bars.current().work; }
    void takeRequests();
    void setGrainPosition (int position);
    void loadGrain (bool flushTail);
    void fillGrainRead (int from, int destinationStart, int count);

    BufferResampler resampler;
    // the bar in bars.bar, the grain in bars.work
    BarBufferExchange bars { [this] (int length) { return makeBars (length); }, 0 };
    juce::AudioBuffer<float> grainRead { 2, 0 }, resampled { 2, 0 };
    std::atomic<int> barWritePos { 0 }, grainStart { 0 };
    double grainReadPos = 0.0;
    std::atomic<double> shownGrainReadPos { 0.0 };
    std::atomic<float> shownPitchRatio { 1.0f };
    juce::Array<float> rates;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> pitchRatio { 1.0f }, dryGate { 1.0f }, level { 1.0f };
    OutputRingBuffer tails;
    int maxGrainLength = 0, lastBarLength = -1;
    float lastFade = -1.0f, lastPositionValue = -1.0f;

    // Requests for the next block start.
    static constexpr int noRequest = -2;
    std::atomic<int> pendingPosition { noRequest };
    std::atomic<bool> pendingRelease { false }, pendingRewind { false }, pendingGateOpen { false };
    std::atomic<bool> gateMode { false }, dynamicsMode { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StutterProcessor)
};
