/*
 * Checks the journald-backed log from three sides: how levels map to syslog numbers, the exact
 * text of a line sent to standard error, and that a write aimed at the journal does not throw. The
 * middle test swaps the process's own stderr descriptor for a pipe, so it puts the descriptor back
 * before it asserts anything about the text.
 */
#include "Platform/Linux/SystemLog/JournaldSystemLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace Platform;

TEST(JournaldSystemLogTest, PriorityOrderFollowsSeverity)
{
    // Syslog numbers run backwards, with 0 the most urgent, so the less severe level must give the
    // greater number.
    EXPECT_GT(JournaldSystemLog::syslogPriority(LogLevel::Debug),
              JournaldSystemLog::syslogPriority(LogLevel::Info));
    EXPECT_GT(JournaldSystemLog::syslogPriority(LogLevel::Info),
              JournaldSystemLog::syslogPriority(LogLevel::Default));
    EXPECT_GT(JournaldSystemLog::syslogPriority(LogLevel::Default),
              JournaldSystemLog::syslogPriority(LogLevel::Error));
    EXPECT_GT(JournaldSystemLog::syslogPriority(LogLevel::Error),
              JournaldSystemLog::syslogPriority(LogLevel::Fault));
}

TEST(JournaldSystemLogTest, StandardErrorLineNamesSubsystemAndCategory)
{
    // Redirect stderr into a pipe for the duration of one write.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Empties what stdio may still hold before the swap, or earlier output could land in the pipe
    // ahead of the expected line.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    JournaldSystemLog log(JournaldSystemLog::Target::StandardError);
    log.write(QStringLiteral("app.pellorin.mac"), QStringLiteral("storage"), LogLevel::Error,
              QStringLiteral("boom"));
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fds[1]);
    char buffer[256] = {};
    // No write end is open by now, so a log that wrote nothing gives 0 here instead of blocking.
    // One byte stays unread to keep the buffer terminated.
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    ASSERT_GT(n, 0);
    EXPECT_STREQ(buffer, "pellorin[app.pellorin.mac:storage] <3> boom\n");
}

TEST(JournaldSystemLogTest, JournalTargetNeverThrowsWithoutAJournal)
{
    // Where no journal listens, the journal writer falls back to standard error instead of losing the line.
    JournaldSystemLog log(JournaldSystemLog::Target::Journal);
    EXPECT_NO_THROW(
        log.write(QStringLiteral("s"), QStringLiteral("c"), LogLevel::Info, QStringLiteral("line")));
}
