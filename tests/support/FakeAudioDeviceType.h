/*
 * Simulates audio hardware with a timed thread instead of a driver. The type hands out devices by
 * name; open fixes rate, block size and channels, start prepares the callback and launches the
 * thread, and stop ends the thread before it tells the callback. The thread reads rate and block
 * size without a lock, which works because open closes the device first and so changes them only
 * when no thread is running. Counts and the output peak go to one Stats object shared by the type
 * and its devices.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace rivetta::test
{
// An audio device type for tests: its devices open at any rate and buffer size they offer and call their
// callback from a thread of their own, one block per buffer period, with silent input. Add it to a device
// manager before anything initialises the manager: it is then the only type, so "the default device" is
// its first device. With no device names it stands for a machine without any audio device.
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* fakeTypeName = "Fake Audio";

    // Shared ownership lets a test keep reading these after the device or the type is deleted.
    // They are atomic because the audio thread writes while the test reads.
    struct Stats
    {
        std::atomic<int> opens { 0 }, blocks { 0 };
        std::atomic<double> lastRate { 0.0 };
        std::atomic<int> lastBufferSize { 0 };
        std::atomic<float> outputPeak { 0.0f };
    };

    explicit FakeAudioDeviceType (juce::StringArray names = { "Fake Device", "Other Fake Device" },
                                  std::shared_ptr<Stats> statsToUse = std::make_shared<Stats>())
        : juce::AudioIODeviceType (fakeTypeName), deviceNames (std::move (names)), stats (std::move (statsToUse))
    {
    }

    std::shared_ptr<Stats> getStats() const { return stats; }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return deviceNames; }
    int getDefaultDeviceIndex (bool) const override { return deviceNames.isEmpty() ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device == nullptr ? -1 : deviceNames.indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        // The output name wins when both are given. A name that is not in the list gives null;
        // otherwise the caller owns the new device.
        const auto name = outputName.isNotEmpty() ? outputName : inputName;
        if (! deviceNames.contains (name))
            return nullptr;
        return new Device (name, stats);
    }

    //==============================================================================
    class Device : public juce::AudioIODevice, private juce::Thread
    {
    public:
        Device (const juce::String& deviceName, std::shared_ptr<Stats> statsToUse)
            : juce::AudioIODevice (deviceName, fakeTypeName), juce::Thread ("Fake audio callback"), stats (std::move (statsToUse))
        {
        }

        // Ends the thread while the members it uses still exist.
        ~Device() override { close(); }

        juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
        juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
        juce::Array<double> getAvailableSampleRates() override { return { 22050.0, 44100.0, 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 512, 1024 }; }
        int getDefaultBufferSize() override { return 512; }

        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int bufferSize) override
        {
            close();
            // A rate or size of zero or less selects the default: 44100 Hz, 512 samples.
            sampleRate = rate > 0.0 ? rate : 44100.0;
            blockSize = bufferSize > 0 ? bufferSize : getDefaultBufferSize();
            juce::BigInteger twoChannels;
            // Only bits 0 and 1 survive the mask, so a request for channels 0 to 7 activates two.
            twoChannels.setRange (0, 2, true);
            activeInputs = inputs;
            activeInputs &= twoChannels;
            activeOutputs = outputs;
            activeOutputs &= twoChannels;
            opened = true;
            stats->opens++;
            stats->lastRate = sampleRate;
            stats->lastBufferSize = blockSize;
            return {};
        }

        void close() override
        {
            stop();
            opened = false;
        }

        bool isOpen() override { return opened; }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (! opened || newCallback == nullptr)
                return;

            // Any earlier run ends first, with its callback told. The new callback hears of the
            // start before the thread is launched, so its preparation is finished before the first
            // block.
            stop();
            newCallback->audioDeviceAboutToStart (this);
            {
                const juce::ScopedLock sl (callbackLock);
                callback = newCallback;
            }
            startThread();
        }

        void stop() override
        {
            // Waits without a time limit, so no block is running when the callback is told it has
            // stopped. If no thread runs, the loop ends at once.
            signalThreadShouldExit();
            while (isThreadRunning())
                juce::Thread::sleep (1);

            juce::AudioIODeviceCallback* old = nullptr;
            {
                // Swapping in null makes a repeated stop, such as the one from close, send no
                // second audioDeviceStopped. That call is made after the lock is released.
                const juce::ScopedLock sl (callbackLock);
                std::swap (old, callback);
            }
            if (old != nullptr)
                old->audioDeviceStopped();
        }

        bool isPlaying() override { return isThreadRunning(); }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return blockSize; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
        juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        void run() override
        {
            juce::AudioBuffer<float> inputs (2, blockSize), outputs (2, blockSize);
            inputs.clear();
            // 512 samples at 44100 Hz give about 11.6 ms; the floor of 1 ms keeps very small
            // blocks from spinning.
            const auto periodMs = juce::jmax (1.0, 1000.0 * blockSize / sampleRate);
            auto next = juce::Time::getMillisecondCounterHiRes();

            while (! threadShouldExit())
            {
                // Cleared each round, so channels the callback leaves alone count as silence in
                // the peak.
                outputs.clear();
                {
                    const juce::ScopedLock sl (callbackLock);
                    if (callback != nullptr)
                        callback->audioDeviceIOCallbackWithContext (inputs.getArrayOfReadPointers(), 2,
                                                                    outputs.getArrayOfWritePointers(), 2, blockSize, {});
                }
                stats->blocks++;
                const auto peak = outputs.getMagnitude (0, blockSize);
                if (peak > stats->outputPeak.load())
                    stats->outputPeak = peak;

                // Deadlines advance by the exact period, so the fraction of a millisecond cut from
                // one sleep is made up in the next. After an overrun the schedule restarts from
                // now, dropping the missed time instead of running a burst of blocks.
                next += periodMs;
                const auto wait = next - juce::Time::getMillisecondCounterHiRes();
                if (wait > 0)
                    juce::Thread::sleep ((int) wait);
                else
                    next = juce::Time::getMillisecondCounterHiRes();
            }
        }

        std::shared_ptr<Stats> stats;
        juce::CriticalSection callbackLock;
        juce::AudioIODeviceCallback* callback = nullptr;
        double sampleRate = 44100.0;
        int blockSize = 512;
        juce::BigInteger activeInputs, activeOutputs;
        bool opened = false;
    };

private:
    juce::StringArray deviceNames;
    std::shared_ptr<Stats> stats;
};
} // namespace rivetta::test
