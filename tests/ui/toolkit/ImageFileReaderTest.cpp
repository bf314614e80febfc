/*
 * Checks that pictures are decoded from memory and that broken data yields an invalid image
 * instead of a crash. Good input is made on the spot by encoding a plain 30 x 20 image, and
 * damaged input is derived from those same bytes.
 */
#include "ui/toolkit/ImageFileReader.h"

#include "support/RenderTestSupport.h"

using namespace rivetta::test;

namespace
{
juce::MemoryBlock encoded (juce::ImageFileFormat& format, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 30, 20, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}
} // namespace

class ImageFileReaderTest : public JuceTest
{
};

TEST_F (ImageFileReaderTest, ReadsWholePicturesAndRefusesDamagedOnesWithoutFalling)
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;

    const auto pngBytes = encoded (png, juce::Colour (0x80ff0000));
    const auto fromPng = ImageFileReader::read (pngBytes.getData(), pngBytes.getSize());
    ASSERT_TRUE (fromPng.isValid());
    EXPECT_EQ (fromPng.getBounds(), juce::Rectangle<int> (0, 0, 30, 20));
    // Half-transparent pixels are stored premultiplied, which costs some precision; hence the
    // tolerance of 6.
    EXPECT_TRUE (colourAt (fromPng, 5, 5, juce::Colour (0x80ff0000), 6));

    const auto jpegBytes = encoded (jpeg, juce::Colour (0xff0000ff));
    const auto fromJpeg = ImageFileReader::read (jpegBytes.getData(), jpegBytes.getSize());
    ASSERT_TRUE (fromJpeg.isValid());
    // JPEG is lossy, so it gets a wider tolerance, and an opaque colour because it stores no
    // alpha.
    EXPECT_TRUE (colourAt (fromJpeg, 15, 10, juce::Colour (0xff0000ff), 24));

    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    juce::Random random (3);
    // Keeps the first bytes of a picture and adds 2000 random ones; keep must not exceed the
    // picture's size. For PNG, 4 bytes break off inside the 8 byte signature, 8 hold just the
    // signature, and 40 also include the whole header chunk.
    auto noise = [&] (const juce::MemoryBlock& start, size_t keep) {
        juce::MemoryBlock bytes (start.getData(), keep);
        for (int i = 0; i < 2000; ++i)
        {
            const auto b = (char) random.nextInt (256);
            bytes.append (&b, 1);
        }
        return bytes;
    };

    // a signature followed by noise, a picture cut short, nothing at all
    for (const auto& bytes : { noise (pngBytes, 4), noise (pngBytes, 8), noise (pngBytes, 40),
                               juce::MemoryBlock (pngBytes.getData(), pngBytes.getSize() / 2), noise (jpegBytes, 4),
                               noise (jpegBytes, 100), noise ({}, 0), juce::MemoryBlock() })
        EXPECT_FALSE (ImageFileReader::read (bytes.getData(), bytes.getSize()).isValid()) << bytes.getSize();
}
