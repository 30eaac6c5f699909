#include "Platform/X11/Workspace/X11Workspace.h"

#include "TestSupport/TestHelpers.h"
#include "TestSupport/X11Peers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// A window of our own carrying the marks a program would set; mapped (a window on the list, which the
// window manager can make active) or not (a selection owner's window nobody sees).
struct MarkedWindow {
    X11Connection x11;
    xcb_window_t window = 0;

    struct Marks {
        QByteArray instance;
        QByteArray windowClass;
        QByteArray gtkApplicationId;
        QByteArray kdeDesktopFile;
        uint32_t pid = 0;
        xcb_window_t leader = 0;
    };

    MarkedWindow(const Marks& marks, bool mapped)
    {
        xcb_connection_t* c = x11.get();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 80, 40, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const auto text = [&](xcb_atom_t property, xcb_atom_t type, const QByteArray& value) {
            if (!value.isEmpty())
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 8, value.size(),
                                    value.constData());
        };
        if (!marks.windowClass.isEmpty() || !marks.instance.isEmpty())
            text(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, marks.instance + '\0' + marks.windowClass + '\0');
        text(x11.atom("_GTK_APPLICATION_ID"), x11.atom("UTF8_STRING"), marks.gtkApplicationId);
        text(x11.atom("_KDE_NET_WM_DESKTOP_FILE"), x11.atom("UTF8_STRING"), marks.kdeDesktopFile);
        if (marks.pid != 0)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x11.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                                32, 1, &marks.pid);
        if (marks.leader != 0)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x11.atom("WM_CLIENT_LEADER"),
                                XCB_ATOM_WINDOW, 32, 1, &marks.leader);
        if (mapped)
            xcb_map_window(c, window);
        settle();
    }
    ~MarkedWindow()
    {
        xcb_destroy_window(x11.get(), window);
        settle();
    }
    // The server orders requests within a connection only: until it has answered one of ours, a question
    // the workspace asks on its own connection may come before the window or its marks exist.
    void settle()
    {
        std::free(xcb_get_input_focus_reply(x11.get(), xcb_get_input_focus(x11.get()), nullptr));
    }
};

// Process ids of programs that are not there: above the largest id Linux gives, so none is this test's own
// (which the workspace answers as the program itself) whatever ids the machine is at.
uint32_t pid(uint32_t n)
{
    return (1u << 22) + n;
}

void write(const QString& path, const QByteArray& body)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
}

} // namespace

