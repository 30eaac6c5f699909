/*
 * Opens real settings windows on an X11 display and checks that a frame saved under a name comes
 * back exactly. It needs a running X server, a window manager and the xdotool program. Moves and
 * resizes come from outside the process, and results are read both from Qt and from the server,
 * since the two can differ for a while. Closing a window leaves its frame stored under the name,
 * where the next window opened with that name picks it up.
 */
#include "ShellFixture.h"

#include "VelmorSettingsUI/SettingsWindow.h"
#include "VelmorSettingsUI/WindowFrameAutosave.h"

#include "TestSupport/TestHelpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <memory>

using namespace Velmor;

namespace {
// Where the X server has the window's own area, in root coordinates: the truth no toolkit cache can hide.
QRect serverGeometry(QWidget& window)
{
    // A separate connection to the default display, so requests still queued in Qt's own
    // connection are not visible here yet. Callers therefore poll instead of reading once.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect does not return null on failure but a connection in an error state, which must
    // still be disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return {};
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    QRect result;
    auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    // The position in the geometry reply is relative to the parent, which may be a window
    // manager's frame. Translating the window's own (0, 0) to the root gives true screen
    // coordinates.
    auto* translated = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, screen->root, 0, 0), nullptr);
    if (geometry && translated)
        result = QRect(translated->dst_x, translated->dst_y, geometry->width, geometry->height);
    // Replies are allocated by xcb and freed by the caller; free accepts the null of a failed
    // request.
    free(geometry);
    free(translated);
    xcb_disconnect(connection);
    return result;
}

// The window takes the shell as a raw pointer, hence release(). The shell uses the sample, so the
// sample must outlive the window.
std::unique_ptr<QWidget> openWindow(SettingsUITest::SampleSettings& sample, const QString& name)
{
    std::unique_ptr<QWidget> window(SettingsWindow::make(sample.makeShell().release(),
                                                         QStringLiteral("Sample Settings"), QSize(860, 620),
                                                         QSize(740, 480), name));
    window->show();
    EXPECT_TRUE(PellorinTest::waitUntil(
        [&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 10000));
    return window;
}

bool settled(QWidget& window, const QRect& expected)
{
    return window.geometry() == expected && serverGeometry(window) == expected;
}

// The window is destroyed only after it has had time to hide, so the close is handled while it
// still exists.
void closeWindow(std::unique_ptr<QWidget>& window)
{
    window->close();
    PellorinTest::waitUntil([&] { return !window->isVisible(); });
    window.reset();
}

// The ASSERT leaves only this helper, not the calling test, whose next wait then fails.
void runOutside(const QStringList& arguments)
{
    const auto result = PellorinTest::runProcess(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(result.finished && result.exitCode == 0) << result.standardError.constData();
}
} // namespace

TEST(SettingsWindowX11Test, ReopeningKeepsTheClientGeometryWithoutDrift)
{
    SettingsUITest::SampleSettings sample;
    const QString name = QStringLiteral("DriftCheck");
    auto window = openWindow(sample, name);
    // First opening: the requested size, centred on the screen.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->size(), QSize(860, 620));
    EXPECT_NEAR(window->geometry().center().x(), available.center().x(), 2);

    // The user moves and resizes it, through the window manager, from outside.
    const QString id = QString::number(window->winId());
    runOutside({QStringLiteral("windowsize"), id, QStringLiteral("900"), QStringLiteral("700")});
    runOutside({QStringLiteral("windowmove"), id, QStringLiteral("130"), QStringLiteral("90")});
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return window->size() == QSize(900, 700); }, 10000));
    // The size can arrive before the move, so this also waits for a non-zero x and for Qt and the
    // server to agree.
    ASSERT_TRUE(PellorinTest::waitUntil(
        [&] { return serverGeometry(*window) == window->geometry() && window->geometry().x() != 0; }, 10000));
    // Takes the position actually reached instead of expecting (130, 90), because a window manager
    // may apply the move to its frame and not to the client area.
    const QRect placed = window->geometry();
    closeWindow(window);
    ASSERT_EQ(WindowFrameAutosave::savedFrame(name), placed);

    // Each round is compared with the first placement, so even a small offset added at every
    // reopening, such as a title bar's height, would show up.
    for (int round = 1; round <= 3; ++round) {
        window = openWindow(sample, name);
        EXPECT_TRUE(PellorinTest::waitUntil([&] { return settled(*window, placed); }, 10000))
            << "round " << round << ": " << window->geometry().x() << "," << window->geometry().y() << " "
            << window->geometry().width() << "x" << window->geometry().height() << " server "
            << serverGeometry(*window).x() << "," << serverGeometry(*window).y();
        closeWindow(window);
        EXPECT_EQ(WindowFrameAutosave::savedFrame(name), placed) << "round " << round;
    }
}

TEST(SettingsWindowX11Test, AFrameOnAMissingScreenOpensCentredAndTheMinimumHolds)
{
    SettingsUITest::SampleSettings sample;
    const QString name = QStringLiteral("MissingScreen");
    // The stored rectangle is far off the screen and smaller than the minimum, so the default size
    // must be used as well as a centred position.
    WindowFrameAutosave::saveFrame(name, QRect(9000, 9000, 500, 300));
    auto window = openWindow(sample, name);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.contains(window->geometry().center()));
    EXPECT_EQ(window->size(), QSize(860, 620));

    runOutside({QStringLiteral("windowsize"), QString::number(window->winId()), QStringLiteral("300"),
                QStringLiteral("200")});
    // The result is ignored on purpose: the request for 300x200 may be cut to the minimum or have
    // no effect, and both outcomes satisfy the checks below.
    PellorinTest::waitUntil([&] { return window->width() < 860; }, 3000);
    EXPECT_GE(window->width(), 740);
    EXPECT_GE(window->height(), 480);
}
