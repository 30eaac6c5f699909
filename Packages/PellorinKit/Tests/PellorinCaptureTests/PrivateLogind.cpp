#include "PrivateLogind.h"

#include "TestSupport/TestHelpers.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>

namespace PellorinTest {

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// Everyone may own any name and send anything: the bus belongs to this test alone.
constexpr char busConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
)";

// Qt keeps connections under these names for the whole process, and the signal methods look them
// up by name again. Two PrivateLogind objects alive at once would therefore share them.
const QString serviceConnection = QStringLiteral("pellorin-test-login1");
const QString impostorConnection = QStringLiteral("pellorin-test-impostor");

} // namespace

QDBusObjectPath Login1Manager::GetSessionByPID(uint)
{
    // Counted before the check, so refused queries are included.
    ++sessionQueries;
    if (!knowsSessions) {
        sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                       QStringLiteral("PID does not belong to any known session"));
        // Qt ignores this value once an error reply has been sent.
        return {};
    }
    return QDBusObjectPath(sessionPath);
}

// Each failed step returns early, so m_running becomes true only after all requested steps have
// worked.
PrivateLogind::PrivateLogind(bool withLogind)
{
    if (!m_dir.isValid())
        return;
    const QString configPath = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QString::fromLatin1(busConfig).arg(m_dir.filePath(QStringLiteral("bus"))).toUtf8());
    // Closing writes out the buffered text, which must be on disk before the daemon reads it.
    config.close();

    // Without forking, the daemon stays the process that m_daemon controls and can stop. It prints
    // its address to standard output, where the code below picks it up.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                                                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    QByteArray output;
    // The address may arrive in pieces, so output is collected until a line is complete. A daemon
    // that exits early ends the wait at once.
    waitUntil([&] {
        output += m_daemon.readAllStandardOutput();
        return output.contains('\n') || m_daemon.state() == QProcess::NotRunning;
    }, 10000);
    if (!output.contains('\n'))
        return;
    m_address = QString::fromUtf8(output.left(output.indexOf('\n')).trimmed());

    if (withLogind) {
        QDBusConnection service = QDBusConnection::connectToBus(m_address, serviceConnection);
        // Noted before the connection is checked, so the destructor also removes one that failed.
        m_connectionNames << serviceConnection;
        if (!service.isConnected())
            return;
        m_manager = std::make_unique<Login1Manager>();
        m_thread.start();
        // On its own thread the manager can answer while the test thread blocks in a D-Bus call.
        m_manager->moveToThread(&m_thread);
        // The object is registered before the name, so whoever sees the name can already call the
        // object.
        if (!service.registerObject(managerPath, m_manager.get(), QDBusConnection::ExportAllSlots)
            || !service.registerService(login1))
            return;
    }
    m_running = true;
}

PrivateLogind::~PrivateLogind()
{
    for (const QString& name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    if (m_manager) {
        // Back to this thread, so it goes where it is deleted.
        QThread* here = QThread::currentThread();
        // An object can be moved only from the thread it lives in, so the move runs there. This
        // needs the thread's event loop, hence it comes before quit().
        QMetaObject::invokeMethod(m_manager.get(), [&] { m_manager->moveToThread(here); }, Qt::BlockingQueuedConnection);
        m_manager.reset();
    }
    m_thread.quit();
    m_thread.wait();
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
    }
}

QDBusConnection PrivateLogind::connectClient(const QString& name)
{
    // Remembered so that the destructor closes it; callers need not disconnect.
    m_connectionNames << name;
    return QDBusConnection::connectToBus(m_address, name);
}

// The answer does not matter, just the round trip: the daemon handles a connection's messages in
// order, so its reply means that everything sent earlier has been handled.
void PrivateLogind::settle(QDBusConnection connection)
{
    if (QDBusConnectionInterface* bus = connection.interface())
        bus->isServiceRegistered(login1);
}

void PrivateLogind::emitSignal(QDBusConnection connection, const QString& path, const QString& interface,
                               const QString& name, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    connection.send(message);
    // The daemon has routed the signal before it answers this, so a later signal of anyone arrives after it.
    settle(connection);
}

void PrivateLogind::prepareForSleep(bool start)
{
    emitSignal(QDBusConnection(serviceConnection), managerPath, managerInterface, QStringLiteral("PrepareForSleep"), {start});
}

void PrivateLogind::lock()
{
    emitSignal(QDBusConnection(serviceConnection), Login1Manager::sessionPath, sessionInterface, QStringLiteral("Lock"), {});
}

void PrivateLogind::unlock()
{
    emitSignal(QDBusConnection(serviceConnection), Login1Manager::sessionPath, sessionInterface, QStringLiteral("Unlock"), {});
}

// The empty list at the end stands for the invalidated properties, the signal's third argument.
// The caller picks the interface, so changes of a different one can be announced too.
void PrivateLogind::sessionPropertiesChanged(const QVariantMap& changed, const QString& interface)
{
    emitSignal(QDBusConnection(serviceConnection), Login1Manager::sessionPath,
               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
               {interface, changed, QStringList()});
}

// Same path, interface and signal name as prepareForSleep(), but sent from a connection that does
// not own the login1 name. The sender is the one thing a receiver can tell them apart by.
void PrivateLogind::impostorPrepareForSleep(bool start)
{
    // Connected on first use and kept for later calls.
    if (!m_connectionNames.contains(impostorConnection)) {
        QDBusConnection::connectToBus(m_address, impostorConnection);
        m_connectionNames << impostorConnection;
    }
    emitSignal(QDBusConnection(impostorConnection), managerPath, managerInterface, QStringLiteral("PrepareForSleep"), {start});
}

} // namespace PellorinTest
