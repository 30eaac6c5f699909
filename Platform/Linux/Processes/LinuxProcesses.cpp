/*
 * Answers questions about processes through kill(), /proc and QProcess, and keeps no state between
 * calls. isRunning() first asks the kernel whether the pid exists, then uses procState() to rule
 * out a process that has ended but still holds its pid.
 */
#include "Platform/Linux/Processes/LinuxProcesses.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <limits>
#include <unistd.h>

namespace Platform {

std::optional<char> LinuxProcesses::procState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may itself hold spaces and parentheses: the state follows the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    // The letter stands two bytes after the parenthesis: in "7 (a b) S 1" the ')' is at 6 and the
    // 'S' at 8.
    if (close < 0 || close + 2 >= line.size())
        return std::nullopt;
    return line.at(close + 2);
}

bool LinuxProcesses::isRunning(qint64 pid)
{
    // kill() takes zero and negative pids as process groups, and the cast below would narrow a
    // larger value to some other pid.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    const std::optional<char> state = procState(pid);
    // An unreadable state counts as running, since kill() has already found the pid.
    return !state || (*state != 'Z' && *state != 'X');
}

qint64 LinuxProcesses::currentPid()
{
    return static_cast<qint64>(::getpid());
}

QString LinuxProcesses::applicationFilePath()
{
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() : path;
}

std::optional<QString> LinuxProcesses::startDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached())
        return std::nullopt;
    return process.errorString();
}

} // namespace Platform
