/*
 * Follows error reports from filing to arrival: they are filed through ErrorReporter or Log, sent
 * over HTTP to a server inside the test process, and read back as JSON. The usual order is to
 * configure an endpoint, switch reporting on, file, flush, and only then look at the server.
 * Reports filed before the first switch wait for it; switching off discards them. The reporter and
 * the log are process-wide, so the fixture resets the reporter around each test, and delivery
 * counts are compared before and after.
 */
#include "LocalReportServer.h"
#include "VelmorDiagnostics/ReportTransport.h"

#include "VelmorDiagnostics/ErrorReporter.h"
#include "VelmorDiagnostics/Log.h"

#include "Platform/Fake/SystemFacts/FakeSystemFacts.h"
#include "Platform/Fake/SystemLog/FakeSystemLog.h"
#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

#include <thread>

namespace Velmor {
namespace {

using namespace std::chrono_literals;
using Policy = ErrorReporter::Policy;
using Level = ErrorReporter::Level;
using VelmorTest::LocalReportServer;

// The log outlives a single call and other lines may look alike, so a random id marks the text as
// this one's.
QString unique(const QString& text)
{
    return text + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::Id128);
}

// Gives the messages in the order the server holds them, which is not necessarily the order of
// filing.
QStringList messages(const LocalReportServer& server)
{
    QStringList result;
    for (const auto& request : server.requests())
        result.append(request.json().value(QStringLiteral("message")).toString());
    return result;
}

// The reports leave in filing order, but over several connections at once: the server may read them in
// any order, so a test that sends more than one compares what arrived, sorted.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// "where|message" of each report that arrived, sorted.
QStringList placesAndMessages(const LocalReportServer& server)
{
    QStringList result;
    for (const auto& request : server.requests()) {
        const QJsonObject json = request.json();
        // The "where" tag carries the group the report was filed under, such as "Store.cpp:10".
        result.append(json[QStringLiteral("tags")][QStringLiteral("where")].toString() + QLatin1Char('|') +
                      json.value(QStringLiteral("message")).toString());
    }
    return sorted(result);
}

class ErrorReporterTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Log lines go to a fake system log, so the tests leave nothing in the real one.
        Platform::SystemLog::install(std::make_shared<Platform::FakeSystemLog>());
        facts->brand = QStringLiteral("Test CPU 9000");
        // 16 shifted by 30 is 17179869184 bytes, which a report has to state as 16 GB.
        facts->memory = 16ull << 30;
        // Clears consent, waiting reports and counts per kind, which would otherwise carry over
        // from the previous test.
        ErrorReporter::resetForTesting();
    }
    void TearDown() override
    {
        // Reset first, so that nothing more is filed or sent while the rest is taken down.
        ErrorReporter::resetForTesting();
        Platform::SystemLog::install(nullptr);
        // A request a test left unanswered ends when its server goes; let it end before the next test counts.
        PellorinTest::waitUntil([] { return ErrorReporter::delivery().inFlight == 0; });
    }

    // Shared with the reporter through configure. A test may rely on the brand and memory set in
    // SetUp.
    std::shared_ptr<Platform::FakeSystemFacts> facts = std::make_shared<Platform::FakeSystemFacts>();

    void switchOn(const LocalReportServer& server)
    {
        // The endpoint has to come before the switch: switching on without one leaves the reporter
        // off and drops what was waiting.
        ErrorReporter::configure(server.endpoint(), facts);
        ErrorReporter::setEnabled(true);
        // A failure here ends only this helper, not the test, but it is still recorded as fatal
        // for that test.
        ASSERT_TRUE(ErrorReporter::isEnabled());
    }

    // Everything handed to the client has been answered, so the server has seen all of it.
    void settle() { ASSERT_TRUE(ErrorReporter::flush(5s)); }

    void report(const QString& message, const QString& group, Policy policy = Policy::always)
    {
        ErrorReporter::report(message, Level::error, group, {}, policy);
    }
};

