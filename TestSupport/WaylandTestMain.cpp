#include "TestSupport/SwaySession.h"
#include "TestSupport/TempXdgEnvironment.h"

#include <QApplication>

#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>

// Wayland tests: each test process gets its own headless sway and no X server at all, so nothing can
// reach the clipboard through Xwayland. Qt itself runs offscreen: the code under test makes its own
// Wayland connection. A compositor that cannot start fails the test run: it is never a silent skip.
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            testing::InitGoogleMock(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }
    PellorinTest::TempXdgEnvironment xdg;
    PellorinTest::SwaySession sway;
    if (!sway.start()) {
        std::fprintf(stderr, "cannot start a private headless sway: %s\n", qPrintable(sway.error()));
        return 1;
    }
    qunsetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int exitCode = 0;
    {
        QApplication app(argc, argv);
        testing::InitGoogleMock(&argc, argv);
        exitCode = RUN_ALL_TESTS();
    }
    sway.stop();
    return exitCode;
}
