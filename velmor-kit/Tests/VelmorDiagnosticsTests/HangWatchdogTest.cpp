#include "VelmorDiagnostics/HangWatchdog.h"

#include "TestSupport/TestHelpers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QThread>

#include <atomic>
#include <thread>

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

// Counts the pings the watchdog posts to the loop.
class PingCounter : public QObject {
public:
    int pings = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++pings;
        return false;
    }
};

} // namespace

TEST(HangWatchdogTest, ALoopWaitingForEventsIsNotPingedAndOneAtWorkIs)
{
    HangWatchdog watchdog({300ms, 20ms}, [](const ErrorReporter::Pending&) {});
    PingCounter counter;
    watchdog.installEventFilter(&counter);
    QEventLoop loop;
    QTimer::singleShot(600ms, &loop, &QEventLoop::quit);
    loop.exec();
    // At most the ping of the moment the watchdog started, when the loop was at work.
    EXPECT_LE(counter.pings, 2);

    counter.pings = 0;
    runLoop(300);
    EXPECT_GE(counter.pings, 3) << "a loop that never waits is pinged every tick";
}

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

// The loop answers the overdue ping just as the watchdog is about to mark the hang: that stall is over
// and was no hang, and the next ping, answered at once, must not be reported as a hang of 0.0 s.
TEST(HangWatchdogTest, AnAnswerJustBeforeTheHangIsMarkedIsNoHang)
{
    QList<ErrorReporter::Pending> filed;
    std::atomic<bool> answered{false};
    std::atomic<int> overdue{0};
    HangWatchdog::Options options{200ms, 10ms};
    options.beforeMarkingHang = [&] {
        ++overdue;
        // Holds the watchdog between its look and the marking until the loop has answered.
        for (int i = 0; i < 500 && !answered; ++i)
            std::this_thread::sleep_for(10ms);
    };
    HangWatchdog watchdog(options, [&](const ErrorReporter::Pending& pending) { filed.append(pending); });
    runLoop(100);
    block(300ms);
    QCoreApplication::processEvents();
    answered = true;
    runLoop(500);
    EXPECT_GE(overdue.load(), 1);
    EXPECT_TRUE(filed.isEmpty()) << filed.value(0).message.toStdString();
    EXPECT_EQ(watchdog.hangsReported(), 0);
}
