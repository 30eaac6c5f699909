#include "TestSupport/DisplayTestMain.h"
#include "TestSupport/XvfbSession.h"

// X11 tests: each test process gets its own Xvfb display with openbox.
int main(int argc, char** argv)
{
    return PellorinTest::runTestsWithDisplay<PellorinTest::XvfbSession>(argc, argv, "a private X server",
                                                                        "WAYLAND_DISPLAY", "xcb");
}