TEST_F(ErrorReporterTest, NumbersDoNotMakeNewKinds)
{
    // A separator between digits belongs to the number, so 1.5 and 2,25 each become one mark. A
    // dot at the end stays, and "v1.2.3" is read as 1.2, a dot and 3, giving "v#.#".
    const struct {
        const char* message;
        const char* kind;
    } cases[] = {
        {"Saving item 42 failed", "Saving item # failed"},
        {"Saving item 7 failed", "Saving item # failed"},
        {"took 1.5 s, then 2,25 s", "took # s, then # s"},
        {"ended after 3.", "ended after #."},
        {"v1.2.3", "v#.#"},
        {"no digits", "no digits"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorReporter::kindText(QString::fromUtf8(c.message)), QString::fromUtf8(c.kind))
            << c.message;
    // Only the message loses its numbers. The group keeps them, because the line number in it
    // tells one place in the code from another.
    EXPECT_EQ(ErrorReporter::kindKey(QStringLiteral("G:1"), QStringLiteral("item 9")),
              QStringLiteral("G:1|item #"));
    // The kind is cut to 120 characters, so a long message does not make a long key.
    EXPECT_EQ(ErrorReporter::kindText(QString(600, QLatin1Char('a'))).size(), 120);
    // A message full of numbers is one kind whatever the numbers are.
    EXPECT_EQ(ErrorReporter::kindText(QStringLiteral("1 22 333 4.4 5,55 666666")),
              QStringLiteral("# # # # # #"));
}

TEST_F(ErrorReporterTest, LimitsReportsPerKind)
{
    LocalReportServer server;
    switchOn(server);
    // The limit is three per kind, so the fourth of these is dropped.
    for (int i = 0; i < 4; ++i)
        report(QStringLiteral("Saving item 42 failed"), QStringLiteral("Store.cpp:10"));
    // Also dropped: 7 and 42 both become "#", so in the same group this is the kind that has
    // already used up its three.
    report(QStringLiteral("Saving item 7 failed"), QStringLiteral("Store.cpp:10"));
    // The same text from another line is a kind of its own, with a new count.
    report(QStringLiteral("Saving item 42 failed"), QStringLiteral("Store.cpp:99"));
    // always and oncePerLaunch share one count per kind.
    report(QStringLiteral("Saving item 1 failed"), QStringLiteral("Store.cpp:99"), Policy::oncePerLaunch);
    // The first passes and the second does not, since this policy allows one per launch.
    report(QStringLiteral("Loading failed"), QStringLiteral("Other.cpp:1"), Policy::oncePerLaunch);
    report(QStringLiteral("Loading failed"), QStringLiteral("Other.cpp:1"), Policy::oncePerLaunch);
    report(QStringLiteral("Never sent"), QStringLiteral("Other.cpp:2"), Policy::never);
    settle();
    EXPECT_EQ(placesAndMessages(server), (QStringList{QStringLiteral("Other.cpp:1|Loading failed"),
                                                      QStringLiteral("Store.cpp:10|Saving item 42 failed"),
                                                      QStringLiteral("Store.cpp:10|Saving item 42 failed"),
                                                      QStringLiteral("Store.cpp:10|Saving item 42 failed"),
                                                      QStringLiteral("Store.cpp:99|Saving item 42 failed")}));
}

TEST_F(ErrorReporterTest, ReportsWaitForConsentAndSwitchingOnReleasesTheFirstTwenty)
{
    LocalReportServer server;
    ErrorReporter::configure(server.endpoint(), facts);
    // Told apart by the letters A to Y and not by numbers: numbers would make all 25 one kind, and
    // the limit of three would hide the limit of twenty.
    for (int i = 0; i < 25; ++i)
        report(QStringLiteral("waiting report %1").arg(QChar(QLatin1Char('A' + i))),
               QStringLiteral("W.cpp:1"));
    // Released reports go under the limit of three, whatever their policy was.
    report(QStringLiteral("twice"), QStringLiteral("T.cpp:1"), Policy::oncePerLaunch);
    report(QStringLiteral("twice"), QStringLiteral("T.cpp:1"), Policy::oncePerLaunch);
    // The two "twice" reports were filed as the 26th and 27th, so they are past the twenty and
    // must not arrive in this half.
    ErrorReporter::setEnabled(true);
    settle();
    QStringList expected;
    // Letters A to T, already in sorted order, so the list can be compared directly.
    for (int i = 0; i < 20; ++i)
        expected.append(QStringLiteral("waiting report %1").arg(QChar(QLatin1Char('A' + i))));
    EXPECT_EQ(sorted(messages(server)), expected) << "the twenty oldest, and no other";

    // Starts over with an empty queue, so that the pair now falls within the twenty.
    ErrorReporter::resetForTesting();
    LocalReportServer second;
    ErrorReporter::configure(second.endpoint(), facts);
    report(QStringLiteral("twice"), QStringLiteral("T.cpp:1"), Policy::oncePerLaunch);
    report(QStringLiteral("twice"), QStringLiteral("T.cpp:1"), Policy::oncePerLaunch);
    ErrorReporter::setEnabled(true);
    settle();
    // Both arrive although their policy allows one per launch: the policy is not applied to
    // reports that waited.
    EXPECT_EQ(messages(second), (QStringList{QStringLiteral("twice"), QStringLiteral("twice")}));
}

TEST_F(ErrorReporterTest, SwitchingOffLosesWaitingAndLaterReports)
{
    LocalReportServer server;
    ErrorReporter::configure(server.endpoint(), facts);
    report(QStringLiteral("before the answer"), QStringLiteral("A.cpp:1"));
    // Off before any switch-on counts as an answer too. It discards what was waiting, and from
    // here on reports are dropped and no longer kept.
    ErrorReporter::setEnabled(false);
    report(QStringLiteral("while off"), QStringLiteral("A.cpp:2"));
    ErrorReporter::setEnabled(true);
    report(QStringLiteral("while on"), QStringLiteral("A.cpp:3"));
    settle();
    EXPECT_EQ(messages(server), QStringList{QStringLiteral("while on")});
}

TEST_F(ErrorReporterTest, SwitchingOnWithoutAnEndpointWarnsOnceAndStaysOff)
{
    const QString warning =
        QStringLiteral("Отчёты об ошибках: у приложения нет адреса Velmor Reports (DSN) — не отправляются");
    report(QStringLiteral("waiting"), QStringLiteral("A.cpp:1"));
    // Called twice to show that the warning is logged for the first call only.
    ErrorReporter::setEnabled(true);
    ErrorReporter::setEnabled(true);
    EXPECT_FALSE(ErrorReporter::isEnabled());
    // No endpoint was configured in this test, and the reset in SetUp removed that of any earlier
    // one.
    EXPECT_FALSE(ErrorReporter::isConfigured());
    const auto tail = Log::tail(1000);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->count(warning), 1);

    // The waiting report was discarded: a later switch-on with an endpoint sends nothing of it.
    LocalReportServer server;
    // Now there is an endpoint, so a report that had survived the failed switch-on would reach
    // this server.
    switchOn(server);
    settle();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ErrorReporterTest, AReportCarriesTheLogTailScopeAndContextsWithoutHomePaths)
{
    LocalReportServer server;
    switchOn(server);
    // The reporter calls this itself to fill a report. The values become the "app" context, and
    // activeEngine also appears as the "engine" tag.
    ErrorReporter::setAppState([] {
        return ErrorReporter::StringMap{
            {QStringLiteral("activeEngine"), QStringLiteral("fts")},
            {QStringLiteral("database"), QDir::homePath() + QStringLiteral("/.local/db")}};
    });
    // Each outer key becomes a context of its own beside the built-in ones.
    ErrorReporter::setExtraContexts([] {
        return QMap<QString, ErrorReporter::StringMap>{
            {QStringLiteral("store"), {{QStringLiteral("folder"), QStringLiteral("/home/alice/data")}}}};
    });
    // The real home folder and a made-up user's one are both used, since paths of any user must be
    // shortened to "~", not only those of the current one.
    const QString home = QDir::homePath();
    Log::info(QStringLiteral("opened ") + home + QStringLiteral("/Documents/secret.txt"));
    const QString message =
        unique(QStringLiteral("Saving ") + home + QStringLiteral("/x failed for /home/alice/y"));
    // Logging an error also files a report. The file and line given here form its group,
    // "PellorinStorage/ClipStore.cpp:42".
    Log::error(message, Policy::always, QStringLiteral("PellorinStorage/ClipStore.cpp"), 42);
    settle();

    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests().front();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, QByteArray("/api/reports"));
    EXPECT_EQ(request.contentType, QByteArray("application/json"));
    // Searches the raw body, so it covers message, contexts, breadcrumbs and attached log at once,
    // including fields that are not checked one by one below.
    EXPECT_FALSE(request.body.contains(home.toUtf8())) << request.body.toStdString();
    EXPECT_FALSE(request.body.contains("/home/alice"));

    const QJsonObject json = request.json();
    // The space before the closing quote is the one in front of the random id, which differs from
    // run to run.
    EXPECT_TRUE(
        json[QStringLiteral("message")].toString().startsWith(QStringLiteral("Saving ~/x failed for ~/y ")));
    EXPECT_EQ(json[QStringLiteral("level")].toString(), QStringLiteral("error"));
    // The test program does not run from an installed location, so the environment is
    // "development".
    EXPECT_EQ(json[QStringLiteral("environment")].toString(), QStringLiteral("development"));
    // The fingerprint has two parts: the group, then the message with its numbers replaced.
    EXPECT_EQ(json[QStringLiteral("fingerprint")].toArray().at(0).toString(),
              QStringLiteral("PellorinStorage/ClipStore.cpp:42"));
    EXPECT_TRUE(json[QStringLiteral("fingerprint")].toArray().at(1).toString().startsWith(
        QStringLiteral("Saving ~/x failed for ~/y ")));
    const QJsonObject tags = json[QStringLiteral("tags")].toObject();
    EXPECT_EQ(tags[QStringLiteral("where")].toString(), QStringLiteral("PellorinStorage/ClipStore.cpp:42"));
    EXPECT_EQ(tags[QStringLiteral("engine")].toString(), QStringLiteral("fts"));
    EXPECT_EQ(tags[QStringLiteral("chip")].toString(), QStringLiteral("Test CPU 9000"));
    EXPECT_EQ(tags[QStringLiteral("ram_gb")].toString(), QStringLiteral("16"));

    const QJsonObject contexts = json[QStringLiteral("contexts")].toObject();
    // QJsonObject gives its keys sorted, so the expected list is in alphabetical order. Comparing
    // the whole list also catches a field that was added.
    EXPECT_EQ(contexts[QStringLiteral("mac")].toObject().keys(),
              (QStringList{QStringLiteral("app_path"), QStringLiteral("app_version"), QStringLiteral("chip"),
                           QStringLiteral("cpu_cores"), QStringLiteral("free_disk_gb"),
                           QStringLiteral("macos"), QStringLiteral("model"), QStringLiteral("ram_gb")}));
    EXPECT_EQ(contexts[QStringLiteral("app")].toObject()[QStringLiteral("database")].toString(),
              QStringLiteral("~/.local/db"));
    EXPECT_EQ(contexts[QStringLiteral("store")].toObject()[QStringLiteral("folder")].toString(),
              QStringLiteral("~/data"));
    // Log::error passes no details, and an empty set leaves the context out.
    EXPECT_FALSE(contexts.contains(QStringLiteral("details")));

    const QJsonArray attachments = json[QStringLiteral("attachments")].toArray();
    ASSERT_EQ(attachments.size(), 1);
    const QJsonObject attachment = attachments.at(0).toObject();
    // The file is named after the application, in lower case.
    EXPECT_EQ(attachment[QStringLiteral("filename")].toString(),
              Log::appName().toLower() + QStringLiteral(".log"));
    EXPECT_EQ(attachment[QStringLiteral("content_type")].toString(), QStringLiteral("text/plain"));
    // The report's own ERROR line is the last line of the attachment: it was queued before the report.
    QStringList lines = attachment[QStringLiteral("data")].toString().split(QLatin1Char('\n'));
    // The two lines logged above, plus the empty piece that split leaves after the final line
    // break.
    ASSERT_GE(lines.size(), 3);
    // Takes that empty piece off, so that last() below is the last real line.
    EXPECT_EQ(lines.takeLast(), QString());
    // Compared through the same redaction the log applies, because the message was filed with the
    // full home path in it.
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("[ERROR] ") + Log::redactingUserPaths(message)));
    EXPECT_TRUE(lines.at(lines.size() - 2).endsWith(QStringLiteral("[INFO] opened ~/Documents/secret.txt")));
    EXPECT_LE(lines.size(), ErrorReporter::tailLines);

    // The log lines became breadcrumbs, with the same redaction.
    const QJsonArray crumbs = json[QStringLiteral("breadcrumbs")].toArray();
    // Needed for the index size() - 2 below, which picks the line logged just before the error.
    ASSERT_GE(crumbs.size(), 2);
    const QJsonObject opened = crumbs.at(crumbs.size() - 2).toObject();
    EXPECT_EQ(opened[QStringLiteral("level")].toString(), QStringLiteral("info"));
    EXPECT_EQ(opened[QStringLiteral("category")].toString(), QStringLiteral("log"));
    EXPECT_EQ(opened[QStringLiteral("message")].toString(), QStringLiteral("opened ~/Documents/secret.txt"));
    EXPECT_EQ(crumbs.last().toObject()[QStringLiteral("level")].toString(), QStringLiteral("error"));
}

