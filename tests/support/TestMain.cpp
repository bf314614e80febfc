#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <X11/Xlib.h>

#include <csignal>

namespace
{
// Under Xvfb without a window manager a stray X error would otherwise end the whole test process.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    XSetErrorHandler (ignoreXError);
    // The stand-in server and the web client share the process: a peer that closes first must show as a
    // failed write, not end the test process as SIGPIPE does by default.
    std::signal (SIGPIPE, SIG_IGN);
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
