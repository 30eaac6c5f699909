#pragma once

#include "TestSupport/TempXdgEnvironment.h"

#include <QApplication>
#include <QByteArray>

#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>

namespace PellorinTest {

// The main of a test program whose tests need a display server: each test process starts its own
// (`Session`: XvfbSession or SwaySession) in temporary XDG folders, so tests run in parallel and never see
// the user's desktop, and leaves the other window system's variable unset so nothing reaches past it. A
// server that cannot start fails the test run: it is never a silent skip. Listing the tests starts none.
template <typename Session>
int runTestsWithDisplay(int argc, char** argv, const char* serverName, const char* otherDisplayVariable,
                        const QByteArray& qtPlatform)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            testing::InitGoogleMock(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }
    TempXdgEnvironment xdg;
    Session session;
    if (!session.start()) {
        std::fprintf(stderr, "cannot start %s: %s\n", serverName, qPrintable(session.error()));
        return 1;
    }
    qunsetenv(otherDisplayVariable);
    qputenv("QT_QPA_PLATFORM", qtPlatform);
    int exitCode = 0;
    {
        QApplication app(argc, argv);
        testing::InitGoogleMock(&argc, argv);
        exitCode = RUN_ALL_TESTS();
    }
    session.stop();
    return exitCode;
}

} // namespace PellorinTest
