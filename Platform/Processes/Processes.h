#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Platform {

// Processes of this machine: whether one still runs, and starting a new one detached from us.
class Processes {
public:
    virtual ~Processes() = default;

    // True while the process exists and has not ended; a zombie has ended. A process of another user
    // counts as running.
    virtual bool isRunning(qint64 pid) = 0;
    virtual qint64 currentPid() = 0;
    // The absolute path of our own executable.
    virtual QString applicationFilePath() = 0;
    // Starts the program detached (it outlives us); answers the reason when it could not be started.
    virtual std::optional<QString> startDetached(const QString& program, const QStringList& arguments) = 0;
};

} // namespace Platform
