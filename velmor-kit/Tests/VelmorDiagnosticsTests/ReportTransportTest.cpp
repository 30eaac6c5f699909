#include "LocalReportServer.h"
#include "VelmorDiagnostics/ReportTransport.h"

#include "TestSupport/TestHelpers.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace Velmor;
using namespace std::chrono_literals;

// Not a test of its own: the process the next test starts. It delivers one report and sends another to
// a server that takes it and never answers, which keeps the network layer's own thread at work, and
// returns while that one is on its way, the server's end of the connection closing; the program then ends
// as any other does.
TEST(ReportTransportChild, DISABLED_DeliversAndEnds)
{
    VelmorTest::LocalReportServer server;
    ASSERT_TRUE(ReportTransport::shared().post(QUrl(server.endpoint()), "{}"));
    ASSERT_TRUE(ReportTransport::shared().waitForIdle(5s));
    ASSERT_TRUE(server.waitForRequests(1));
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(ReportTransport::shared().post(
        QUrl(QStringLiteral("http://127.0.0.1:%1/report").arg(silent.serverPort())), "{}"));
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return silent.hasPendingConnections(); }));
}

// The transport is kept for the whole process, but the network layer's thread must not outlive the
// application object: still running its event loop past it, it read what the application had taken down.
TEST(ReportTransportTest, AProgramThatDeliveredAReportEndsCleanly)
{
    for (int run = 0; run < 10; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ReportTransportChild.DISABLED_DeliversAndEnds"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForFinished(30000)) << run;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << run;
        EXPECT_EQ(child.exitCode(), 0) << run;
    }
}
