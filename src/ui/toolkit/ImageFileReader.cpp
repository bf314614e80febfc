#include "ui/toolkit/ImageFileReader.h"

#include <png.h>

#include <vector>

namespace
{
// What JUCE takes for a PNG: the first four bytes of the signature. All of that goes to the checked reader.
bool looksLikePng (const juce::uint8* bytes, size_t size)
{
    return size >= 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
}

juce::Image readPng (const juce::uint8* bytes, size_t size)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    // The simplified interface reports every fault by its result; it never jumps out of the caller.
    if (png_image_begin_read_from_memory (&png, bytes, size) == 0)
        return {};

    if (png.width == 0 || png.height == 0 || png.width > (png_uint_32) ImageFileReader::maxSide
        || png.height > (png_uint_32) ImageFileReader::maxSide)
    {
        png_image_free (&png);
        return {};
    }

    png.format = PNG_FORMAT_BGRA;
    const auto w = (int) png.width, h = (int) png.height;
    std::vector<juce::uint8> pixels ((size_t) w * (size_t) h * 4);

    if (png_image_finish_read (&png, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }

    juce::Image image (juce::Image::ARGB, w, h, false);
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
    {
        const auto* row = pixels.data() + (size_t) y * (size_t) w * 4;
        for (int x = 0; x < w; ++x)
        {
            const auto* p = row + x * 4;
            out.setPixelColour (x, y, juce::Colour (p[2], p[1], p[0], p[3]));
        }
    }
    return image;
}
} // namespace

namespace ImageFileReader
{
juce::Image read (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (looksLikePng (bytes, size))
        return readPng (bytes, size);

    // Whatever JUCE reads itself, or through the JPEG library, which reports its faults safely.
    juce::MemoryInputStream in (data, size, false);
    if (auto* format = juce::ImageFileFormat::findImageFormatForStream (in))
    {
        const auto image = format->decodeImage (in);
        if (image.isValid() && image.getWidth() <= maxSide && image.getHeight() <= maxSide)
            return image;
    }
    return {};
}

juce::Image read (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return {};

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    return read (bytes.getData(), bytes.getSize());
}
} // namespace ImageFileReader
