#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>

namespace PellorinTest {

// What answers as org.freedesktop.login1 on the private bus: the manager's GetSessionByPID, which names
// one session for every process (or, when told, none). It lives on its own thread, because the code under test asks it with a
// blocking call from the GUI thread.
class Login1Manager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    static inline const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");
    std::atomic<int> sessionQueries{0};
    std::atomic<bool> knowsSessions{true};

public slots:
    QDBusObjectPath GetSessionByPID(uint pid);
};

// A dbus-daemon of the test's own (a system-bus stand-in with a permissive policy of its own) with a
// stand-in for logind on it that emits logind's signals on request. Nothing of the machine's buses is
// touched.
class PrivateLogind {
public:
    // withLogind false: the bus runs but no one owns org.freedesktop.login1.
    explicit PrivateLogind(bool withLogind = true);
    ~PrivateLogind();
    PrivateLogind(const PrivateLogind&) = delete;
    PrivateLogind& operator=(const PrivateLogind&) = delete;

    // Whether the daemon and (if asked for) the stand-in are up.
    bool isRunning() const { return m_running; }
    QString address() const { return m_address; }
    // A fresh connection to the bus for the code under test.
    QDBusConnection connectClient(const QString& name = QStringLiteral("pellorin-under-test"));
    // A round trip to the daemon on the connection: whatever the connection sent before (match rules,
    // signals) has been handled by the daemon when this returns.
    static void settle(QDBusConnection connection);

    Login1Manager& manager() { return *m_manager; }

    void prepareForSleep(bool start);
    void lock();
    void unlock();
    // The session's PropertiesChanged; interface other than the session's to test that it is ignored.
    void sessionPropertiesChanged(const QVariantMap& changed,
                                  const QString& interface = QStringLiteral("org.freedesktop.login1.Session"));
    // Logind's PrepareForSleep sent by a connection that does not own logind's name.
    void impostorPrepareForSleep(bool start);

private:
    void emitSignal(QDBusConnection connection, const QString& path, const QString& interface, const QString& name,
                    const QVariantList& arguments);

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    bool m_running = false;
    QThread m_thread;
    std::unique_ptr<Login1Manager> m_manager;
    QStringList m_connectionNames;
};

} // namespace PellorinTest
