/*
 * Checks which icons the workspace finds for an application: the name in its desktop file and the
 * pixel images its window carries. The test maps two real client windows, each on its own X
 * connection, and waits until the window manager lists both. Only then does it build the workspace
 * and query it, over a temporary folder with one desktop file, so a window manager must be running
 * on the test display.
 */
#include "Platform/X11/Workspace/X11Workspace.h"

#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <vector>

using namespace Platform;

namespace {

// A client window of our own with a class and an icon property, as any program would map it.
struct IconWindow {
    // Must stay open as long as the window is needed: the server destroys a client's windows when
    // its connection closes.
    X11Connection x11;
    xcb_window_t window = 0;

    IconWindow(const QByteArray& windowClass, const std::vector<uint32_t>& icon)
    {
        xcb_connection_t* c = x11.get();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // WM_CLASS holds instance then class, each ended by a zero byte: "paintermain", zero,
        // "PainterMain", zero.
        const QByteArray classValue = windowClass.toLower() + '\0' + windowClass + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            classValue.size(), classValue.constData());
        // With format 32 the length counts 32-bit words, not bytes, so the vector's size is passed
        // as it is.
        if (!icon.empty())
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x11.atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL,
                                32, icon.size(), icon.data());
        xcb_map_window(c, window);
        xcb_flush(c);
    }

    bool isListed() const
    {
        const std::vector<uint32_t> clients =
            x11.values(x11.root(), x11.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    }
};

// Builds one _NET_WM_ICON entry: width, height, then the pixels row by row. A side of 16 gives 2 +
// 256 = 258 words.
std::vector<uint32_t> square(uint32_t side, uint32_t argb)
{
    std::vector<uint32_t> words{side, side};
    words.insert(words.end(), side * side, argb);
    return words;
}

} // namespace

TEST(WorkspaceIconsX11Test, WindowIconsAndDesktopFileIconsOfAnApplication)
{
    QTemporaryDir dir;
    const QString apps = dir.filePath(QStringLiteral("applications"));
    QDir().mkpath(apps);
    QFile desktop(apps + QStringLiteral("/org.example.Painter.desktop"));
    ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
    desktop.write("[Desktop Entry]\nName=Painter\nStartupWMClass=PainterMain\nIcon=/opt/painter/icon.png\n");
    desktop.close();

    // Both sizes share one property, back to back: 258 words for the red 16 and 2306 for the blue
    // 48, 2564 in all. A reader finds the second only by stepping over the first.
    std::vector<uint32_t> icon = square(16, 0xffff0000);
    const std::vector<uint32_t> large = square(48, 0xff0000ff);
    icon.insert(icon.end(), large.begin(), large.end());
    IconWindow painter("PainterMain", icon);
    // Claims far more pixels than it holds: never read past the property's end.
    IconWindow liar("Liar", {4000, 4000, 0xffffffff, 0xffffffff});
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return painter.isListed() && liar.isListed(); }, 10000));

    X11Workspace workspace(QString(), QDBusConnection(QStringLiteral("none")), DesktopEntries({apps}));
    ASSERT_TRUE(workspace.isConnected());
    EXPECT_EQ(workspace.applicationIconName(QStringLiteral("org.example.Painter")),
              QStringLiteral("/opt/painter/icon.png"));
    EXPECT_TRUE(workspace.applicationIconName(QStringLiteral("Liar")).isEmpty());

    // Nothing matches 32 exactly: 48 is too large, so the 16 is returned unscaled. Asking for 128
    // gives the 48, and the colours prove the pixels came from the right entry.
    const QImage small = workspace.windowIcon(QStringLiteral("org.example.Painter"), 32);
    ASSERT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(small.pixelColor(8, 8), QColor(255, 0, 0));
    const QImage big = workspace.windowIcon(QStringLiteral("org.example.Painter"), 128);
    ASSERT_EQ(big.size(), QSize(48, 48));
    EXPECT_EQ(big.pixelColor(20, 20), QColor(0, 0, 255));
    // Only larger sizes on offer: the smallest of them.
    EXPECT_EQ(workspace.windowIcon(QStringLiteral("org.example.Painter"), 8).size(), QSize(16, 16));

    // (openbox may put its own default icon in place of the broken one; what it never gives is the
    // claimed size.)
    const QImage lie = workspace.windowIcon(QStringLiteral("Liar"));
    EXPECT_TRUE(lie.isNull() || lie.width() < 4000) << lie.width();
    EXPECT_TRUE(workspace.windowIcon(QStringLiteral("org.example.Absent")).isNull());
}
