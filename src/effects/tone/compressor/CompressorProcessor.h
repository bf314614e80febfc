#pragma once

#include "dsp/ScopeFifo.h"
#include "effects/tone/MemberEffects.h"
#include "effects/tone/autofilter/AutoFilterProcessor.h"

#include <array>
#include <atomic>
#include <vector>

// The built-in "Compressor" (id 37): a feed-forward dynamics stage that lowers or raises levels above or
// below its threshold (four modes), with RMS or peak detection, a soft knee, lookahead, a stereo
// side-chain input, a filter in the detector path, stereo link or mid/side operation, automatic release,
// make-up or post gain and three optional saturation stages. It keeps a five-second level history for
// its editor. The limiter, the multiband compressor and several other effects hold it as their dynamics
// member and address its parameters by the indices below.
class CompressorProcessor : public InternalPlugin
{
public:
    static constexpr int id = 37;

    enum ParamIndex
    {
        preGainIndex = 0,
        thresholdIndex,
        ratioIndex,
        attackIndex,
        releaseIndex,
        kneeIndex,
        lookaheadIndex,
        windowIndex,
        postGainIndex,
        autoMakeupIndex,
        sidechainIndex,
        midSideModeIndex,
        stereoLinkIndex,
        autoReleaseIndex,
        feedbackModeIndex,
        usePeakIndex,
        softClipIndex,
        saturationIndex,
        tanhSaturationIndex,
        filterEnabledIndex,
        filterFreqIndex,
        filterResIndex,
        mixIndex,
        numParams
    };

    // 0 lowers levels above the threshold, 1 raises levels below it towards it, 2 lowers levels below it
    // further, 3 raises levels above it further.
    enum Mode
    {
        compressDownwards = 0,
        compressUpwards,
        expandDownwards,
        expandUpwards
    };

    // The history FIFOs: per detector channel k, its level (k), that level after the gain (2 + k) and
    // the gain change (4 + k), all in dB, one point every sample rate / historyRate samples.
    static constexpr int numHistoryFifos = 6;
    static constexpr int historyFifoSize = 1000;
    static constexpr int maxWindowLength = 1000;

    CompressorProcessor();
    ~CompressorProcessor() override;

    const juce::String getName() const override { return "Compressor"; }
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void saveExtraState (juce::ValueTree state) override;
    void loadExtraState (juce::ValueTree state) override;
    void parameterValueChanged (int index, float newValue) override;

    // Every change of the mode goes through here, so the curve is redrawn.
    void setCompressorMode (int mode);
    int getCompressorMode() const noexcept { return compressorMode.load(); }

    // The change of gain in dB the gain computer asks for at a steady linear level under the current
    // mode, threshold, ratio and knee: positive lowers, negative raises. Pure.
    float getGainChangeDb (float level) const noexcept;
    // The same for given settings; the knee is the normalised "Knee" (its width is 48 x knee dB in all).
    static float gainChangeDb (float level, int mode, float thresholdDb, float ratio, float knee) noexcept;

    // Fills each channel's gain array with one linear gain per sample of the two-channel detector
    // signal and advances the detector state and the history.
    void computeGains (const juce::AudioBuffer<float>& detector, int numSamples);

    // The gains the last block applied, per detector channel.
    const float* getGains (int channel) const noexcept { return detectors[(size_t) (channel & 1)].gains.data(); }

    // Cached processing values (written by the parameter handler and prepare).
    float getThresholdDb() const noexcept { return threshold.load(); }
    float getRatio() const noexcept { return ratio.load(); }
    float getKnee() const noexcept { return knee.load(); }
    float getAttackMs() const noexcept { return attackMs.load(); }
    float getReleaseMs() const noexcept { return releaseMs.load(); }
    float getLookaheadMs() const noexcept { return lookaheadMs.load(); }
    float getWindowLength() const noexcept { return windowLength.load(); }
    // The release time the automatic release worked out last, in ms (0 before it ran).
    float getAutoReleaseMs() const noexcept { return autoReleaseMs.load(); }

