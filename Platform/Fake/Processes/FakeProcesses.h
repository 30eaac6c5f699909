/*
 * Simulates process lookup and launching without touching the system. Lookups consult a set of
 * ids, and launches only leave a record, so starting a program does not make any id count as
 * running.
 */
#pragma once

#include "Platform/Processes/Processes.h"

#include <QSet>

#include <vector>

namespace Platform {

// Running processes are a set the test fills; started processes are recorded, not run.
class FakeProcesses : public Processes {
public:
    struct Started {
        QString program;
        QStringList arguments;
        // Lets a test compare recorded launches whole, program and arguments in order.
        bool operator==(const Started&) const = default;
    };

    QSet<qint64> running;
    qint64 pid = 4242;
    QString executable = QStringLiteral("/opt/app/bin/app");
    std::optional<QString> startError;
    std::vector<Started> started;
    int lookups = 0;

    bool isRunning(qint64 candidate) override
    {
        ++lookups;
        return running.contains(candidate);
    }
    qint64 currentPid() override { return pid; }
    QString applicationFilePath() override { return executable; }
    std::optional<QString> startDetached(const QString& program, const QStringList& arguments) override
    {
        // A preset error wins before anything is recorded, so started holds successful launches
        // only.
        if (startError)
            return startError;
        started.push_back({program, arguments});
        return std::nullopt;
    }
};

} // namespace Platform
