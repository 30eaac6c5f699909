#include "PellorinProcess.h"

#include "Platform/Linux/Processes/LinuxProcesses.h"
#include "TestSupport/TestHelpers.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace PellorinTest;

namespace {

// A relaunched Pellorin must not start its work (the single-instance socket, the store, the start line)
// while the instance it replaces still runs. These tests watch from outside and compare the order of
// events; they never measure how long anything took.
class RelaunchWaitE2ETest : public testing::Test {
protected:
    void TearDown() override
    {
        if (m_pellorin.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_pellorin.processId()), SIGTERM);
            if (!m_pellorin.waitForFinished(15000))
                m_pellorin.kill();
        }
        m_pellorin.waitForFinished(5000);
    }

    // Starts pellorin without waiting for anything; with `viaShell`, a shell that replaces itself by
    // pellorin passes its own process number ($$, pellorin's number after the exec) as the last argument.
    bool startPellorin(const QStringList& arguments, bool viaShell = false)
    {
        m_pellorin.setProcessEnvironment(m_app->environment());
        m_pellorin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (viaShell) {
            QStringList shellArguments{QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" $$"),
                                       PellorinProcess::binaryPath()};
            m_pellorin.start(QStringLiteral("/bin/sh"), shellArguments + arguments);
        } else {
            m_pellorin.start(PellorinProcess::binaryPath(), arguments);
        }
        return m_pellorin.waitForStarted(5000);
    }

    // The first sign of work: the socket that makes this the one instance, or the start line.
    bool hasStartedWork() const
    {
        return QFile::exists(m_app->root() + QStringLiteral("/runtime/pellorin.socket")) ||
               m_app->log().contains(PellorinProcess::startLine());
    }

    static bool isRunning(qint64 pid) { return Platform::LinuxProcesses().isRunning(pid); }

    std::unique_ptr<PellorinProcess> m_app = std::make_unique<PellorinProcess>();
    QProcess m_pellorin;
};

// A stand-in for the previous instance, or a stopwatch: a sleep of the given seconds, ended with the scope.
struct Sleep {
    explicit Sleep(const QString& seconds)
    {
        process.start(QStringLiteral("sleep"), {seconds});
        started = process.waitForStarted(5000);
    }
    ~Sleep()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    qint64 pid() const { return process.processId(); }

    QProcess process;
    bool started = false;
};

} // namespace

TEST_F(RelaunchWaitE2ETest, RelaunchedInstanceStartsItsWorkOnlyAfterThePreviousOneEnded)
{
    const Sleep previous(QStringLiteral("1.5"));
    ASSERT_TRUE(previous.started);
    const qint64 previousPid = previous.pid();
    ASSERT_TRUE(startPellorin({QStringLiteral("--relaunched-from"), QString::number(previousPid)}));

    // Each round looks at the previous instance first and at our work second: work seen in a round in
    // which the previous instance still ran started while it ran.
    bool previousEnded = false;
    bool workWhilePreviousRan = false;
    bool sawPellorinWaiting = false;
    const bool started = waitUntil(
        [&] {
            previousEnded = previousEnded || !isRunning(previousPid);
            const bool working = hasStartedWork();
            if (working && !previousEnded)
                workWhilePreviousRan = true;
            if (!working && !previousEnded && m_pellorin.state() == QProcess::Running)
                sawPellorinWaiting = true;
            return working;
        },
        20000);
    ASSERT_TRUE(started) << m_app->log().toStdString();
    EXPECT_FALSE(workWhilePreviousRan);
    EXPECT_TRUE(previousEnded);
    EXPECT_TRUE(sawPellorinWaiting);
    EXPECT_TRUE(m_app->waitForLog(PellorinProcess::startLine(), 15000));
}

TEST_F(RelaunchWaitE2ETest, ABadPreviousInstanceNumberDoesNotHoldTheStartBack)
{
    struct Case {
        const char* what;
        QStringList arguments;
        bool viaShell = false;
    };
    const Case cases[] = {
        {"zero", {QStringLiteral("--relaunched-from"), QStringLiteral("0")}},
        {"negative", {QStringLiteral("--relaunched-from"), QStringLiteral("-42")}},
        {"beyond every process number", {QStringLiteral("--relaunched-from"), QStringLiteral("2147483647")}},
        {"not a number", {QStringLiteral("--relaunched-from"), QStringLiteral("12abc")}},
        {"our own", {QStringLiteral("--relaunched-from")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_app = std::make_unique<PellorinProcess>();
        // The wait for a process that never ends lasts five seconds; a start that has to wait for it
        // cannot beat a four-second stopwatch started before it.
        const Sleep stopwatch(QStringLiteral("4"));
        ASSERT_TRUE(stopwatch.started);
        const qint64 stopwatchPid = stopwatch.pid();
        ASSERT_TRUE(startPellorin(c.arguments, c.viaShell));
        bool stopwatchEnded = false;
        const bool started = waitUntil(
            [&] {
                const bool working = hasStartedWork();
                stopwatchEnded = stopwatchEnded || !isRunning(stopwatchPid);
                return working;
            },
            20000);
        ASSERT_TRUE(started) << m_app->log().toStdString();
        EXPECT_FALSE(stopwatchEnded);
        TearDown();
    }
}
