/*
 * Exercises a restart of the application from both ends. The new instance reads the old process
 * number from its arguments and polls until that process is gone. The old instance starts its
 * successor, directly when sandboxed and through a waiting shell otherwise, and then asks to
 * terminate. Fake processes and a hand-driven clock let a five-second wait pass in no real time; a
 * few tests use real child processes for what the fakes cannot show, such as zombies and the shell
 * script itself.
 */
#include "FakePlatform.h"

#include "VelmorSystem/AppRelaunch.h"

#include "Platform/Linux/Processes/LinuxProcesses.h"

#include "TestSupport/TestHelpers.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>

using namespace Velmor;
using namespace std::chrono_literals;

namespace {
// A clock that moves only when the code under test sleeps.
struct ManualClock {
    // Starts at the clock's zero point, so the difference to a default time_point is the total
    // time slept.
    std::chrono::steady_clock::time_point now{};
    int sleeps = 0;
    // Both functions capture this, so the ManualClock must stay in place for as long as the
    // returned Clock is used.
    AppRelaunch::Clock clock()
    {
        return {[this] { return now; },
                [this](std::chrono::milliseconds duration) {
                    now += duration;
                    ++sleeps;
                }};
    }
};

QStringList relaunchedFrom(const QString& value)
{
    return {QStringLiteral("pellorin"), QStringLiteral("--relaunched-from"), value};
}
} // namespace

TEST(AppRelaunchTest, ProcessNumberOnTheCommandLine)
{
    // The number must fit a signed 32-bit integer: 2147483647 is accepted, 2147483648 is not. Only
    // the first flag counts, so 5 followed by 6 gives 5, and x followed by 6 gives nothing instead
    // of moving on to 6. Negative numbers are parsed here and refused later by the wait.
    const std::pair<QStringList, std::optional<qint64>> cases[] = {
        {{QStringLiteral("pellorin")}, std::nullopt},
        {{QStringLiteral("pellorin"), QStringLiteral("--relaunched-from")}, std::nullopt},
        {relaunchedFrom(QString()), std::nullopt},
        {relaunchedFrom(QStringLiteral("abc")), std::nullopt},
        {relaunchedFrom(QStringLiteral("123a")), std::nullopt},
        {relaunchedFrom(QStringLiteral(" 123")), std::nullopt},
        {relaunchedFrom(QStringLiteral("+")), std::nullopt},
        {relaunchedFrom(QStringLiteral("2147483648")), std::nullopt},
        {relaunchedFrom(QStringLiteral("-2147483649")), std::nullopt},
        {relaunchedFrom(QStringLiteral("99999999999999999999")), std::nullopt},
        {relaunchedFrom(QStringLiteral("123")), 123},
        {relaunchedFrom(QStringLiteral("+123")), 123},
        {relaunchedFrom(QStringLiteral("-7")), -7},
        {relaunchedFrom(QStringLiteral("2147483647")), 2147483647},
        {{QStringLiteral("--relaunched-from"), QStringLiteral("5"), QStringLiteral("--relaunched-from"),
          QStringLiteral("6")},
         5},
        {{QStringLiteral("--relaunched-from"), QStringLiteral("x"), QStringLiteral("--relaunched-from"),
          QStringLiteral("6")},
         std::nullopt},
    };
    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ(AppRelaunch::previousInstancePid(arguments), expected)
            << arguments.join(QLatin1Char(' ')).toStdString();
}

TEST(AppRelaunchTest, WaitEndsWhenThePreviousInstanceIsGone)
{
    FakePlatform platform;
    ManualClock time;
    platform.processes->running = {123};
    int lookups = 0;
    AppRelaunch::Clock clock = time.clock();
    // Copied out before clock.sleep is replaced. The new lambda captures by reference, so calling
    // clock.sleep from inside it would recurse without end.
    auto sleep = clock.sleep;
    // The process disappears during the fourth sleep. The next lookup finds it gone, which makes
    // four steps of 50 ms, 200 ms in all.
    clock.sleep = [&](std::chrono::milliseconds d) {
        sleep(d);
        if (++lookups == 4)
            platform.processes->running.clear();
    };
    AppRelaunch::waitForPreviousInstance(relaunchedFrom(QStringLiteral("+123")), *platform.processes, clock);
    EXPECT_EQ(time.sleeps, 4);
    EXPECT_EQ(time.now - std::chrono::steady_clock::time_point{}, 200ms);
}

