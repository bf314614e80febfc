#pragma once

#include "effects/motion/convolution/ConvolutionProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vector>

// Impulse-response files the convolution tests write themselves, and the wait until the convolution
// (which reads files on its own thread and crossfades to them) plays the new response.
namespace rivetta::test
{
// A stereo file holding the taps (sample index, value) and zeros elsewhere: 32-bit float WAV, or 24-bit
// AIFF for a ".aif"/".aiff" name.
inline juce::File writeResponse (const juce::File& file, const std::vector<std::pair<int, float>>& taps, int length, double rate = 44100.0)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::AudioBuffer<float> buffer (2, juce::jmax (1, length));
    buffer.clear();
    for (const auto& [at, value] : taps)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, at, value);

    const bool aiff = file.hasFileExtension ("aif;aiff");
    std::unique_ptr<juce::AudioFormat> format;
    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (file.createOutputStream().release(), rate, 2, aiff ? 24 : 32, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

// A one-sample impulse: the convolution's normalisation makes it a gain of 0.125.
inline juce::File writeUnitImpulse (const juce::File& file, double rate = 44100.0) { return writeResponse (file, { { 0, 1.0f } }, 1, rate); }

// Noise of the given length, never silent at either end (so trimming keeps it whole).
inline juce::File writeNoiseResponse (const juce::File& file, double seconds, double rate)
{
    const auto length = (int) (seconds * rate);
    std::vector<std::pair<int, float>> taps;
    juce::Random random (7);
    for (int i = 0; i < length; ++i)
        taps.push_back ({ i, 0.2f + 0.1f * random.nextFloat() });
    return writeResponse (file, taps, length, rate);
}

// The first samples of the convolution's answer to a unit impulse, through process, after the
// previous answer has died away (a tenth of a second of silence first). Channel 0.
inline std::vector<float> impulseAnswer (ConvolutionProcessor& p, int length, int block = 512)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto flush = (int) (p.getSampleRate() * 0.1) / block + 1;

    for (int b = 0; b < flush; ++b)
    {
        buffer.clear();
        p.process (buffer, midi);
    }

    std::vector<float> out;
    for (int start = 0; start < length; start += block)
    {
        buffer.clear();
        if (start == 0)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, 0, 1.0f);
        p.process (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }

    out.resize ((size_t) length);
    return out;
}

// Keeps the prepared convolution playing until a unit impulse comes back as `first` at sample 0 with
// a response of `size` samples in use; false when it never does (a load that failed).
inline bool waitForResponse (ConvolutionProcessor& p, float first, int size)
{
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        if (p.getCurrentResponseSize() == size && std::abs (impulseAnswer (p, 1)[0] - first) < 1.0e-4f)
        {
            // once more, past the crossfade
            return std::abs (impulseAnswer (p, 1)[0] - first) < 1.0e-4f;
        }

        juce::Thread::sleep (10);
    }

    return false;
}
} // namespace rivetta::test
