#include "Platform/X11/Workspace/X11Workspace.h"

#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace Platform {

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");

using PropertyReply = XcbReply<xcb_get_property_reply_t>;

} // namespace

X11Workspace::X11Workspace(const QString& displayName, QDBusConnection bus, DesktopEntries entries,
                           QObject* parent)
    : Workspace(parent)
    , m_connection(displayName)
    , m_entries(std::move(entries))
{
    if (m_connection.isConnected()) {
        m_activeWindowAtom = m_connection.atom("_NET_ACTIVE_WINDOW");
        m_pidAtom = m_connection.atom("_NET_WM_PID");
        m_clientListAtom = m_connection.atom("_NET_CLIENT_LIST");
        m_iconAtom = m_connection.atom("_NET_WM_ICON");
        m_gtkApplicationIdAtom = m_connection.atom("_GTK_APPLICATION_ID");
        m_kdeDesktopFileAtom = m_connection.atom("_KDE_NET_WM_DESKTOP_FILE");
        m_clientLeaderAtom = m_connection.atom("WM_CLIENT_LEADER");
        m_utf8StringAtom = m_connection.atom("UTF8_STRING");
    }
    watchLogind(std::move(bus));
}

X11Workspace::~X11Workspace() = default;

std::optional<RunningApplication> X11Workspace::frontmostApplication()
{
    if (!m_connection.isConnected())
        return std::nullopt;
    const std::optional<uint32_t> active =
        m_connection.value(m_connection.root(), m_activeWindowAtom, XCB_ATOM_WINDOW);
    if (!active || *active == XCB_NONE)
        return std::nullopt;
    const WindowFacts facts = factsOf(*active);
    // A window named active that is gone (window managers leave the last one there for a while after it
    // closed) or that names nothing is no application: the clipboard's owner may tell whose a copy is.
    if (facts.pid == 0 && facts.marks.isEmpty())
        return std::nullopt;
    if (facts.pid == getpid()) {
        RunningApplication application;
        application.processIdentifier = facts.pid;
        return application; // the program itself: the caller leaves the source out
    }
    RunningApplication application = runningApplication(facts);
    // X11 tells nobody when a program starts; one seen in front for the first time has.
    if (application.bundleIdentifier && !m_seenApplications.contains(*application.bundleIdentifier)) {
        const bool first = m_seenApplications.isEmpty();
        m_seenApplications.insert(*application.bundleIdentifier);
        if (!first)
            emit applicationDidLaunch();
    }
    return application;
}

std::optional<RunningApplication> X11Workspace::applicationOfWindow(quint64 window)
{
    if (!m_connection.isConnected() || window == XCB_NONE || window > UINT32_MAX)
        return std::nullopt;
    // A selection is mostly owned by a window nobody sees, made for the purpose: what it lacks, the
    // client leader its program named for all its windows may say, and else a window of the same process
    // on the window list.
    WindowFacts facts = factsOf(uint32_t(window));
    if (facts.leader != XCB_NONE && facts.leader != window) {
        const WindowFacts leader = factsOf(facts.leader);
        if (facts.pid == 0)
            facts.pid = leader.pid;
        if (facts.marks.isEmpty())
            facts.marks = leader.marks;
    }
    if (facts.marks.isEmpty()) {
        // Qt's owner window carries a name alone, but the program's other windows come from the same
        // connection, hidden ones (a main window closed to the tray) included.
        if (const std::optional<WindowFacts> sibling = markedWindowOfClient(uint32_t(window))) {
            facts.marks = sibling->marks;
            if (facts.pid == 0)
                facts.pid = sibling->pid;
        }
    }
    if (facts.marks.isEmpty() && facts.pid != 0) {
        if (const std::optional<WindowFacts> shown = markedWindowOfProcess(facts.pid))
            facts.marks = shown->marks;
    }
    if (facts.pid == 0 && facts.marks.isEmpty())
        return std::nullopt;
    if (facts.pid == getpid()) {
        RunningApplication application;
        application.processIdentifier = facts.pid;
        return application;
    }
    RunningApplication application = runningApplication(facts);
    if (!application.bundleIdentifier)
        return std::nullopt; // a process alone names no application
    return application;
}

