#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <memory>

// The audio the effect benchmarks feed: by default a sine at -6 dBFS; with RIVETTA_BENCH_INPUT naming an
// audio file (the pairing script's noise), that file's first two channels, looped. Filled outside the timing.
class BenchInput
{
public:
    static const BenchInput& get()
    {
        static const BenchInput input;
        return input;
    }

    // Writes the block that starts at the position (in samples from the start of the run).
    void fill (juce::AudioBuffer<float>& buffer, juce::int64 position) const
    {
        const auto n = buffer.getNumSamples();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* out = buffer.getWritePointer (c);

            if (file == nullptr)
            {
                for (int i = 0; i < n; ++i)
                    out[i] = 0.5f * (float) std::sin (0.142 * (double) (position + i));
                continue;
            }

            const auto* in = file->getReadPointer (juce::jmin (c, file->getNumChannels() - 1));
            const auto length = (juce::int64) file->getNumSamples();

            for (int i = 0; i < n; ++i)
                out[i] = in[(position + i) % length];
        }
    }

    bool isFromFile() const noexcept { return file != nullptr; }

private:
    BenchInput()
    {
        const auto* path = std::getenv ("RIVETTA_BENCH_INPUT");

        if (path == nullptr || *path == 0)
            return;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));

        if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0)
            return;

        auto buffer = std::make_unique<juce::AudioBuffer<float>> ((int) juce::jmin (2u, reader->numChannels), (int) reader->lengthInSamples);
        reader->read (buffer.get(), 0, buffer->getNumSamples(), 0, true, true);
        file = std::move (buffer);
    }

    std::unique_ptr<juce::AudioBuffer<float>> file;
};
