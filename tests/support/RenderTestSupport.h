#pragma once

#include "support/JuceTest.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Checks of what a component draws. A component is rendered into an ARGB image and its pixels are
// compared with exact colours or with a second render in the same test; text is checked as ink inside
// the bounds it is drawn in, never by its glyphs. A check that fails saves the render as a PNG under
// the build folder ("test-renders"), named after the test, for a person to look at.
namespace rivetta::test
{
// The component and its children drawn into an image of its own size (or of the area given).
inline juce::Image render (juce::Component& component, juce::Rectangle<int> area)
{
    auto image = component.createComponentSnapshot (area, true, 1.0f);
    return image.convertedToFormat (juce::Image::ARGB);
}

inline juce::Image render (juce::Component& component) { return render (component, component.getLocalBounds()); }

// Draws with a paint function into a transparent image of the given size.
inline juce::Image renderWith (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

inline juce::File renderFolder()
{
#ifdef RIVETTA_TEST_BINARY_DIR
    return juce::File (RIVETTA_TEST_BINARY_DIR).getChildFile ("test-renders");
#else
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("test-renders");
#endif
}

// Saves the image as "<suite>.<test>-<label>.png" in the render folder; answers the file.
inline juce::File saveRender (const juce::Image& image, const juce::String& label)
{
    juce::String name = "render";
    if (const auto* info = testing::UnitTest::GetInstance()->current_test_info())
        name = juce::String (info->test_suite_name()) + "." + info->name();

    auto file = renderFolder().getChildFile (juce::File::createLegalFileName (name + "-" + label + ".png"));
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

inline juce::String describe (juce::Colour c) { return "0x" + c.toDisplayString (true).toLowerCase(); }

inline bool coloursMatch (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
           && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
           && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
           && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

// The pixel at (x, y) is the colour (each channel within the tolerance).
inline testing::AssertionResult colourAt (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 2)
{
    const auto actual = image.getPixelAt (x, y);
    if (coloursMatch (actual, expected, tolerance))
        return testing::AssertionSuccess();

    const auto file = saveRender (image, "pixel");
    return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << describe (actual)
                                       << ", expected " << describe (expected) << "; render saved as "
                                       << file.getFullPathName();
}

// Every pixel of the region is the colour.
inline testing::AssertionResult regionIs (const juce::Image& image,
                                          juce::Rectangle<int> region,
                                          juce::Colour expected,
                                          int tolerance = 2)
{
    region = region.getIntersection (image.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (! coloursMatch (image.getPixelAt (x, y), expected, tolerance))
            {
                const auto file = saveRender (image, "region");
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                   << describe (image.getPixelAt (x, y)) << ", expected the region "
                                                   << region.toString() << " to be " << describe (expected)
                                                   << "; render saved as " << file.getFullPathName();
            }

    return testing::AssertionSuccess();
}

inline testing::AssertionResult isFullyTransparent (const juce::Image& image)
{
    return regionIs (image, image.getBounds(), juce::Colour(), 0);
}

// Some pixel of the region differs from the background by more than the tolerance.
inline testing::AssertionResult hasInk (const juce::Image& image,
                                        juce::Rectangle<int> region,
                                        juce::Colour background = juce::Colour(),
                                        int tolerance = 24)
{
    region = region.getIntersection (image.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (! coloursMatch (image.getPixelAt (x, y), background, tolerance))
                return testing::AssertionSuccess();

    const auto file = saveRender (image, "ink");
    return testing::AssertionFailure() << "no ink in " << region.toString() << "; render saved as "
                                       << file.getFullPathName();
}

// No pixel outside the region differs from the background by more than the tolerance.
inline testing::AssertionResult inkOnlyInside (const juce::Image& image,
                                               juce::Rectangle<int> region,
                                               juce::Colour background = juce::Colour(),
                                               int tolerance = 24)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! region.contains (x, y) && ! coloursMatch (image.getPixelAt (x, y), background, tolerance))
            {
                const auto file = saveRender (image, "stray-ink");
                return testing::AssertionFailure() << "ink at (" << x << ", " << y << ") outside " << region.toString()
                                                   << "; render saved as " << file.getFullPathName();
            }

    return testing::AssertionSuccess();
}

// The two renders agree inside the region (each channel within the tolerance).
inline testing::AssertionResult rendersEqual (const juce::Image& a,
                                              const juce::Image& b,
                                              juce::Rectangle<int> region,
                                              int tolerance = 2)
{
    region = region.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (! coloursMatch (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
            {
                const auto first = saveRender (a, "first"), second = saveRender (b, "second");
                return testing::AssertionFailure()
                       << "renders differ at (" << x << ", " << y << "): " << describe (a.getPixelAt (x, y)) << " and "
                       << describe (b.getPixelAt (x, y)) << "; renders saved as " << first.getFullPathName() << " and "
                       << second.getFullPathName();
            }

    return testing::AssertionSuccess();
}

inline testing::AssertionResult rendersEqual (const juce::Image& a, const juce::Image& b, int tolerance = 2)
{
    if (a.getBounds() != b.getBounds())
        return testing::AssertionFailure() << "renders of different sizes: " << a.getBounds().toString() << " and "
                                           << b.getBounds().toString();
    return rendersEqual (a, b, a.getBounds(), tolerance);
}

// Some pixel inside the region differs by more than the tolerance.
inline testing::AssertionResult rendersDiffer (const juce::Image& a,
                                               const juce::Image& b,
                                               juce::Rectangle<int> region,
                                               int tolerance = 2)
{
    region = region.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (! coloursMatch (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                return testing::AssertionSuccess();

    const auto first = saveRender (a, "first"), second = saveRender (b, "second");
    return testing::AssertionFailure() << "renders agree inside " << region.toString() << "; saved as "
                                       << first.getFullPathName() << " and " << second.getFullPathName();
}
} // namespace rivetta::test
