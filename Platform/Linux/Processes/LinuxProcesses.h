#pragma once

#include "Platform/Processes/Processes.h"

namespace Platform {

// kill(pid, 0) tells whether a process exists (EPERM: it does, but belongs to someone else);
// /proc/<pid>/stat tells whether it has already ended and waits only to be reaped.
class LinuxProcesses : public Processes {
public:
    bool isRunning(qint64 pid) override;
    qint64 currentPid() override;
    QString applicationFilePath() override;
    std::optional<QString> startDetached(const QString& program, const QStringList& arguments) override;

    // The state letter of /proc/<pid>/stat ('R', 'S', 'Z', ...), or absent when it cannot be read.
    static std::optional<char> procState(qint64 pid);
};

} // namespace Platform