X11Workspace::WindowFacts X11Workspace::factsOf(uint32_t window) const
{
    xcb_connection_t* c = m_connection.get();
    // All requests go out before any answer is awaited. Each value is a name: a few hundred bytes at most.
    constexpr uint32_t maxWords = 256;
    const xcb_get_property_cookie_t pidCookie =
        xcb_get_property(c, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    const xcb_get_property_cookie_t classCookie =
        xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, maxWords);
    const xcb_get_property_cookie_t gtkCookie =
        xcb_get_property(c, 0, window, m_gtkApplicationIdAtom, m_utf8StringAtom, 0, maxWords);
    const xcb_get_property_cookie_t kdeCookie =
        xcb_get_property(c, 0, window, m_kdeDesktopFileAtom, m_utf8StringAtom, 0, maxWords);
    const xcb_get_property_cookie_t leaderCookie =
        xcb_get_property(c, 0, window, m_clientLeaderAtom, XCB_ATOM_WINDOW, 0, 1);
    const auto bytes = [c](xcb_get_property_cookie_t cookie) {
        const PropertyReply reply(xcb_get_property_reply(c, cookie, nullptr));
        if (!reply || reply->format != 8 || xcb_get_property_value_length(reply.get()) <= 0)
            return QByteArray();
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    };
    const auto word = [c](xcb_get_property_cookie_t cookie) -> uint32_t {
        const PropertyReply reply(xcb_get_property_reply(c, cookie, nullptr));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return 0;
        return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    };
    WindowFacts facts;
    facts.pid = word(pidCookie);
    const QList<QByteArray> classParts = bytes(classCookie).split('\0');
    facts.marks.instance = QString::fromLocal8Bit(classParts.value(0));
    facts.marks.windowClass = QString::fromLocal8Bit(classParts.value(1));
    for (const QByteArray& id : {bytes(gtkCookie), bytes(kdeCookie)}) {
        // A property may end in a zero byte: the id is what comes before it.
        const QString text = QString::fromUtf8(id.left(id.indexOf('\0') < 0 ? id.size() : id.indexOf('\0')));
        if (!text.isEmpty())
            facts.marks.applicationIds.append(text);
    }
    facts.leader = word(leaderCookie);
    return facts;
}

std::optional<X11Workspace::WindowFacts> X11Workspace::markedWindowOfProcess(qint64 pid) const
{
    constexpr uint32_t maxWindows = 4096;
    const std::vector<uint32_t> windows =
        m_connection.values(m_connection.root(), m_clientListAtom, XCB_ATOM_WINDOW, maxWindows);
    for (const uint32_t window : windows) {
        const WindowFacts facts = factsOf(window);
        if (facts.pid == pid && !facts.marks.isEmpty())
            return facts;
    }
    return std::nullopt;
}

std::optional<X11Workspace::WindowFacts> X11Workspace::markedWindowOfClient(uint32_t window) const
{
    xcb_connection_t* c = m_connection.get();
    // Every client's ids share the server's mask; the bits above it name the client.
    const uint32_t mask = xcb_get_setup(c)->resource_id_mask;
    if (mask == 0)
        return std::nullopt;
    // Hidden windows stay children of the root; a window manager puts the shown and minimized ones into
    // frames of its own and lists them instead. Bounded: a desktop has a few hundred of each; past this
    // many, the rest are not looked at.
    constexpr uint32_t maxWindows = 4096;
    std::vector<uint32_t> candidates =
        m_connection.values(m_connection.root(), m_clientListAtom, XCB_ATOM_WINDOW, maxWindows);
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, m_connection.root()), nullptr));
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = std::min(xcb_query_tree_children_length(tree.get()), int(maxWindows));
        candidates.insert(candidates.end(), children, children + count);
    }
    for (const uint32_t candidate : candidates) {
        if (candidate == window || (candidate & ~mask) != (window & ~mask))
            continue;
        const WindowFacts facts = factsOf(candidate);
        if (!facts.marks.isEmpty())
            return facts;
    }
    return std::nullopt;
}

std::optional<DesktopEntries::Entry> X11Workspace::applicationOf(const WindowMarks& marks)
{
    std::lock_guard lock(m_entriesLock);
    if (std::optional<DesktopEntries::Entry> entry = m_entries.entryForWindow(marks)) {
        if (entry->name.isEmpty())
            entry->name = marks.windowClass.isEmpty() ? entry->id : marks.windowClass;
        return entry;
    }
    if (marks.windowClass.isEmpty())
        return std::nullopt;
    return DesktopEntries::Entry{marks.windowClass, marks.windowClass};
}

RunningApplication X11Workspace::runningApplication(const WindowFacts& facts)
{
    RunningApplication application;
    application.processIdentifier = facts.pid;
    if (!facts.marks.windowClass.isEmpty())
        application.windowClass = facts.marks.windowClass;
    if (!facts.marks.instance.isEmpty())
        application.windowInstance = facts.marks.instance;
    if (const std::optional<DesktopEntries::Entry> entry = applicationOf(facts.marks)) {
        application.bundleIdentifier = entry->id;
        application.localizedName = entry->name;
        application.isTerminalEmulator = entry->isTerminalEmulator;
    }
    return application;
}

