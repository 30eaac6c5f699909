#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <memory>

namespace Pellorin {

// One Pellorin per user: the first instance listens on a user-only local socket in the runtime folder; a
// later start that can reach it knows it is not needed. A socket left behind by a crashed instance
// answers nobody and is taken over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/pellorin.socket (Qt's per-user runtime folder when the variable is unset).
    static QString defaultSocketPath();

    // Answers true when this process is now the one instance, false when another one answers.
    bool claim();
    bool isClaimed() const { return m_server != nullptr; }
    QString socketPath() const { return m_socketPath; }

signals:
    // Another start found us.
    void anotherStartFound();

private:
    bool anotherInstanceAnswers() const;

    QString m_socketPath;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace Pellorin
