#include "TestSupport/TestHelpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>

#include <gtest/gtest.h>

using namespace PellorinTest;

// The harness itself: the test process runs on its own Xvfb display with a window manager, and an
// outside program's copy reaches Qt through the real X11 clipboard.
TEST(X11HarnessTest, XclipCopyIsReadByQt)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QByteArray text = "Pellorin harness \xC3\xA9";
    const ProcessResult copy = runProcess(QStringLiteral("xclip"),
                                          {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                           QStringLiteral("-loops"), QStringLiteral("1")},
                                          text, 500);
    // xclip stays in the background as the owner until one request was served; it is not waited for.
    Q_UNUSED(copy);
    EXPECT_TRUE(
        waitUntil([&] { return QGuiApplication::clipboard()->text() == QString::fromUtf8(text); }, 5000));
}

TEST(X11HarnessTest, QtCopyIsReadByXclip)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("from Qt"));
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->ownsClipboard(); }, 2000));
    // xclip asks while our event loop must answer, so it runs while the loop turns.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    ASSERT_TRUE(waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(xclip.readAllStandardOutput(), QByteArray("from Qt"));
}