TEST(AppRelaunchTest, PreviousInstanceThatKeepsRunningIsWaitedForFiveSeconds)
{
    FakePlatform platform;
    ManualClock time;
    platform.processes->running = {123};
    AppRelaunch::waitForPreviousInstance(relaunchedFrom(QStringLiteral("123")), *platform.processes,
                                         time.clock());
    // 100 steps of 50 ms reach the limit. The call then returns although the process is still
    // listed as running.
    EXPECT_EQ(time.now - std::chrono::steady_clock::time_point{}, 5000ms);
    EXPECT_EQ(time.sleeps, 100);
}

TEST(AppRelaunchTest, NoWaitForMissingEndedInvalidOrOwnProcessNumbers)
{
    FakePlatform platform;
    platform.processes->pid = 4242;
    // Every one of these "runs", so only the refusal to wait keeps the wait from taking five seconds:
    // 0 and negative numbers name process groups for kill(), and our own process never ends while we wait.
    platform.processes->running = {0, -1, -4242, 4242};
    // 555 is not in the running list and x is no number. Both must return without a sleep, so the
    // lookup has to come before the first sleep.
    for (const QString& value : {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("-4242"),
                                 QStringLiteral("4242"), QStringLiteral("555"), QStringLiteral("x")}) {
        // A new clock for each value keeps the sleep counts apart.
        ManualClock time;
        AppRelaunch::waitForPreviousInstance(relaunchedFrom(value), *platform.processes, time.clock());
        EXPECT_EQ(time.sleeps, 0) << value.toStdString();
    }
}

TEST(AppRelaunchTest, ZombieHasEndedAndAnotherUsersProcessRuns)
{
    Platform::LinuxProcesses processes;
    EXPECT_TRUE(processes.isRunning(processes.currentPid()));
    // For root, kill() on process 1 simply succeeds, so the EPERM answer can be tested only as
    // another user.
    if (::getuid() != 0) {
        EXPECT_TRUE(processes.isRunning(1)) << "kill() answers EPERM for init, which still runs";
    }
    EXPECT_FALSE(processes.isRunning(0));
    EXPECT_FALSE(processes.isRunning(-1));
    // Cut down to a 32-bit pid_t this number becomes -1, which kill() takes as every process it
    // may signal. The range must be checked before the conversion.
    EXPECT_FALSE(processes.isRunning(std::numeric_limits<qint64>::max()));

    // A child that has ended but is not reaped yet stays a zombie until we wait for it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves with _exit, so it runs none of the exit handlers and flushes none of the
    // buffers it inherited from the test program.
    if (child == 0)
        ::_exit(0);
    // The child ends in its own time; without this wait the checks below could still meet it
    // running.
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return Platform::LinuxProcesses::procState(child) == 'Z'; }));
    // kill() still succeeds for a zombie, so this answer has to come from the process state.
    EXPECT_FALSE(processes.isRunning(child));
    ManualClock time;
    AppRelaunch::waitForPreviousInstance(relaunchedFrom(QString::number(child)), processes, time.clock());
    EXPECT_EQ(time.sleeps, 0);
    ::waitpid(child, nullptr, 0);
}

TEST(AppRelaunchTest, WaitsForARealProcessUntilItEnds)
{
    Platform::LinuxProcesses processes;
    QProcess sleeper;
    // Half a second outlasts several 50 ms polls and stays far below the five-second limit.
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("0.5")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const qint64 pid = sleeper.processId();
    AppRelaunch::waitForPreviousInstance(relaunchedFrom(QString::number(pid)), processes,
                                         AppRelaunch::Clock::system());
    EXPECT_FALSE(processes.isRunning(pid));
    // Lets QProcess take note of the end; destroying it while it still counts as running makes it
    // warn and kill.
    sleeper.waitForFinished();
}

