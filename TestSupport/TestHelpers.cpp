/*
 * Helpers that run programs, wait on conditions, read recorded lists and swap environment
 * variables. The waits are bounded by timeouts, and failure comes back as a value instead of
 * ending the test.
 */
#include "TestSupport/TestHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace PellorinTest {

ProcessResult runProcess(const QString& program, const QStringList& arguments, const QByteArray& input,
                         int timeoutMs)
{
    // A program that doesn't start returns these defaults: not finished, exit code -1.
    ProcessResult result;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs))
        return result;
    if (!input.isEmpty())
        process.write(input);
    // Gives the program end of input; one that reads to the end would otherwise wait until the
    // timeout.
    process.closeWriteChannel();
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(1000);
    }
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    // The condition is tested before the clock, so it gets one try even with a timeout of 0.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

QString sourceRoot()
{
    return QStringLiteral(PELLORIN_SOURCE_DIR);
}

QString recordedOfferListPath(const QString& name)
{
    return sourceRoot() + QStringLiteral("/TestSupport/OfferLists/") + name + QStringLiteral(".txt");
}

QList<QByteArray> recordedOfferList(const QString& name)
{
    QFile file(recordedOfferListPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> names;
    // Reads at most 1 MiB; blank lines are dropped and surrounding white space is trimmed.
    for (const QByteArray& line : file.read(1024 * 1024).split('\n')) {
        if (!line.trimmed().isEmpty())
            names.append(line.trimmed());
    }
    return names;
}

// Only the pointer to the name is kept, so the string must outlive this object. m_had tells an
// unset variable from an empty one.
ScopedEnvironment::ScopedEnvironment(const char* name, const char* value)
    : m_name(name)
    , m_had(qEnvironmentVariableIsSet(name))
    , m_old(qgetenv(name))
{
    if (value)
        qputenv(name, value);
    else
        qunsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

} // namespace PellorinTest
