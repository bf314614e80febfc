#pragma once

#include <juce_graphics/juce_graphics.h>

// Reads pictures from files the program did not make (a user's choice, a download) by their content.
// The system's PNG library, as JUCE is built here, brings the whole process down on a damaged PNG, so
// PNGs are decoded here through that library's own checked interface; other formats go to JUCE.
namespace ImageFileReader
{
// Larger files or pictures are not read.
inline constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;
inline constexpr int maxSide = 16384;

// The decoded picture; an invalid image when the data is not a picture that decodes whole.
juce::Image read (const juce::File& file);
juce::Image read (const void* data, size_t size);
} // namespace ImageFileReader
