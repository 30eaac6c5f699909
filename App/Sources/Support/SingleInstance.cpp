#include "Support/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace Pellorin {

namespace {
constexpr int connectTimeoutMs = 1000;
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultSocketPath()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder + QStringLiteral("/pellorin.socket");
}

bool SingleInstance::anotherInstanceAnswers() const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    const bool answered = socket.waitForConnected(connectTimeoutMs);
    socket.abort();
    return answered;
}

bool SingleInstance::claim()
{
    if (m_server)
        return true;
    QDir().mkpath(QFileInfo(m_socketPath).absolutePath());
    // Two starts at the same moment must not both take over the socket: the check and the take-over
    // happen under a lock file (which frees itself when its holder dies).
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.lock())
        return false;
    if (anotherInstanceAnswers())
        return false;
    QLocalServer::removeServer(m_socketPath);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        // Without a socket we can't be found, but we can still record the history: keep running.
        qWarning("Pellorin: cannot listen on %s: %s", qPrintable(m_socketPath),
                 qPrintable(server->errorString()));
        return true;
    }
    connect(server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
            emit anotherStartFound();
        }
    });
    m_server = std::move(server);
    return true;
}

} // namespace Pellorin
