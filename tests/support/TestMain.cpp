#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <X11/Xlib.h>

namespace
{
// Under Xvfb without a window manager a stray X error would otherwise end the whole test process.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    XSetErrorHandler (ignoreXError);
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
