#include "Support/QuitSignals.h"
#include "Support/ReportPolicy.h"
#include "Support/SingleInstance.h"

#include "TestSupport/TestHelpers.h"
#include "VelmorDiagnostics/Error.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

using namespace Pellorin;
using Policy = Velmor::ErrorReporter::Policy;

TEST(ReportPolicyTest, OnlyCancellationsGoUnreported)
{
    EXPECT_EQ(reportPolicy(Velmor::CancellationError()), Policy::never);
    EXPECT_EQ(reportPolicy(Velmor::Error(QStringLiteral("Storage"), 4, QStringLiteral("No such file"))),
              Policy::always);
    EXPECT_EQ(reportPolicy(std::runtime_error("disk on fire")), Policy::always);
    // A cancellation underneath another error is that error's failure, not a cancellation.
    EXPECT_EQ(reportPolicy(Velmor::Error(QStringLiteral("Paste"), 1, QStringLiteral("x"),
                                         std::make_shared<Velmor::CancellationError>())),
              Policy::always);
}

TEST(SingleInstanceTest, SecondStartFindsTheFirstAndTakesOverOnlyWhenItIsGone)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/run/pellorin.socket");
    auto first = std::make_unique<SingleInstance>(path);
    ASSERT_TRUE(first->claim());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile::permissions(path) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    int found = 0;
    QObject::connect(first.get(), &SingleInstance::anotherStartFound, [&] { ++found; });
    SingleInstance second(path);
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(PellorinTest::waitUntil([&] { return found == 1; }));

    first.reset();
    EXPECT_TRUE(second.claim());
}

TEST(SingleInstanceTest, SocketLeftByACrashedInstanceIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/pellorin.socket");
    {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance instance(path);
    EXPECT_TRUE(instance.claim());
    EXPECT_FALSE(SingleInstance(path).claim());
}

TEST(QuitSignalsTest, TerminationSignalsArriveInTheEventLoop)
{
    QuitSignals quitSignals;
    ASSERT_TRUE(quitSignals.install());
    QList<int> received;
    QObject::connect(&quitSignals, &QuitSignals::received, [&](int number) { received << number; });
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ASSERT_EQ(std::raise(number), 0);
    EXPECT_TRUE(PellorinTest::waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT, SIGHUP}));
}
