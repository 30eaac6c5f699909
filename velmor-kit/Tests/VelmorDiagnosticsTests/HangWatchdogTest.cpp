#include "VelmorDiagnostics/HangWatchdog.h"

#include "TestSupport/TestHelpers.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

using namespace Velmor;
using namespace std::chrono_literals;
using PellorinTest::waitUntil;

namespace {

// Lets the loop run for a while, answering every ping.
void runLoop(int ms)
{
    waitUntil([] { return false; }, ms);
}

// Blocks the GUI thread, as a long synchronous task would, then lets the loop answer again.
void block(std::chrono::milliseconds duration)
{
    QThread::msleep(static_cast<unsigned long>(duration.count()));
}

} // namespace

TEST(HangWatchdogTest, OneReportPerHangWithTheStackAndNoneForAShortStall)
{
    QList<ErrorReporter::Pending> filed;
    HangWatchdog watchdog({300ms, 20ms},
                          [&](const ErrorReporter::Pending& pending) { filed.append(pending); });
    runLoop(200);
    block(100ms);
    runLoop(300);
    EXPECT_TRUE(filed.isEmpty());

    block(1200ms);
    ASSERT_TRUE(waitUntil([&] { return filed.size() == 1; }, 5000));
    runLoop(500);
    ASSERT_EQ(filed.size(), 1) << "one hang, one report";
    EXPECT_EQ(filed.first().group, QStringLiteral("hang"));
    EXPECT_TRUE(filed.first().message.startsWith(QStringLiteral("Application hang")));
    ASSERT_EQ(filed.first().exceptions.size(), 1u);
    EXPECT_FALSE(filed.first().exceptions.front().stackTrace->frames.empty());

    block(1200ms);
    EXPECT_TRUE(waitUntil([&] { return filed.size() == 2; }, 5000)) << "the next hang is reported again";
}

TEST(HangWatchdogTest, AtTheRealTimeoutSixSecondsAreAHangAndFourAreNot)
{
    QList<ErrorReporter::Pending> filed;
    HangWatchdog watchdog(HangWatchdog::Options{},
                          [&](const ErrorReporter::Pending& pending) { filed.append(pending); });
    runLoop(300);
    block(4s);
    runLoop(600);
    EXPECT_TRUE(filed.isEmpty());
    block(6s);
    EXPECT_TRUE(waitUntil([&] { return filed.size() == 1; }, 5000));
    runLoop(300);
    EXPECT_EQ(filed.size(), 1);
}