TEST_F(ErrorReporterTest, LongMessagesAreCutAndDetailsTravelAsAContext)
{
    LocalReportServer server;
    switchOn(server);
    // 600 characters, with the digits starting at 550. The message is cut at 500, so none of them
    // is left and only the ellipsis follows.
    const QString message = QString(550, QLatin1Char('x')) + QString(50, QLatin1Char('7'));
    ErrorReporter::report(message, Level::warning, QStringLiteral("G:1"),
                          {{QStringLiteral("id"), QStringLiteral("9")}}, Policy::always);
    settle();
    ASSERT_EQ(server.requests().size(), 1u);
    const QJsonObject json = server.requests().front().json();
    EXPECT_EQ(json[QStringLiteral("message")].toString(), QString(500, QLatin1Char('x')) + QChar(0x2026));
    EXPECT_EQ(json[QStringLiteral("level")].toString(), QStringLiteral("warning"));
    // The second part of the fingerprint is cut on its own, at 120 characters, and not at the 500
    // of the message.
    EXPECT_EQ(json[QStringLiteral("fingerprint")].toArray().at(1).toString().size(), 120);
    EXPECT_EQ(json[QStringLiteral("contexts")][QStringLiteral("details")][QStringLiteral("id")].toString(),
              QStringLiteral("9"));
    // No app state was set in this test, and the reset removed the callback of any earlier one, so
    // the context is missing altogether.
    EXPECT_FALSE(json[QStringLiteral("contexts")].toObject().contains(QStringLiteral("app")));
}

