#include "Services/SingleInstance.h"

#include "Services/URLCommandRouter.h"
#include "VelmorDiagnostics/Log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

#include <memory>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace Pellorin {

using Velmor::Log;

namespace {
constexpr int connectTimeoutMs = 1000;
constexpr int handOffTimeoutMs = 3000;
// A peer gets this long to send its message and close; one that stalls is dropped.
constexpr int peerDeadlineMs = 5000;
// How long a start waits for the lock another start holds, and how often it looks at the lock meanwhile.
constexpr int lockWaitMs = 1500;
constexpr int lockRetryMs = 100;
} // namespace

const QByteArray SingleInstance::anotherStartMessage = QByteArrayLiteral("another-start\n");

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

bool SingleInstance::anotherInstanceAnswers(const QStringList& urls)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(connectTimeoutMs)) {
        socket.abort();
        return false;
    }
    const QByteArray message = urls.isEmpty() ? anotherStartMessage : urls.join(u'\n').toUtf8() + '\n';
    if (message.size() > messageLimit) {
        std::fprintf(stderr, "Pellorin: the URLs are too long to hand to the running Pellorin\n");
        m_handOffFailed = true;
        // Nothing is sent: a message the running copy cannot read does nothing there.
        socket.abort();
        return true;
    }
    socket.write(message);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(handOffTimeoutMs))
            break;
    if (socket.bytesToWrite() > 0) {
        std::fprintf(stderr, "Pellorin: the running Pellorin did not take the URLs: %s\n",
                     qPrintable(socket.errorString()));
        m_handOffFailed = true;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(handOffTimeoutMs);
    return true;
}

void SingleInstance::accept(QLocalSocket* socket)
{
    struct Peer {
        QByteArray message;
        bool refused = false;
        bool finished = false; // delivered or dropped: a peer's message counts once
    };
    auto peer = std::make_shared<Peer>();
    // Qt buffers no more than one byte past the limit, so a flood costs nothing.
    socket->setReadBufferSize(messageLimit + 1);
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket, peer] {
        Log::warn(
            QStringLiteral("A start that connected to the instance socket sent nothing in time; dropped"));
        peer->refused = true;
        socket->abort();
    });
    deadline->start(peerDeadlineMs);
    const auto read = [socket, peer] {
        if (peer->refused)
            return;
        peer->message += socket->read(messageLimit + 1 - peer->message.size());
        if (peer->message.size() > messageLimit) {
            Log::warn(QStringLiteral("A message of more than %1 bytes on the instance socket was refused")
                          .arg(messageLimit));
            peer->refused = true;
            peer->message.clear();
            socket->abort();
        }
    };
    connect(socket, &QLocalSocket::readyRead, socket, read);
    const auto finish = [this, socket, peer, read] {
        if (std::exchange(peer->finished, true))
            return;
        read();
        socket->deleteLater();
        if (!peer->refused)
            deliver(peer->message);
    };
    connect(socket, &QLocalSocket::disconnected, this, finish);
    read();
    // Gone before we looked: the message is whatever it left behind.
    if (socket->state() != QLocalSocket::ConnectedState)
        finish();
}

void SingleInstance::deliver(const QByteArray& message)
{
    // A start that was cut off, or gave up on URLs too long to send, leaves nothing: no start is told.
    if (message.isEmpty()) {
        Log::warn(QStringLiteral("A start connected to the instance socket and sent nothing; ignored"));
        return;
    }
    if (message == anotherStartMessage || message == QByteArray(anotherStartMessage).replace("\n", "\r\n")) {
        emit anotherStartFound();
        return;
    }
    for (QByteArray line : message.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QString url = QString::fromUtf8(line);
        if (!URLCommandRouter::isCommandURL(url) || url.contains(QChar::ReplacementCharacter)) {
            Log::warn(
                QStringLiteral("A message on the instance socket that is not a pellorin: URL was refused"));
            continue;
        }
        emit urlReceived(url);
    }
}

void SingleInstance::clearForeignLock(const QString& path)
{
    // Qt reads a lock file it can't take to learn its holder: a pipe there (or a link to one) would block
    // the start for good, and a link would be followed. Only a plain file can be a lock of ours.
    const QByteArray native = QFile::encodeName(path);
    struct stat entry {};
    if (::lstat(native.constData(), &entry) != 0 || S_ISREG(entry.st_mode))
        return;
    const bool removed =
        S_ISDIR(entry.st_mode) ? ::rmdir(native.constData()) == 0 : ::unlink(native.constData()) == 0;
    Log::warn(QStringLiteral("The instance lock %1 is no plain file; %2")
                  .arg(path, removed ? QStringLiteral("it is removed")
                                     : QStringLiteral("it could not be removed")));
}

bool SingleInstance::takeLock(QLockFile& lock)
{
    // A start holds the lock only while it checks for the socket and takes it over, so a long wait means
    // something else is wrong; the start goes on rather than hang.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < lockWaitMs) {
        if (lock.tryLock(lockRetryMs))
            return true;
        if (lock.error() != QLockFile::LockFailedError)
            return false;
        // Empty or garbage: no start of ours wrote it, and nothing ever frees it. Qt writes the holder's
        // details in the same call that creates the file, so a start in progress is never taken for it.
        qint64 pid = 0;
        QString host;
        QString application;
        if (!lock.getLockInfo(&pid, &host, &application)) {
            Log::warn(
                QStringLiteral("The instance lock %1 names no holder; it is replaced").arg(lock.fileName()));
            lock.removeStaleLockFile();
        }
    }
    return false;
}

bool SingleInstance::handOff(const QStringList& urls)
{
    return anotherInstanceAnswers(urls);
}

bool SingleInstance::claim(const QStringList& urls)
{
    if (m_server)
        return true;
    QDir().mkpath(QFileInfo(m_socketPath).absolutePath());
    // Two starts at the same moment must not both take over the socket: the check and the take-over
    // happen under a lock file (which frees itself when its holder dies).
    const QString lockPath = m_socketPath + QStringLiteral(".lock");
    clearForeignLock(lockPath);
    QLockFile lock(lockPath);
    lock.setStaleLockTime(0);
    if (!takeLock(lock))
        Log::warn(QStringLiteral("The instance lock %1 could not be taken; starting without it")
                      .arg(lock.fileName()));
    if (anotherInstanceAnswers(urls))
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
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    });
    m_server = std::move(server);
    return true;
}

} // namespace Pellorin
