// A Wayland session with no X server at all: the X11 shortcuts bind nothing and say it is for want of a
// server, not because another program holds the combination.
#include "Platform/X11/GlobalShortcuts/X11GlobalShortcuts.h"

#include <gtest/gtest.h>

TEST(X11GlobalShortcutsWithoutXTest, NothingIsBoundAndTheReasonIsTheMissingServer)
{
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DISPLAY"));
    Platform::X11GlobalShortcuts shortcuts;
    EXPECT_FALSE(shortcuts.isConnected());
    EXPECT_FALSE(
        shortcuts.setShortcut(QStringLiteral("togglePanel"), QKeySequence(QStringLiteral("Ctrl+Alt+V"))));
    EXPECT_TRUE(shortcuts.unavailableReason().contains(QStringLiteral("no X server")))
        << shortcuts.unavailableReason().toStdString();
}