TEST_F(ErrorReporterTest, BreadcrumbsAreKeptOnlyWhileReportingIsOn)
{
    LocalReportServer server;
    ErrorReporter::configure(server.endpoint(), facts);
    const QString before = unique(QStringLiteral("before consent"));
    // Logged after configure but before consent, so it must not become a breadcrumb later.
    Log::info(before);
    ErrorReporter::setEnabled(true);
    const QString during = unique(QStringLiteral("while on"));
    Log::warn(during);
    // With the line above this makes 201 lines while reporting is on. The newest 150 are kept,
    // which are fillers 50 to 199.
    for (int i = 0; i < 200; ++i)
        Log::info(QStringLiteral("filler %1").arg(i));
    // Filed directly and not through Log, so it adds no line of its own and filler 199 stays the
    // last breadcrumb.
    report(QStringLiteral("with crumbs"), QStringLiteral("B:1"));
    settle();
    ASSERT_EQ(server.requests().size(), 1u);
    const QJsonArray crumbs = server.requests().front().json()[QStringLiteral("breadcrumbs")].toArray();
    EXPECT_EQ(crumbs.size(), 150);
    const QByteArray crumbText = QJsonDocument(crumbs).toJson();
    EXPECT_FALSE(crumbText.contains(before.toUtf8()));
    EXPECT_FALSE(crumbText.contains(during.toUtf8())); // pushed out by the 150 newer ones
    EXPECT_EQ(crumbs.first().toObject()[QStringLiteral("message")].toString(), QStringLiteral("filler 50"));
    EXPECT_EQ(crumbs.last().toObject()[QStringLiteral("message")].toString(), QStringLiteral("filler 199"));
}

