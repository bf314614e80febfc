#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace rivetta::test
{
// Writes a 44.1-kHz stereo 16-bit sine (about 440 Hz) of the given length and peak amplitude.
inline juce::File writeSine (const juce::File& file, double seconds, float amplitude = 0.5f)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
    const auto n = (int) (seconds * 44100.0);
    juce::AudioBuffer<float> buffer (2, n);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, amplitude * std::sin ((float) i * 0.0627f));
    writer->writeFromAudioSampleBuffer (buffer, 0, n);
    return file;
}
} // namespace rivetta::test
