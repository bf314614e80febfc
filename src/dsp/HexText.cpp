/*
 * Converts bytes to lowercase hex pairs separated by spaces, and back. decode ignores the
 * separators, so it reads encode's output in either mode.
 */
#include "dsp/HexText.h"

namespace HexText
{
juce::String encode (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    static const char digits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const juce::uint8*> (data);

    // plain ASCII, written once into a buffer of the final size
    juce::HeapBlock<char> text (numBytes * 3);
    auto* out = text.get();

    for (size_t i = 0; i < numBytes; ++i)
    {
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 15];
        *out++ = ' ';
    }

    // One character less than was written leaves out the trailing space: bytes 0x0a and 0xff give
    // "0a ff", 5 characters.
    return juce::String (juce::CharPointer_UTF8 (text.get()), numBytes * 3 - 1);
}

bool decode (const juce::String& text, juce::MemoryBlock& bytes, Reading reading)
{
    bytes.reset();
    juce::MemoryOutputStream out (bytes, false);
    int high = -1;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const auto value = juce::CharacterFunctions::getHexDigitValue (c);

        if (value < 0)
        {
            if (reading == Reading::strict && juce::CharacterFunctions::isLetter (c))
                return false;
            continue;
        }

        // high keeps the first digit of a pair, or -1 between pairs, even across separators: "4 1"
        // gives 0x41.
        if (high < 0)
        {
            high = value;
        }
        else
        {
            out.writeByte ((char) ((high << 4) | value));
            high = -1;
        }
    }

    out.flush();
    // A leftover single digit fails a strict reading and is dropped in a lenient one.
    return reading == Reading::lenient || high < 0;
}
} // namespace HexText
