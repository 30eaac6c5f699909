#include "TestSupport/TempXdgEnvironment.h"

#include <QApplication>

#include <gmock/gmock.h>

// Unit tests: widgets render offscreen and every XDG folder is a temporary one.
int main(int argc, char** argv)
{
    PellorinTest::TempXdgEnvironment xdg;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
