#pragma once

#include <juce_core/juce_core.h>

// State bytes as hex text: lower-case two-digit pairs separated by one space.
namespace HexText
{
juce::String encode (const void* data, size_t numBytes);

// Two digits per byte, high digit first; spaces and other characters that are neither digits nor
// letters are skipped. Strictly, false for a letter that is no hex digit or an odd number of digits;
// leniently such letters are skipped too and an odd last digit is dropped.
enum class Reading
{
    strict,
    lenient
};

bool decode (const juce::String& text, juce::MemoryBlock& bytes, Reading reading = Reading::strict);
} // namespace HexText
