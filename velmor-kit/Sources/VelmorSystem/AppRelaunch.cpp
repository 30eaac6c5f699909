/*
 * Replaces the running process by a fresh copy of its executable and makes the copy wait for the
 * old one to go. relaunch() hands on its own pid, either to a shell loop or, in a sandbox, to the
 * new instance, where waitForPreviousInstance() reads it back through previousInstancePid().
 */
#include "VelmorSystem/AppRelaunch.h"

#include "VelmorDiagnostics/Log.h"

#include "Platform/AppPresence/AppPresence.h"
#include "Platform/Processes/Processes.h"

#include <QRegularExpression>

#include <cstdlib>
#include <limits>
#include <thread>

namespace Velmor::AppRelaunch {

namespace {
void reportFailure(const QString& reason)
{
    Log::error(QStringLiteral("Перезапуск не удался: ") + reason, ErrorReporter::Policy::always);
}
} // namespace

QString relaunchScript()
{
    // kill -0 sends no signal, it only tests the pid. After "sh -c script" the next argument
    // becomes $0, so relaunch() must pass the executable first and the pid second.
    return QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done; exec \"$0\"");
}

bool isSandboxed()
{
    return std::getenv(sandboxVariable.toLatin1().constData()) != nullptr;
}

void relaunch(Platform::Processes& processes, Platform::AppPresence& presence)
{
    const QString pid = QString::number(processes.currentPid());
    const QString executable = processes.applicationFilePath();
    std::optional<QString> failure;
    if (isSandboxed()) {
        // No shell waiter here: the new instance waits for us itself.
        failure = processes.startDetached(executable, {relaunchedFromOption, pid});
    } else {
        failure = processes.startDetached(QStringLiteral("/bin/sh"),
                                          {QStringLiteral("-c"), relaunchScript(), executable, pid});
    }
    // A failed start returns before terminate(), so the user keeps this instance.
    if (failure) {
        reportFailure(*failure);
        return;
    }
    presence.terminate();
}

std::optional<qint64> previousInstancePid(const QStringList& arguments)
{
    const qsizetype option = arguments.indexOf(relaunchedFromOption);
    if (option < 0 || option + 1 >= arguments.size())
        return std::nullopt;
    // toLongLong() alone would accept surrounding spaces: "+42" passes here, "42 " does not.
    static const QRegularExpression number(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    const QString& text = arguments.at(option + 1);
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // 2147483648 parses as 64 bits but is one above the limit, so it is refused.
    if (!ok || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<qint64>(value);
}

Clock Clock::system()
{
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }};
}

void waitForPreviousInstance(const QStringList& arguments, Platform::Processes& processes, const Clock& clock)
{
    const std::optional<qint64> pid = previousInstancePid(arguments);
    // Process 0 and negative numbers address process groups for kill(); waiting for ourselves never ends.
    if (!pid || *pid <= 0 || *pid == processes.currentPid())
        return;
    // With 50 ms steps this is roughly 100 polls; at the deadline the caller simply carries on.
    const auto deadline = clock.now() + previousInstanceLimit;
    while (processes.isRunning(*pid)) {
        if (clock.now() >= deadline)
            return;
        clock.sleep(previousInstanceStep);
    }
}

} // namespace Velmor::AppRelaunch
