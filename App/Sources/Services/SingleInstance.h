#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

namespace Pellorin {

// One Pellorin per user: the first instance listens on a user-only local socket in the runtime folder; a
// later start that can reach it knows it is not needed and hands it the pellorin: URLs it was started
// with, one per line, or, started without any, a line that says so. A socket left behind by a crashed
// instance answers nobody and is taken over. What arrives on the socket is outside input: a message is
// bounded, must be our URLs or that line, and a peer that stalls is dropped; an empty message does nothing.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/pellorin.socket (Qt's per-user runtime folder when the variable is unset).
    static QString defaultSocketPath();

    // Largest message a later start may send, in bytes.
    static constexpr qint64 messageLimit = 4096;
    // What a start without URLs sends.
    static const QByteArray anotherStartMessage;

    // Answers true when this process is now the one instance, false when another one answers; the URLs
    // are then handed to that one (handOffFailed() tells whether that went wrong).
    bool claim(const QStringList& urls = {});
    // Hands the URLs to the running instance without ever becoming it, for a start that cannot run itself:
    // false when no instance answers.
    bool handOff(const QStringList& urls);
    bool handOffFailed() const { return m_handOffFailed; }
    bool isClaimed() const { return m_server != nullptr; }
    QString socketPath() const { return m_socketPath; }

signals:
    // Another start found us.
    void anotherStartFound();
    // Another start handed us a pellorin: URL.
    void urlReceived(const QString& url);

private:
    // Waits a short while for the lock; a lock file that names no holder is replaced.
    static bool takeLock(QLockFile& lock);
    // Removes what stands at the lock's path when it is no plain file, so that taking the lock never blocks.
    static void clearForeignLock(const QString& path);
    bool anotherInstanceAnswers(const QStringList& urls);
    void accept(class QLocalSocket* socket);
    void deliver(const QByteArray& message);

    QString m_socketPath;
    std::unique_ptr<QLocalServer> m_server;
    bool m_handOffFailed = false;
};

} // namespace Pellorin
