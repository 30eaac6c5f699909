/*
 * Writes a bus configuration into a temporary folder, runs dbus-daemon with it and reads the
 * address the daemon prints. connect() uses that address, and the destructor closes those
 * connections before it stops the daemon.
 */
#include "TestSupport/PrivateBus.h"

#include "TestSupport/ChildLifetime.h"

#include <QFile>

PrivateBus::PrivateBus()
{
    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                       "<allow own=\"*\"/></policy></busconfig>\n")
            .arg(m_folder.path())
            .toUtf8());
    // Closing flushes the buffered text, so the daemon reads a complete file.
    file.close();
    PellorinTest::endWithParent(m_daemon);
    // Without forking, the daemon remains the direct child that m_daemon can stop.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(10000))
        return;
    // Waits for a whole line; when the daemon ends or stays silent for ten seconds, the address
    // stays empty.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000))
        m_daemon.kill();
}

QDBusConnection PrivateBus::connect(const QString& name)
{
    // Names must differ: Qt returns the existing connection for a name already in use.
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}