TEST_F(ErrorReporterTest, AReportFiledOnAnotherThreadIsSentFromTheGuiThread)
{
    LocalReportServer server;
    switchOn(server);
    std::thread worker([] {
        ErrorReporter::report(QStringLiteral("from a worker"), Level::error, QStringLiteral("W:1"), {},
                              Policy::always);
    });
    // Joined before the wait, so sending must not need the thread that filed the report to be
    // still running.
    worker.join();
    EXPECT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(messages(server), QStringList{QStringLiteral("from a worker")});
}

TEST_F(ErrorReporterTest, FlushEndsByItsTimeoutWhenTheEndpointNeverAnswers)
{
    // With status 0 the server takes the request but never answers.
    LocalReportServer silent(0);
    switchOn(silent);
    report(QStringLiteral("into the void"), QStringLiteral("V:1"));
    // Flush reports false when its time runs out with a request still open.
    EXPECT_FALSE(ErrorReporter::flush(200ms));
    EXPECT_EQ(silent.requests().size(), 1u);
    // Giving up the wait does not cancel the request. It ends when the server goes at the end of
    // this test, and TearDown waits for that.
    EXPECT_EQ(ErrorReporter::delivery().inFlight, 1);
}

TEST_F(ErrorReporterTest, AFailedDeliveryIsCountedAndLogged)
{
    LocalReportServer failing(500);
    switchOn(failing);
    // The counts are compared with this state, because earlier tests may have added to them.
    const auto before = ErrorReporter::delivery();
    report(QStringLiteral("refused"), QStringLiteral("F:1"));
    // A refusal is an answer as well, so the flush succeeds even though the delivery failed.
    settle();
    const auto after = ErrorReporter::delivery();
    EXPECT_EQ(after.failed, before.failed + 1);
    EXPECT_EQ(after.delivered, before.delivered);
    EXPECT_EQ(after.lastFailure, QStringLiteral("HTTP 500"));
    // Only the last few lines are read, so the warning has to be a recent one.
    const auto tail = Log::tail(5);
    ASSERT_TRUE(tail);
    EXPECT_TRUE(tail->contains(QStringLiteral("[WARN] Отчёт об ошибке не доставлен: HTTP 500")));
}

