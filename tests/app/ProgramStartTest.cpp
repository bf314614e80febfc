// Starts the built program itself, as a user would, with private folders.
#include "support/BuiltDeliverables.h"
#include "support/TempDataRoot.h"

#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace
{
// Top-level windows on the display that are mapped and carry the given name.
int countWindowsNamed (Display* display, const char* name)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int found = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;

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
                ++found;
            XFree (property.value);
        }
    }

    if (children != nullptr)
        XFree (children);
    return found;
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
        // A display of its own: other tests running at the same time open windows of the same names.
        const auto number = 100 + (int) (juce::Time::getMillisecondCounter() % 800u);
        const auto name = ":" + juce::String (number);
        if (xserver.start (juce::StringArray { "Xvfb", name, "-nolisten", "tcp", "-screen", "0", "1280x800x24" }, 0))
            waitUntil ([&] { return (display = XOpenDisplay (name.toRawUTF8())) != nullptr; }, 10000);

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
} // namespace
