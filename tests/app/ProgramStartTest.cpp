// Starts the built program itself, as a user would, with private folders.
#include "support/BuiltDeliverables.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace
{
// Top-level windows on the display that are mapped and carry the given name.
juce::Array<Window> windowsNamed (Display* display, const char* name)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    juce::Array<Window> found;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return found;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;

        // JUCE stores titles as UTF-8 text, which XFetchName does not hand out.
        XTextProperty property {};
        if (XGetWMName (display, children[i], &property) != 0 && property.value != nullptr)
        {
            if (property.format == 8
                && juce::String::fromUTF8 (reinterpret_cast<const char*> (property.value), (int) property.nitems) == name)
                found.add (children[i]);
            XFree (property.value);
        }
    }

    if (children != nullptr)
        XFree (children);
    return found;
}

int countWindowsNamed (Display* display, const char* name) { return windowsNamed (display, name).size(); }

// What the window shows, as an image; null when it cannot be read.
juce::Image grabWindow (Display* display, Window window)
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return {};

    auto* grabbed = XGetImage (display, window, 0, 0, (unsigned int) attributes.width, (unsigned int) attributes.height, AllPlanes, ZPixmap);
    if (grabbed == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            const auto pixel = XGetPixel (grabbed, x, y);
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff)));
        }

    XDestroyImage (grabbed);
    return image;
}

// A row of the area left black all across: not painted yet, or covered by a window that cannot be read
// back (a fading notice: without a compositor its see-through pixels read as black).
bool hasBlackRow (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        bool black = true;
        for (int x = area.getX(); x < area.getRight() && black; ++x)
            black = image.getPixelAt (x, y).getBrightness() < 0.01f;
        if (black)
            return true;
    }
    return false;
}

float brightnessAt (const juce::Image& image, juce::Point<int> p)
{
    const auto c = image.getPixelAt (p.x, p.y);
    return ((float) c.getRed() + (float) c.getGreen() + (float) c.getBlue()) / 3.0f;
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();
        juce::Thread::sleep (20);
    }
    return true;
}

class ProgramStart : public rivetta::test::DataRootTest
{
protected:
    void SetUp() override
    {
        // A display of its own: other tests running at the same time open windows of the same names. The
        // server picks a free number itself and writes it once it takes connections; a number guessed
        // here could name a display already running, and this test would then share it.
        const auto name = startPrivateDisplay();
        if (name.isNotEmpty())
            display = XOpenDisplay (name.toRawUTF8());

        if (display == nullptr)
            GTEST_SKIP() << "no private display (Xvfb missing?)";

        setenv ("DISPLAY", name.toRawUTF8(), 1);

        // The program finds its folders through the environment: every start here stays in this test's folder.
        setenv ("RIVETTA_APP_DATA", dataRoot.getAppData().getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        for (auto* p : { &first, &second })
            if (p->isRunning())
                p->kill();
        if (display != nullptr)
            XCloseDisplay (display);
        if (xserver.isRunning())
            xserver.kill();
    }

    // The new display's name, or empty when the server did not start.
    juce::String startPrivateDisplay()
    {
        if (! xserver.start (juce::StringArray { "Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24" },
                             juce::ChildProcess::wantStdOut))
            return {};

        // Blocks until the server has written its number, or has ended without one.
        juce::String number;
        char c = 0;
        while (xserver.readProcessOutput (&c, 1) == 1 && c != '\n')
            number << c;
        return number.containsOnly ("0123456789") && number.isNotEmpty() ? ":" + number : juce::String();
    }

    int windowsNamed (const char* name)
    {
        XSync (display, False);
        return countWindowsNamed (display, name);
    }

    Display* display = nullptr;
    juce::ChildProcess xserver, first, second;
    const juce::String program { rivetta::test::builtStandaloneProgram().getFullPathName() };
};

TEST_F (ProgramStart, SecondStartHandsOverAndEnds)
{
    ASSERT_TRUE (juce::File (program).existsAsFile()) << program;
    ASSERT_TRUE (first.start (juce::StringArray { program }, 0));
    ASSERT_TRUE (waitUntil ([&] { return windowsNamed ("Rivetta") == 1; }, 60000)) << "the main window never opened; running: " << first.isRunning()
                                                                                   << ", exit code " << (int) first.getExitCode();

    // Its folders are the private ones.
    EXPECT_TRUE (waitUntil ([&] { return dataRoot.getDataRoot().getChildFile ("plugins.xml").existsAsFile(); }, 5000));

    const auto started = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (second.start (juce::StringArray { program }, 0));
    EXPECT_TRUE (second.waitForProcessToFinish (5000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);
    EXPECT_EQ (second.getExitCode(), 0u);

    EXPECT_TRUE (waitUntil ([&] { return windowsNamed ("Another Instance Running") == 1; }, 5000));
    EXPECT_EQ (windowsNamed ("Rivetta"), 1);
    EXPECT_TRUE (first.isRunning());
}

TEST_F (ProgramStart, ShowsTheLoopersMainScreen)
{
    ASSERT_TRUE (juce::File (program).existsAsFile()) << program;
    ASSERT_TRUE (first.start (juce::StringArray { program }, 0));
    ASSERT_TRUE (waitUntil ([&] { return windowsNamed ("Rivetta") == 1; }, 60000)) << "the main window never opened; running: " << first.isRunning();

    // The editor's top left in the window; the vignette lies over everything, so neighbours are compared.
    const juce::Rectangle<int> editor (4, 19, 758, 584);
    const auto e = editor.getPosition();
    juce::Image image;
    const auto at = [&] (int x, int y) { return brightnessAt (image, e + juce::Point<int> (x, y)); };
    const auto showsTheScreen = [&] {
        return at (509, 200) - at (499, 200) >= 10.0f && at (14, 581) - at (14, 575) >= 10.0f && at (30, 380) - at (54, 380) >= 10.0f;
    };

    // The window is mapped before the program has painted it, and a notice (here: no audio device opened)
    // may lie over it for a while: wait for the whole picture, however long a loaded machine takes.
    const auto painted = waitUntil (
        [&] {
            XSync (display, False);
            const auto found = ::windowsNamed (display, "Rivetta");
            image = found.size() == 1 ? grabWindow (display, found[0]) : juce::Image();
            return image.isValid() && image.getWidth() > e.x + 509 && image.getHeight() > e.y + 581 && ! hasBlackRow (image, editor)
                   && showsTheScreen();
        },
        60000);
    ASSERT_TRUE (image.isValid()) << "no single main window to grab";
    const auto kept = rivetta::test::saveRender (image, "main-screen");
    EXPECT_TRUE (painted) << "see " << kept.getFullPathName();
    EXPECT_FALSE (hasBlackRow (image, editor)) << "see " << kept.getFullPathName();
    EXPECT_GE (at (509, 200) - at (499, 200), 10.0f) << "front panel against the carousel; see " << kept.getFullPathName();
    EXPECT_GE (at (14, 581) - at (14, 575), 10.0f) << "the screen's last row against the frame margin; see " << kept.getFullPathName();
    EXPECT_GE (at (30, 380) - at (54, 380), 10.0f) << "pad 0 against the carousel beside it; see " << kept.getFullPathName();
}
} // namespace