TEST(AppRelaunchTest, RelaunchStartsTheShellWaiterThenQuits)
{
    FakePlatform platform;
    // The environment belongs to the whole test program, so the test sets the state it needs and
    // does not rely on what ran before.
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    EXPECT_FALSE(AppRelaunch::isSandboxed());
    AppRelaunch::relaunch(*platform.processes, *platform.presence);
    ASSERT_EQ(platform.processes->started.size(), 1u);
    const auto& started = platform.processes->started.front();
    EXPECT_EQ(started.program, QStringLiteral("/bin/sh"));
    // With sh -c the first argument after the script becomes $0 and the next one $1. The script
    // thus gets the program path as $0 and the old process number as $1.
    EXPECT_EQ(started.arguments, (QStringList{QStringLiteral("-c"), AppRelaunch::relaunchScript(),
                                              QStringLiteral("/opt/app/bin/app"), QStringLiteral("4242")}));
    EXPECT_EQ(platform.presence->calls, QStringList{QStringLiteral("terminate")});
}

TEST(AppRelaunchTest, SandboxedRelaunchOpensANewInstanceWithOurProcessNumber)
{
    FakePlatform platform;
    qputenv("APP_SANDBOX_CONTAINER_ID", "");
    EXPECT_TRUE(AppRelaunch::isSandboxed());
    AppRelaunch::relaunch(*platform.processes, *platform.presence);
    // Removed before the assertions, because a failing ASSERT returns at once and would leave the
    // variable set for later tests.
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    ASSERT_EQ(platform.processes->started.size(), 1u);
    EXPECT_EQ(platform.processes->started.front().program, QStringLiteral("/opt/app/bin/app"));
    EXPECT_EQ(platform.processes->started.front().arguments,
              (QStringList{QStringLiteral("--relaunched-from"), QStringLiteral("4242")}));
    EXPECT_EQ(platform.presence->calls, QStringList{QStringLiteral("terminate")});
}

TEST(AppRelaunchTest, FailedStartIsLoggedAndTheApplicationKeepsRunning)
{
    FakePlatform platform;
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    platform.processes->startError = QStringLiteral("No such file or directory");
    AppRelaunch::relaunch(*platform.processes, *platform.presence);
    // If the old instance quit after a failed start, the user would be left with no running
    // application.
    EXPECT_TRUE(platform.presence->calls.isEmpty());
    ASSERT_EQ(platform.log->entries().size(), 1u);
    EXPECT_EQ(platform.log->entries().front().message,
              QStringLiteral("Перезапуск не удался: No such file or directory"));
    EXPECT_EQ(platform.log->entries().front().level, Platform::LogLevel::Error);
}

// The real waiter: the shell polls the old process and replaces itself by the program once it is gone.
TEST(AppRelaunchTest, ShellWaiterStartsTheProgramOnlyAfterTheOldProcessEnded)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    const QString program = dir.filePath(QStringLiteral("app"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Written aside and renamed, so that the marker never exists empty: the shell creates a redirection's
    // file before the command writes into it.
    script.write("#!/bin/sh\nprintf '%s' \"$0\" > '" + marker.toUtf8() + ".part' && mv '" + marker.toUtf8() +
                 ".part' '" + marker.toUtf8() + "'\n");
    // Linux refuses to execute a file that is still open for writing, and text still in the buffer
    // would be missing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess old;
    old.start(QStringLiteral("sleep"), {QStringLiteral("0.6")});
    ASSERT_TRUE(old.waitForStarted());
    Platform::LinuxProcesses processes;
    // The result is an optional error text, so nullopt means that the shell was started.
    ASSERT_EQ(processes.startDetached(QStringLiteral("/bin/sh"),
                                      {QStringLiteral("-c"), AppRelaunch::relaunchScript(), program,
                                       QString::number(old.processId())}),
              std::nullopt);
    bool startedEarly = false;
    // Watches for both events at once. If the marker turns up first, the state of the old process
    // at that moment decides; if the process ends first, the marker is awaited separately below.
    ASSERT_TRUE(PellorinTest::waitUntil([&] {
        if (QFile::exists(marker)) {
            startedEarly = old.state() != QProcess::NotRunning;
            return true;
        }
        return old.state() == QProcess::NotRunning;
    }));
    EXPECT_FALSE(startedEarly) << "started while the old process still ran";
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return QFile::exists(marker); }));
    QFile written(marker);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The script writes its own $0, which shows that the waiter ran the very path it was given.
    EXPECT_EQ(QString::fromUtf8(written.readAll()), program);
}