TEST_F(ErrorReporterTest, AnEndlessAnswerIsCutOffAndItsStatusStillCounts)
{
    // The status alone decides whether a report counts as delivered; the unfinished body changes
    // nothing in either case.
    const struct {
        int status;
        bool delivered;
    } cases[] = {{200, true}, {503, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        LocalReportServer endless(c.status);
        // Offers 512 MB, far more than the transport should take in before it ends the request.
        endless.answerEndlessly(512LL * 1024 * 1024);
        // Used without the reporter, so its counts start at zero and can be compared with plain
        // numbers.
        ReportTransport transport;
        ASSERT_TRUE(transport.post(QUrl(endless.endpoint()), "{}"));
        ASSERT_TRUE(transport.waitForIdle(std::chrono::seconds(60)));
        const ReportTransport::Counts counts = transport.counts();
        EXPECT_EQ(counts.delivered, c.delivered ? 1 : 0);
        EXPECT_EQ(counts.failed, c.delivered ? 0 : 1);
        // The request ends once the status is known; what the network thread reads before the end reaches it
        // is the sockets' buffers and a little more, even two cores under a load of 12 (nothing past 32 MB).
        EXPECT_LT(endless.answerBytesSent(), 64LL * 1024 * 1024) << "the answer was read on, not cut off";
    }
}

TEST_F(ErrorReporterTest, AMalformedEndpointSendsNothingAndSaysSo)
{
    // A text that is no address, a wrong scheme, a web address without a host, and a scheme that
    // has none.
    for (const char* endpoint : {"not an address", "ftp://127.0.0.1/x", "http://", "mailto:a@b"}) {
        SCOPED_TRACE(endpoint);
        ErrorReporter::resetForTesting();
        ErrorReporter::configure(QString::fromUtf8(endpoint), facts);
        // Configured means only that some text was given; whether it can be used shows later.
        EXPECT_TRUE(ErrorReporter::isConfigured());
        const auto before = ErrorReporter::delivery();
        ErrorReporter::setEnabled(true);
        report(QStringLiteral("nowhere to go"), QStringLiteral("M:1"));
        // Nothing was sent, so there is nothing to wait for and the flush succeeds.
        EXPECT_TRUE(ErrorReporter::flush(1s));
        const auto after = ErrorReporter::delivery();
        // The sum stays the same, so the report was neither delivered nor failed nor left open: it
        // never became a request.
        EXPECT_EQ(after.delivered + after.failed + after.inFlight,
                  before.delivered + before.failed + before.inFlight);
    }
    const auto tail = Log::tail(1000);
    ASSERT_TRUE(tail);
    // Four bad addresses give one warning between them, and resetting the reporter in between does
    // not bring it back.
    EXPECT_EQ(
        tail->count(QStringLiteral("Отчёты об ошибках: адрес отчётов не http(s)-адрес — не отправляются")),
        1);
}

TEST_F(ErrorReporterTest, RacingSwitchesEndConsistently)
{
    LocalReportServer server;
    ErrorReporter::configure(server.endpoint(), facts);
    for (int round = 0; round < 50; ++round) {
        // Nothing orders the two threads, so either call may come last, and repeating the race
        // gives both orders a chance.
        std::thread on([] { ErrorReporter::setEnabled(true); });
        std::thread off([] { ErrorReporter::setEnabled(false); });
        on.join();
        off.join();
        // Whatever the order, a report goes out exactly when the reporter ends up on.
        const bool enabled = ErrorReporter::isEnabled();
        // The server keeps the requests of all rounds, so each round looks only at what it adds.
        const std::size_t before = server.requests().size();
        report(QStringLiteral("racing"), QStringLiteral("R:%1").arg(round)); // a kind of its own each round
        settle();
        EXPECT_EQ(server.requests().size(), before + (enabled ? 1 : 0)) << round;
        // Every round starts from off, whichever thread came last in the one before.
        ErrorReporter::setEnabled(false);
    }
}

TEST_F(ErrorReporterTest, TheEnvironmentFollowsWhereTheProgramRuns)
{
    // Being under /usr is not enough: the build folder in /usr/src counts as development. /usrx
    // must not pass for /usr just because it begins with the same letters, and an unknown path is
    // taken as development.
    const struct {
        const char* path;
        const char* environment;
    } cases[] = {
        {"/usr/bin/pellorin", "production"},
        {"/usr/local/bin/pellorin", "production"},
        {"/opt/pellorin/bin/pellorin", "production"},
        {"/usr/src/pellorin/build/App/pellorin", "development"},
        {"/home/bob/src/pellorin/out/pellorin", "development"},
        {"/usrx/bin/pellorin", "development"},
        {"", "development"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorReporter::environment(QString::fromUtf8(c.path)), QString::fromUtf8(c.environment))
            << c.path;
}

TEST_F(ErrorReporterTest, TheEndpointComesFromTheEnvironmentWhenSet)
{
    // The blanks around the address are there to show that they are trimmed.
    qputenv("PELLORIN_REPORT_ENDPOINT", " http://127.0.0.1:9/r ");
    EXPECT_EQ(ErrorReporter::configuredEndpoint(), QStringLiteral("http://127.0.0.1:9/r"));
    // Set but empty gives no endpoint at all.
    qputenv("PELLORIN_REPORT_ENDPOINT", "");
    EXPECT_EQ(ErrorReporter::configuredEndpoint(), QString());
    // The environment belongs to the whole process, so the variable is removed again before other
    // tests run.
    qunsetenv("PELLORIN_REPORT_ENDPOINT");
}

} // namespace
} // namespace Velmor
