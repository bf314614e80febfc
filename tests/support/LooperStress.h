#pragma once

#include "looper/RivettaProcessor.h"
#include "looper/SamplePlayer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace rivetta::test
{
// The main processor under real use: a real audio thread calls processBlock under the callback lock, as
// fast as it can or paced at real time, while the calling (message) thread drives the looper with a
// seeded random script of commands. A watchdog ends the process when either thread stops moving.
//
// After every command has settled (its posted calls delivered, a few blocks run), the audio is paused
// and every loop that plays in time is checked against the transport: its head must lie where the
// transport's position within the loop says, within a sample. The audio thread counts its own
// allocations, non-finite output samples and the time each block takes.
class LooperStress
{
public:
    struct Settings
    {
        juce::uint32 seed = 1;
        int commands = 2000;
        int tracks = 8;
        bool realTime = false;
        // Paced at this many times real time (0: as fast as it can, or real time when realTime is set).
        double pace = 0.0;
        // Device rate changes in the script (each resamples every take in memory).
        bool changeRates = true;
        double bpm = 120.0;
        // How long either thread may stand still before the run counts as hung.
        int watchdogMs = 15000;
    };

    enum class Command
    {
        clear,
        loadFile,
        launch,
        record,
        stack,
        addLoop,
        removeLoop,
        saveState,
        savePreset,
        changeBlockSize,
        changeRate,
        longHostBlock,
        numCommands
    };

    struct Report
    {
        int commandsRun = 0, blocks = 0, barChecks = 0, offBar = 0;
        long audioAllocations = 0, nonFiniteSamples = 0;
        // Time the audio thread spent inside processBlock, per block: wall clock and its own CPU time.
        double worstBlockMs = 0.0, worstBlockCpuMs = 0.0;
        juce::String firstOffBar;
        int counts[(int) Command::numCommands] {};
        double milliseconds[(int) Command::numCommands] {};

        juce::String describe() const;
    };

    explicit LooperStress (const Settings& settings);
    ~LooperStress();

    // Runs the whole script; the processor and the audio thread stay until the object goes.
    Report run();

    // Pieces for tests that drive the audio thread themselves.
    // The tracks of the settings, each playing the loop file, the audio running.
    void startLoops();
    // Stops the audio and takes what the audio thread counted into the report.
    Report& finish();
    void startAudio();
    void stopAudio();
    // Runs on the message thread until the audio thread has done this many more blocks.
    void waitForBlocks (int count);
    // Delivers posted calls and lets a few blocks pass, twice.
    void settle();
    // The audio paused, every loop that plays in time against the transport; answers the loops checked.
    int checkLoopsOnTheBar (Report& report);

    RivettaProcessor& getProcessor() noexcept { return *processor; }
    void pressLaunch (SamplePlayer& track);
    // Tells the watchdog that the calling thread's script moves on.
    void noteCommandDone() noexcept { ++commandsDone; }
    Report& getReport() noexcept { return report; }
    // A two-bar stereo file of a 441 Hz tone at 44.1 kHz.
    const juce::File& getLoopFile() const noexcept { return loopFile; }

    static constexpr int maxHostBlock = 4096;

private:
    void runCommand (Command command);
    SamplePlayer* randomTrack();
    void addTrack();
    void prepare (double rate, int blockSize);
    void audioLoop();
    void watchdogLoop();
    void toggleParam (SamplePlayer& track, int index);

    Settings settings;
    juce::Random random;
    std::unique_ptr<RivettaProcessor> processor;
    juce::File folder, loopFile;
    Report report;

    std::atomic<double> rate { 44100.0 };
    std::atomic<int> preparedBlock { 512 }, hostBlock { 512 };
    std::atomic<int> blocksDone { 0 }, commandsDone { 0 };
    std::atomic<bool> audioRunning { false }, stopWatchdog { false };
    // written by the audio thread
    std::atomic<long> audioAllocations { 0 }, nonFiniteSamples { 0 };
    std::atomic<double> worstBlockMs { 0.0 }, worstBlockCpuMs { 0.0 };
    std::thread audio, watchdog;
    std::atomic<const char*> currentCommand { "start" };
    juce::StringArray history;
};
} // namespace rivetta::test
