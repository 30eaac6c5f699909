#include "TestSupport/TempXdgEnvironment.h"
#include "TestSupport/XvfbSession.h"

#include <QApplication>

#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>

// X11 tests: each test process gets its own Xvfb display with openbox, so tests run in parallel and
// never see the user's desktop. A missing X server fails the test run: it is never a silent skip.
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            testing::InitGoogleMock(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }
    PellorinTest::TempXdgEnvironment xdg;
    PellorinTest::XvfbSession x11;
    if (!x11.start()) {
        std::fprintf(stderr, "cannot start a private X server: %s\n", qPrintable(x11.error()));
        return 1;
    }
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("QT_QPA_PLATFORM", "xcb");
    int exitCode = 0;
    {
        QApplication app(argc, argv);
        testing::InitGoogleMock(&argc, argv);
        exitCode = RUN_ALL_TESTS();
    }
    x11.stop();
    return exitCode;
}
