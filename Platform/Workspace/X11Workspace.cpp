#include "Platform/Workspace/X11Workspace.h"

#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace Platform {

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

PropertyReply getProperty(xcb_connection_t* c, uint32_t window, uint32_t property, uint32_t type, uint32_t longs)
{
    return PropertyReply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, longs), nullptr),
                         &std::free);
}

} // namespace

X11Workspace::X11Workspace(const QString& displayName, QDBusConnection bus, DesktopEntries entries, QObject* parent)
    : Workspace(parent)
    , m_connection(connectToDisplay(displayName))
    , m_entries(std::move(entries))
{
    if (m_connection) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get())).data->root;
        m_activeWindowAtom = atom("_NET_ACTIVE_WINDOW");
        m_pidAtom = atom("_NET_WM_PID");
    }
    watchLogind(std::move(bus));
}

X11Workspace::~X11Workspace() = default;

uint32_t X11Workspace::atom(const char* name)
{
    xcb_connection_t* c = m_connection.get();
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : 0;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication()
{
    if (!m_connection)
        return std::nullopt;
    xcb_connection_t* c = m_connection.get();
    const PropertyReply active = getProperty(c, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW, 1);
    if (!active || xcb_get_property_value_length(active.get()) < 4)
        return std::nullopt;
    const uint32_t window = *static_cast<const uint32_t*>(xcb_get_property_value(active.get()));
    if (window == XCB_NONE)
        return std::nullopt;

    // Both requests go out before either answer is awaited.
    const xcb_get_property_cookie_t pidCookie = xcb_get_property(c, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    const xcb_get_property_cookie_t classCookie = xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    const PropertyReply pid(xcb_get_property_reply(c, pidCookie, nullptr), &std::free);
    const PropertyReply wmClass(xcb_get_property_reply(c, classCookie, nullptr), &std::free);

    RunningApplication application;
    if (pid && xcb_get_property_value_length(pid.get()) >= 4)
        application.processIdentifier = *static_cast<const uint32_t*>(xcb_get_property_value(pid.get()));
    QString instance;
    QString windowClass;
    if (wmClass && xcb_get_property_value_length(wmClass.get()) > 0) {
        const QByteArray raw(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                             xcb_get_property_value_length(wmClass.get()));
        const QList<QByteArray> parts = raw.split('\0');
        instance = QString::fromLocal8Bit(parts.value(0));
        windowClass = QString::fromLocal8Bit(parts.value(1));
    }
    if (application.processIdentifier == getpid())
        return application; // the program itself: the caller leaves the source out
    if (const std::optional<DesktopEntries::Entry> entry = m_entries.entryForWindowClass(windowClass, instance)) {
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
        ok = bus.connect(login1, path, sessionInterface, QStringLiteral("Lock"), this, SIGNAL(sessionDidResignActive())) && ok;
        ok = bus.connect(login1, path, sessionInterface, QStringLiteral("Unlock"), this, SIGNAL(sessionDidBecomeActive())) && ok;
        ok = bus.connect(login1, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                         this, SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)))
            && ok;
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

void X11Workspace::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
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
