#pragma once

#include "effects/motion/convolution/ConvolutionProcessor.h"
#include "platform/AppFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A one-second stereo response of decaying noise, written into the benchmark's private data folder, and
// the wait until the convolution plays it.
inline juce::File writeBenchResponse()
{
    const auto file = AppFolders::getDataRoot().getChildFile ("bench-response.wav");
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    constexpr int length = 44100;
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, (random.nextFloat() - 0.5f) * std::exp (-3.0f * (float) i / (float) length) + (i == length - 1 ? 0.01f : 0.0f));

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, length);
    return file;
}

// Loads the response and plays silence until the convolution has switched to it.
inline bool loadBenchResponse (ConvolutionProcessor& convolution)
{
    if (! convolution.loadImpulseResponse (writeBenchResponse().getFullPathName()))
        return false;

    convolution.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int attempt = 0; attempt < 2000 && convolution.getCurrentResponseSize() < 44000; ++attempt)
    {
        buffer.clear();
        convolution.process (buffer, midi);
        juce::Thread::sleep (2);
    }

    return convolution.getCurrentResponseSize() >= 44000;
}
