#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <vector>

// One band-limited correction. position is the edge's time relative to the current block's first sample,
// negated: the edge lies -position samples after the block start, so position + s is the time since the edge
// at sample s.
struct BlepEvent
{
    float position = 0.0f;
    float tableRate = 8.0f;  // step-table entries per output sample
    float stepAmount = 0.0f; // value just before the edge minus the value just after it
    float rampAmount = 0.0f; // scale of the slope-change residual; 0 for a plain step
    // Kept by measureJumps: measured once its jump is sized (it then runs out as it is), waiting while its edge
    // lies beyond the block measured (it is then carried on without being applied).
    bool measured = false, waiting = false;
};

// A locked queue of minimum-phase band-limited step (minBLEP) and ramp corrections. Whoever knows where the
// edges are queues them; the queue can be handed over, re-measured against a real signal and added to it block
// by block.
class BlepCorrector
{
public:
    static constexpr int zeroCrossings = 10;
    static constexpr float oversampling = 8.0f;
    static constexpr int tableSize = (int) (2 * zeroCrossings * oversampling + 1); // 161

    BlepCorrector();
    ~BlepCorrector();

    // Builds the process-wide residual tables once; safe to call from any thread, returns at once afterwards.
    static void buildTables();
    static const std::array<float, tableSize>& getStepResidual();
    static const std::array<float, tableSize>& getRampResidual();

    // Bandwidth of new corrections as a fraction of half the sample rate, kept in 0.001..1.
    void setRateFactor (float newFactor) noexcept;
    float getRateFactor() const noexcept { return rateFactor; }

    // Queues a correction at the current bandwidth (its tableRate is overwritten).
    void addCorrection (BlepEvent event);

    // Moves every queued correction into a new array and empties the queue.
    juce::Array<BlepEvent> takeCorrections();
    // Same, into a caller-owned array whose storage is reused (for the audio thread); returns the count.
    int takeCorrections (juce::Array<BlepEvent>& destination);
    // Appends the given corrections to the queue and empties the array.
    void appendCorrections (juce::Array<BlepEvent>& events);
    void clearCorrections();
    int getNumCorrections() const;
    // A copy of the queue, for tests and displays.
    juce::Array<BlepEvent> getCorrections() const;

    // Re-sizes each queued correction by the jump actually found in signal, whose edges lie `delay` samples later
    // than the corrections say: an edge at time f lies between samples ceil (f) - 1 and ceil (f), and the
    // correction starts on the latter. Corrections without a jump there are dropped; those whose edge needs a
    // sample beyond the block wait for the next one.
    void measureJumps (const float* signal, int numSamples, float delay);

    // Records the block's last sample and slope, then adds the corrections to it.
    void finishBlock (float* signal, int numSamples);

    // Adds every queued correction's residual to the block and retires finished ones.
    void applyCorrections (float* signal, int numSamples);

    std::atomic<float> lastSample { 0.0f };
    std::atomic<float> lastSlope { 0.0f };

protected:
    float rateFactor = 0.5f;

    mutable juce::CriticalSection lock;
    std::vector<BlepEvent> queue;

private:
    const std::array<float, tableSize>& stepTable;
    const std::array<float, tableSize>& rampTable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlepCorrector)
};