    ScopeFifo& getHistoryFifo (int index) noexcept { return historyFifos[(size_t) juce::jlimit (0, numHistoryFifos - 1, index)]; }

    // Points of history per second, which sets how fast the editor's history scrolls.
    std::atomic<float> historyRate { 200.0f };

    // Set by the editor; read by every block.
    std::atomic<int> compressorMode { compressDownwards };
    std::atomic<bool> useMidSideMode { false };
    // Which detector channel's gain drives the mid or the side signal in mid/side mode: 0, 1, or 2 for none.
    std::atomic<int> midCompBy { 0 }, sideCompBy { 2 };
    // Outputs the detector signal instead of the processed block.
    std::atomic<bool> listenToDetector { false };
    // Set whenever the transfer curve changes; the curve graph clears it when it has redrawn.
    std::atomic<bool> curveDirty { true };
    std::atomic<bool> feedbackMode { false };

    // Published once per block for the editor's meters (linear levels, dB for the saturation change).
    struct Meters
    {
        std::atomic<float> inputRms[2] { { 0.0f }, { 0.0f } };
        std::atomic<float> inputLevel { 0.0f };
        std::atomic<float> compressedLevel { 0.0f };
        std::atomic<float> outputRms[2] { { 0.0f }, { 0.0f } };
        std::atomic<float> saturationChange { 0.0f };
        std::atomic<float> envelope[2] { { 0.0f }, { 0.0f } };
    };
    Meters meters;

    AutoFilterProcessor sidechainFilter;

private:
    struct DetectorChannel
    {
        double sumSquares = 0.0;
        float peak = 0.0f;
        float envelope = 0.0f;
        std::vector<float> gains;
        int historyCounter = 0;
    };

    void cacheValues();
    void cacheTimes();
    float toMilliseconds (int paramIndex) const;
    int lookaheadSamplesAt (double sampleRate) const noexcept;
    void reportLatency (double sampleRate);
    void ensureWorkSize (int numSamples);
    void makeDetectorSignal (const juce::AudioBuffer<float>& block, int source, int numSamples);
    void applyLookahead (juce::AudioBuffer<float>& block, int numSamples);
    void applyGains (juce::AudioBuffer<float>& block, int numSamples);
    void applyOutputGain (juce::AudioBuffer<float>& block, int source, int numSamples, const float* inputRms);
    void applySaturation (juce::AudioBuffer<float>& block, int numSamples);
    void startAgain();
    // Points i = first + k period (k < points) of one detector channel: its rms (interleaved pairs) and gain.
    void pushHistory (int index, const float* rmsPairs, const float* gains, int first, int points, int period);

    juce::AudioBuffer<float> lookaheadRing { 2, 441 };
    int lookaheadWritePos = 0;

    MemberEffects members { *this, MemberEffects::playHeadOnly };
    juce::MidiBuffer filterMidi;

    std::atomic<float> threshold { -15.0f }, ratio { 0.5f }, attackMs { 1.0f }, releaseMs { 10.0f },
        lookaheadMs { 0.0f }, windowLength { 16.0f }, knee { 0.0f }, autoReleaseMs { 0.0f };
    float lastPreGain = 0.0f;

    std::array<DetectorChannel, 2> detectors;
    // the last block's gains were all 1
    bool gainsAreUnity = false;
    // The last rmsWindowSize squared values of both detector channels, interleaved; storage for the
    // longest window is kept from the start. A size of 0 starts the windows afresh.
    std::vector<float> rmsWindows = std::vector<float> (2 * (size_t) maxWindowLength, 0.0f);
    int rmsWindowSize = 0, rmsWindowPos = 0;
    std::array<ScopeFifo, numHistoryFifos> historyFifos;

    juce::AudioBuffer<float> detectorBuffer, midSideBuffer, saturationBuffer;
    // The detector's per-sample input, RMS, envelope, release coefficient (then gain) and peak, both
    // channels interleaved.
    std::vector<float> inputScratch, rmsScratch, envelopeScratch, releaseScratch, peakScratch;
    std::array<juce::SmoothedValue<float>, 2> outputGains;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorProcessor)
};
