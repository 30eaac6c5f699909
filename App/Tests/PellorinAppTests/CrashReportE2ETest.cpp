/*
 * Runs the real program and checks that a crash or hang of one run is reported by the next, a
 * single time and only with consent. Each test writes the settings, points the program at a local
 * HTTP receiver through an environment variable, leaves a record behind and then starts the
 * program and follows its log. The record comes from a real crash in two tests and is written
 * directly in the hang test. The receiver lives in the test's own thread, so it takes reports only
 * while an event loop runs, as during waitUntil.
 */
#include "PellorinProcess.h"

#include "TestSupport/TestHelpers.h"
#include "VelmorDiagnostics/HangRecord.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>

using namespace PellorinTest;

namespace {

// The reporting endpoint: takes each POSTed report on 127.0.0.1 and answers 200.
class ReportReceiver {
public:
    ReportReceiver()
    {
        // Port 0 lets the system pick a free port, so runs side by side do not collide; endpoint()
        // reads the chosen one back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // One buffer per connection, because a request may arrive in several pieces. The
                // handler shares ownership of it, so it lives as long as the handler does.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    // An empty line ends the headers. Until it has arrived the length of the body
                    // is unknown, so the handler waits for more data.
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    qsizetype length = 0;
                    // Header names ignore case, hence the lowering. The name with its colon is 15
                    // characters long, and trimming removes the space and the carriage return left
                    // by the split: "Content-Length: 42\r" gives 42. Without the header the length
                    // stays 0 and the body counts as empty.
                    for (const QByteArray& line : buffer->left(end).split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    // The 4 is the length of the separator. With headers ending at 100 and a body
                    // of 50 bytes, the request is complete at 154 bytes.
                    if (buffer->size() < end + 4 + length)
                        return;
                    // A body that is not a JSON object is stored as an empty one, so it still
                    // counts as a report and fails the checks on its contents.
                    reports.append(QJsonDocument::fromJson(buffer->mid(end + 4, length)).object());
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // Closes only after the pending answer has been written.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString endpoint() const
    {
        return QStringLiteral("http://127.0.0.1:%1/report").arg(m_server.serverPort());
    }
    QList<QJsonObject> reports;

private:
    // Declared after the reports, so it is destroyed first: its sockets belong to it, and their
    // handlers append to that list.
    QTcpServer m_server;
};

// Joins the function names of all frames into one text, so a test can look for part of a name
// without knowing its frame. Missing keys read as empty values, so a report without a stack gives
// an empty string.
QString functionsOf(const QJsonObject& report)
{
    QStringList functions;
    for (const QJsonValue& exception : report.value(QStringLiteral("exceptions")).toArray())
        for (const QJsonValue& frame : exception.toObject()
                                           .value(QStringLiteral("stacktrace"))
                                           .toObject()
                                           .value(QStringLiteral("frames"))
                                           .toArray())
            functions.append(frame.toObject().value(QStringLiteral("function")).toString());
    return functions.join(QLatin1Char(' '));
}

} // namespace

TEST(CrashReportE2ETest, ACrashIsReportedAtTheNextStartOnlyWithConsent)
{
    for (const bool consent : {true, false}) {
        SCOPED_TRACE(consent ? "with consent" : "without consent");
        PellorinProcess app;
        ReportReceiver receiver;
        QDir().mkpath(QFileInfo(app.settingsPath()).path());
        {
            // The block ends the life of the settings object, which writes the file before the
            // program starts and reads it.
            QSettings settings(app.settingsPath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
            settings.setValue(QStringLiteral("errorReportsAsked"), true);
            settings.setValue(QStringLiteral("sendErrorReports"), consent);
        }
        QProcessEnvironment environment = app.environment();
        environment.insert(QStringLiteral("PELLORIN_REPORT_ENDPOINT"), receiver.endpoint());
        const QString record = QFileInfo(app.logPath()).path() + QStringLiteral("/crash.record");

        QProcess crashing;
        crashing.setProcessEnvironment(environment);
        crashing.start(PellorinProcess::binaryPath(), {QStringLiteral("--crash-for-test")});
        ASSERT_TRUE(crashing.waitForFinished(30000));
        EXPECT_EQ(crashing.exitStatus(), QProcess::CrashExit);
        // For a process ended by a signal, QProcess gives the signal's number here. The program
        // must still die of SIGSEGV after writing its record, not exit normally.
        EXPECT_EQ(crashing.exitCode(), SIGSEGV);
        ASSERT_TRUE(QFileInfo(record).size() > 0) << "no crash record";
        // The record may hold details of the user's session, so neither the group nor others may
        // read it.
        EXPECT_EQ(QFileInfo(record).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

        QProcess next;
        next.setProcessEnvironment(environment);
        next.start(PellorinProcess::binaryPath(), {});
        // Awaited with and without consent: the record is filed either way, and consent decides
        // only whether it is sent.
        ASSERT_TRUE(app.waitForLog(QStringLiteral("a report is filed"), 20000)) << app.log().toStdString();
        ASSERT_TRUE(app.waitForLog(PellorinProcess::startLine(), 20000));
        if (consent) {
            ASSERT_TRUE(waitUntil([&] { return !receiver.reports.isEmpty(); }, 20000)) << "no report arrived";
            const QJsonObject report = receiver.reports.first();
            EXPECT_TRUE(
                report.value(QStringLiteral("message")).toString().contains(QStringLiteral("SIGSEGV")))
                << QJsonDocument(report).toJson().left(2000).toStdString();
            EXPECT_TRUE(functionsOf(report).contains(QStringLiteral("ReportsTestCommands")))
                << functionsOf(report).toStdString();
        } else {
            // Sent, it would have arrived by the time the program has started and settled.
            waitUntil([] { return false; }, 2000);
        }
        // An exact count, so a report sent twice fails as well as one sent without consent.
        EXPECT_EQ(receiver.reports.size(), consent ? 1 : 0);
        // Handed over or discarded: either way not reported again.
        EXPECT_FALSE(QFileInfo::exists(record) && QFileInfo(record).size() > 0);
        ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
        // Waits for the process to end, so that it does not run on into the next pass.
        next.waitForFinished(15000);
    }
}

// A crash while the store opens, long before the launch has finished, is recorded too and reported at
// the next start.
TEST(CrashReportE2ETest, ACrashWhileTheStoreOpensIsReportedAtTheNextStart)
{
    PellorinProcess app;
    ReportReceiver receiver;
    QDir().mkpath(QFileInfo(app.settingsPath()).path());
    {
        QSettings settings(app.settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
        settings.setValue(QStringLiteral("errorReportsAsked"), true);
        settings.setValue(QStringLiteral("sendErrorReports"), true);
    }
    QProcessEnvironment environment = app.environment();
    environment.insert(QStringLiteral("PELLORIN_REPORT_ENDPOINT"), receiver.endpoint());
    const QString folder = QFileInfo(app.logPath()).path();

    // A copy, so that the preloaded library affects the crashing run alone and the next start
    // opens its store normally.
    QProcessEnvironment crashingEnvironment = environment;
    crashingEnvironment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PELLORIN_CRASH_ON_DATABASE_OPEN));
    QProcess crashing;
    crashing.setProcessEnvironment(crashingEnvironment);
    crashing.start(PellorinProcess::binaryPath(), {});
    ASSERT_TRUE(crashing.waitForFinished(30000));
    EXPECT_EQ(crashing.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(crashing.exitCode(), SIGSEGV);
    ASSERT_GT(QFileInfo(folder + QStringLiteral("/crash.record")).size(), 0) << "no crash record";

    QProcess next;
    next.setProcessEnvironment(environment);
    next.start(PellorinProcess::binaryPath(), {});
    ASSERT_TRUE(app.waitForLog(QStringLiteral("a report is filed"), 20000)) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !receiver.reports.isEmpty(); }, 20000)) << "no report arrived";
    const QJsonObject report = receiver.reports.first();
    EXPECT_TRUE(report.value(QStringLiteral("message")).toString().contains(QStringLiteral("SIGSEGV")));
    // A frame of AppModel shows that the stack reaches from the crash in the library back into the
    // program's own start.
    EXPECT_TRUE(functionsOf(report).contains(QStringLiteral("AppModel")))
        << functionsOf(report).toStdString();
    // Filed once: neither the set-aside record nor this run's is left to report again.
    ASSERT_TRUE(app.waitForLog(PellorinProcess::startLine(), 20000));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/crash.earlier.record")));
    // The size is 0 for a missing file as well as an empty one, so either state passes.
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/crash.record")).size(), 0);
    // The condition is never true, so this is a plain wait of one second that keeps the event loop
    // running. A second report would arrive in that time and break the count below.
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(receiver.reports.size(), 1);
    ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
    next.waitForFinished(15000);
}

TEST(CrashReportE2ETest, AHangEndedByAKillIsReportedAtTheNextStartOnlyWithConsent)
{
    for (const bool consent : {true, false}) {
        SCOPED_TRACE(consent ? "with consent" : "without consent");
        PellorinProcess app;
        ReportReceiver receiver;
        QDir().mkpath(QFileInfo(app.settingsPath()).path());
        {
            QSettings settings(app.settingsPath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
            settings.setValue(QStringLiteral("errorReportsAsked"), true);
            settings.setValue(QStringLiteral("sendErrorReports"), consent);
        }
        // What the watchdog of a run killed while it hung leaves behind.
        const QString folder = QFileInfo(app.logPath()).path();
        QDir().mkpath(folder);
        // Written through the program's own HangRecord code, so the format is the one the next
        // start reads. It has to be in place before that start.
        Velmor::HangRecord::Record hang;
        hang.build = "earlier-build";
        hang.time = QDateTime::currentSecsSinceEpoch() - 60;
        hang.waitedMs = 5200;
        // A single frame with a known function name, which the report must contain further down:
        // that shows the recorded stack gets through to the receiver.
        hang.stack.frames = {{QStringLiteral("/usr/lib/x86_64-linux-gnu/libc.so.6"), std::nullopt,
                              QStringLiteral("nanosleep")}};
        ASSERT_TRUE(Velmor::HangRecord::write(folder, hang));
        const QString record = Velmor::HangRecord::recordPath(folder);

        QProcessEnvironment environment = app.environment();
        environment.insert(QStringLiteral("PELLORIN_REPORT_ENDPOINT"), receiver.endpoint());
        QProcess next;
        next.setProcessEnvironment(environment);
        next.start(PellorinProcess::binaryPath(), {});
        ASSERT_TRUE(app.waitForLog(QStringLiteral("ended while it did not respond"), 20000))
            << app.log().toStdString();
        ASSERT_TRUE(app.waitForLog(PellorinProcess::startLine(), 20000));
        if (consent) {
            ASSERT_TRUE(waitUntil([&] { return !receiver.reports.isEmpty(); }, 20000)) << "no report arrived";
            const QJsonObject report = receiver.reports.first();
            EXPECT_TRUE(report.value(QStringLiteral("message"))
                            .toString()
                            .startsWith(QStringLiteral("Application hang")))
                << QJsonDocument(report).toJson().left(2000).toStdString();
            EXPECT_TRUE(functionsOf(report).contains(QStringLiteral("nanosleep")));
        } else {
            // Gives a report sent without consent two seconds to arrive, since an immediate count
            // of 0 would prove little.
            waitUntil([] { return false; }, 2000);
        }
        EXPECT_EQ(receiver.reports.size(), consent ? 1 : 0);
        EXPECT_FALSE(QFileInfo::exists(record)) << "handed over or discarded, never reported again";
        ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
        next.waitForFinished(15000);
    }
}