QString X11Workspace::applicationIconName(const QString& bundleIdentifier)
{
    std::lock_guard lock(m_entriesLock);
    return m_entries.iconForID(bundleIdentifier);
}

QList<InstalledApplication> X11Workspace::installedApplications() const
{
    QList<InstalledApplication> applications;
    for (const DesktopEntries::Entry& entry : m_entries.menuEntries())
        applications.append({entry.id, entry.name});
    return applications;
}

QImage X11Workspace::windowIcon(const QString& bundleIdentifier, int maxSide)
{
    if (!m_connection.isConnected() || bundleIdentifier.isEmpty())
        return {};
    // A window list and an icon are outside data: both are read only up to a bound.
    constexpr uint32_t maxWindows = 4096;
    constexpr uint32_t maxIconWords = 1024 * 1024; // 4 MiB of pixels over all sizes
    xcb_connection_t* c = m_connection.get();
    const std::vector<uint32_t> windows =
        m_connection.values(m_connection.root(), m_clientListAtom, XCB_ATOM_WINDOW, maxWindows);
    for (const uint32_t window : windows) {
        const std::optional<DesktopEntries::Entry> entry = applicationOf(factsOf(window).marks);
        // Rules keep their ids folded: the comparison leaves letter case aside, as theirs does.
        if (!entry || entry->id.compare(bundleIdentifier, Qt::CaseInsensitive) != 0)
            continue;
        const PropertyReply reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, m_iconAtom, XCB_ATOM_CARDINAL, 0, maxIconWords), nullptr));
        if (!reply || reply->format != 32)
            continue;
        const auto* words = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        const qint64 count = xcb_get_property_value_length(reply.get()) / 4;
        // Several sizes follow each other: width, height, then width × height ARGB words. The largest
        // that fits maxSide wins, else the smallest of the larger ones.
        qint64 best = -1;
        uint32_t bestWidth = 0;
        uint32_t bestHeight = 0;
        for (qint64 at = 0; at + 2 <= count;) {
            const uint32_t width = words[at];
            const uint32_t height = words[at + 1];
            if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
                qint64(width) * height > count - at - 2)
                break;
            const uint32_t side = std::max(width, height);
            const uint32_t bestSide = std::max(bestWidth, bestHeight);
            const bool fits = side <= uint32_t(maxSide);
            const bool bestFits = best >= 0 && bestSide <= uint32_t(maxSide);
            if (best < 0 || (fits && (!bestFits || side > bestSide)) ||
                (!fits && !bestFits && side < bestSide)) {
                best = at;
                bestWidth = width;
                bestHeight = height;
            }
            at += 2 + qint64(width) * height;
        }
        if (best < 0)
            continue;
        QImage image(int(bestWidth), int(bestHeight), QImage::Format_ARGB32);
        const uint32_t* pixels = words + best + 2;
        for (uint32_t y = 0; y < bestHeight; ++y)
            std::memcpy(image.scanLine(int(y)), pixels + qint64(y) * bestWidth, bestWidth * 4);
        return image;
    }
    return {};
}

void X11Workspace::watchLogind(QDBusConnection bus)
{
    if (!bus.isConnected())
        return;
    const QString manager = QStringLiteral("/org/freedesktop/login1");
    bool ok = bus.connect(login1, manager, QStringLiteral("org.freedesktop.login1.Manager"),
                          QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    // Our own session: the one this process belongs to.
    QDBusInterface managerInterface(login1, manager, QStringLiteral("org.freedesktop.login1.Manager"), bus);
    const QDBusReply<QDBusObjectPath> session =
        managerInterface.call(QStringLiteral("GetSessionByPID"), static_cast<uint>(getpid()));
    if (session.isValid()) {
        const QString path = session.value().path();
        const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
        ok = bus.connect(login1, path, sessionInterface, QStringLiteral("Lock"), this,
                         SIGNAL(sessionDidResignActive())) &&
             ok;
        ok = bus.connect(login1, path, sessionInterface, QStringLiteral("Unlock"), this,
                         SIGNAL(sessionDidBecomeActive())) &&
             ok;
        ok = bus.connect(login1, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList))) &&
             ok;
    }
    m_watchesSessions = ok && session.isValid();
}

void X11Workspace::prepareForSleep(bool start)
{
    if (start)
        emit screensDidSleep();
    else
        emit screensDidWake();
}

void X11Workspace::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                            const QStringList&)
{
    if (interface != QLatin1String("org.freedesktop.login1.Session"))
        return;
    const auto active = changed.constFind(QStringLiteral("Active"));
    if (active == changed.constEnd())
        return;
    if (active->toBool())
        emit sessionDidBecomeActive();
    else
        emit sessionDidResignActive();
}

} // namespace Platform
