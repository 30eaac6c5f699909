#include "TestSupport/DisplayTestMain.h"
#include "TestSupport/SwaySession.h"

// Wayland tests: each test process gets its own headless sway and no X server at all, so nothing can
// reach the clipboard through Xwayland. Qt itself runs offscreen: the code under test makes its own
// Wayland connection.
int main(int argc, char** argv)
{
    return PellorinTest::runTestsWithDisplay<PellorinTest::SwaySession>(argc, argv, "a private headless sway",
                                                                        "DISPLAY", "offscreen");
}
