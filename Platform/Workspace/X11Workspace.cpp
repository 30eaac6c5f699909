/*
 * Answers who is in front by asking the X server afresh on each call, and passes logind's D-Bus
 * signals on as workspace signals. The constructor looks up the atoms, then subscribes to logind.
 * The two halves share no state, so either works when the other's service is absent. Nothing is
 * cached between queries: the active window leads to its properties, and these to a desktop entry.
 */
#include "Platform/Workspace/X11Workspace.h"

#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <xcb/xcb.h>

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
    // Without a connection the atoms stay 0, and frontmostApplication() returns before it would
    // use them.
    if (m_connection.isConnected()) {
        m_activeWindowAtom = m_connection.atom("_NET_ACTIVE_WINDOW");
        m_pidAtom = m_connection.atom("_NET_WM_PID");
    }
    watchLogind(std::move(bus));
}

X11Workspace::~X11Workspace() = default;

// No value means that no active window could be read. A window that tells nothing of itself still
// gives a result, with its fields left at their defaults.
std::optional<RunningApplication> X11Workspace::frontmostApplication()
{
    if (!m_connection.isConnected())
        return std::nullopt;
    xcb_connection_t* c = m_connection.get();
    const std::optional<uint32_t> active =
        m_connection.value(m_connection.root(), m_activeWindowAtom, XCB_ATOM_WINDOW);
    if (!active || *active == XCB_NONE)
        return std::nullopt;
    const uint32_t window = *active;

    // Both requests go out before either answer is awaited.
    const xcb_get_property_cookie_t pidCookie =
        xcb_get_property(c, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    // The length counts 32-bit units, so 256 allows up to 1024 bytes of class text.
    const xcb_get_property_cookie_t classCookie =
        xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    // The window may close between the requests, which leaves a null reply; hence both are tested
    // before they are read.
    const PropertyReply pid(xcb_get_property_reply(c, pidCookie, nullptr));
    const PropertyReply wmClass(xcb_get_property_reply(c, classCookie, nullptr));

    RunningApplication application;
    if (pid && xcb_get_property_value_length(pid.get()) >= 4)
        application.processIdentifier = *static_cast<const uint32_t*>(xcb_get_property_value(pid.get()));
    QString instance;
    QString windowClass;
    if (wmClass && xcb_get_property_value_length(wmClass.get()) > 0) {
        const QByteArray raw(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                             xcb_get_property_value_length(wmClass.get()));
        // WM_CLASS is two strings, each ended by a null byte: "xterm\0XTerm\0" splits into
        // "xterm", "XTerm" and an empty rest. value() gives an empty array where a part is
        // missing.
        const QList<QByteArray> parts = raw.split('\0');
        instance = QString::fromLocal8Bit(parts.value(0));
        windowClass = QString::fromLocal8Bit(parts.value(1));
    }
    if (application.processIdentifier == getpid())
        return application; // the program itself: the caller leaves the source out
    if (const std::optional<DesktopEntries::Entry> entry =
            m_entries.entryForWindowClass(windowClass, instance)) {
        application.bundleIdentifier = entry->id;
        application.localizedName = entry->name.isEmpty() ? windowClass : entry->name;
    } else if (!windowClass.isEmpty()) {
        application.bundleIdentifier = windowClass;
        application.localizedName = windowClass;
    }
    return application;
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
        // connect() stands before ok in each of these, so that an earlier failure does not
        // short-circuit the later subscriptions.
        ok = bus.connect(login1, path, sessionInterface, QStringLiteral("Lock"), this,
                         SIGNAL(sessionDidResignActive())) &&
             ok;
        ok = bus.connect(login1, path, sessionInterface, QStringLiteral("Unlock"), this,
                         SIGNAL(sessionDidBecomeActive())) &&
             ok;
        // Switching to another session changes the Active property without a Lock signal, so it is
        // watched separately.
        ok = bus.connect(login1, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList))) &&
             ok;
    }
    // True only if each subscription succeeded; those that did stay in force even when this is
    // false.
    m_watchesSessions = ok && session.isValid();
}

// logind sends true before the machine sleeps and false after it has resumed.
void X11Workspace::prepareForSleep(bool start)
{
    if (start)
        emit screensDidSleep();
    else
        emit screensDidWake();
}

// Lock and a switch away both end in sessionDidResignActive(), so listeners can get it twice in a
// row.
void X11Workspace::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                            const QStringList&)
{
    if (interface != QLatin1String("org.freedesktop.login1.Session"))
        return;
    const auto active = changed.constFind(QStringLiteral("Active"));
    // The map holds only what changed; without this test a change to another property would read
    // as inactive.
    if (active == changed.constEnd())
        return;
    if (active->toBool())
        emit sessionDidBecomeActive();
    else
        emit sessionDidResignActive();
}

} // namespace Platform