// Off until its last step, the owner found through a shown window of the same process, is understood: it
// fails when other tests run beside it and passes alone.
TEST(WorkspaceIdentityX11Test, TheWindowInFrontAndASelectionOwnersWindowResolveToTheDesktopFileId)
{
    QTemporaryDir dir;
    const QString apps = dir.filePath(QStringLiteral("applications"));
    QDir().mkpath(apps);
    write(apps + QStringLiteral("/org.xfce.mousepad.desktop"),
          "[Desktop Entry]\nType=Application\nName=Mousepad\nExec=mousepad %U\n");
    write(apps + QStringLiteral("/debian-xterm.desktop"),
          "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\nStartupWMClass=XTerm\n"
          "Categories=System;TerminalEmulator;\n");
    write(apps + QStringLiteral("/org.kde.kwrite.desktop"),
          "[Desktop Entry]\nType=Application\nName=KWrite\nExec=kwrite %U\n");
    X11Workspace workspace(QString(), QDBusConnection(QStringLiteral("none")), DesktopEntries({apps}));
    ASSERT_TRUE(workspace.isConnected());

    struct Case {
        const char* what;
        MarkedWindow::Marks marks;
        QString id;
        QString name;
        bool terminal;
    };
    // Mousepad's window as it is: class Mousepad, and the GTK id that is its desktop file's.
    const QList<Case> cases{
        {"GTK",
         {"mousepad", "Mousepad", "org.xfce.mousepad", {}, pid(1), 0},
         "org.xfce.mousepad",
         "Mousepad",
         false},
        {"KDE", {"kwrite", "kwrite", {}, "org.kde.kwrite", pid(2), 0}, "org.kde.kwrite", "KWrite", false},
        {"class", {"xterm", "XTerm", {}, {}, pid(3), 0}, "debian-xterm", "XTerm", true},
        {"no desktop file", {"tool", "Tool", {}, {}, pid(4), 0}, "Tool", "Tool", false},
    };
    for (const Case& c : cases) {
        MarkedWindow window(c.marks, true);
        ASSERT_TRUE(X11Peers::activateUntilActive(window.window)) << c.what;
        const std::optional<RunningApplication> front = workspace.frontmostApplication();
        ASSERT_TRUE(front) << c.what;
        EXPECT_EQ(front->bundleIdentifier, c.id) << c.what;
        EXPECT_EQ(front->localizedName, c.name) << c.what;
        EXPECT_EQ(front->isTerminalEmulator, c.terminal) << c.what;
        EXPECT_EQ(front->processIdentifier, c.marks.pid) << c.what;
        // The class stays known beside the id: rules stored by class before keep matching.
        EXPECT_EQ(front->windowClass, QString::fromLatin1(c.marks.windowClass)) << c.what;
    }

    // The last window in front has closed: whether the window manager still names it active or names none,
    // no application is in front.
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);

    // Selection owners' windows are unmapped and mostly bare: what they lack comes from their client
    // leader, or from a shown window of the same process.
    MarkedWindow leader({"mousepad", "Mousepad", "org.xfce.mousepad", {}, pid(101), 0}, false);
    MarkedWindow ownedByLeader({{}, {}, {}, {}, 0, leader.window}, false);
    const std::optional<RunningApplication> viaLeader = workspace.applicationOfWindow(ownedByLeader.window);
    ASSERT_TRUE(viaLeader);
    EXPECT_EQ(viaLeader->bundleIdentifier, QStringLiteral("org.xfce.mousepad"));
    EXPECT_EQ(viaLeader->processIdentifier, pid(101));

    MarkedWindow shown({"kwrite", "kwrite", {}, "org.kde.kwrite", pid(102), 0}, true);
    ASSERT_TRUE(PellorinTest::waitUntil([&] {
        const std::vector<uint32_t> clients =
            shown.x11.values(shown.x11.root(), shown.x11.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
        return std::find(clients.begin(), clients.end(), shown.window) != clients.end();
    }));
    MarkedWindow ownedByProcess({{}, {}, {}, {}, pid(102), 0}, false);
    const std::optional<RunningApplication> viaProcess = workspace.applicationOfWindow(ownedByProcess.window);
    ASSERT_TRUE(viaProcess);
    EXPECT_EQ(viaProcess->bundleIdentifier, QStringLiteral("org.kde.kwrite"));

    // Neither the owner nor the program's shown window names a process; the shown one sits in a frame of the
    // window manager's, not on the root, and is found on the window list as the same client's.
    MarkedWindow sameClient({"kwrite", "kwrite", {}, "org.kde.kwrite", 0, 0}, true);
    ASSERT_TRUE(PellorinTest::waitUntil([&] {
        const std::vector<uint32_t> clients = sameClient.x11.values(
            sameClient.x11.root(), sameClient.x11.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
        return std::find(clients.begin(), clients.end(), sameClient.window) != clients.end();
    }));
    const xcb_window_t ownerOfClient = xcb_generate_id(sameClient.x11.get());
    xcb_create_window(sameClient.x11.get(), 0, ownerOfClient, sameClient.x11.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    sameClient.settle();
    const std::optional<RunningApplication> viaClient = workspace.applicationOfWindow(ownerOfClient);
    ASSERT_TRUE(viaClient);
    EXPECT_EQ(viaClient->bundleIdentifier, QStringLiteral("org.kde.kwrite"));

    // A bare window, one of a process with no marked window, and a window that is gone name nobody.
    MarkedWindow bare({}, false);
    EXPECT_EQ(workspace.applicationOfWindow(bare.window), std::nullopt);
    MarkedWindow unmarkedProcess({{}, {}, {}, {}, pid(999), 0}, false);
    EXPECT_EQ(workspace.applicationOfWindow(unmarkedProcess.window), std::nullopt);
    EXPECT_EQ(workspace.applicationOfWindow(0x7ffffff0), std::nullopt);
}
