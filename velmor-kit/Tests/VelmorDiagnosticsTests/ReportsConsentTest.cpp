/*
 * Checks how user consent switches the process-wide error reporter on and off, and what the
 * command that sends a test report prints and returns. A setting object signals a change,
 * ReportsConsent reads the value through a getter, and the effect shows in
 * ErrorReporter::isEnabled(). The command tests point the reporter at a local HTTP server and
 * compare the printed text with the requests that arrived. Reporter, consent and system log are
 * static state shared by the tests, so the fixture resets them around each one.
 */
#include "LocalReportServer.h"

#include "VelmorDiagnostics/ErrorReporter.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorDiagnostics/ReportsConsent.h"
#include "VelmorDiagnostics/ReportsTestCommands.h"

#include "Platform/Fake/SystemFacts/FakeSystemFacts.h"
#include "Platform/Fake/SystemLog/FakeSystemLog.h"
#include "TestSupport/TestHelpers.h"

#include <QBuffer>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <thread>

namespace Velmor {
namespace {

class ConsentSetting : public QObject {
    Q_OBJECT
public:
    bool value = false;
    void set(bool on)
    {
        // Stored before the signal, so a getter called straight from a slot already sees the new
        // value.
        value = on;
        // Emitted even when the value stays the same; the test of a second follow() relies on that
        // when it sets true over true.
        emit changed();
    }
signals:
    void changed();
};

class ReportsConsentTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The fake log goes in before the resets, so whatever is logged from here on lands in it.
        Platform::SystemLog::install(systemLog);
        ErrorReporter::resetForTesting();
        ReportsConsent::resetForTesting();
    }
    std::shared_ptr<Platform::FakeSystemFacts> facts = std::make_shared<Platform::FakeSystemFacts>();

    void TearDown() override
    {
        ErrorReporter::resetForTesting();
        ReportsConsent::resetForTesting();
        Platform::SystemLog::install(nullptr);
        // Deliveries still under way get time to end, so they don't run into the next test. The
        // result is dropped: a timeout here fails nothing.
        PellorinTest::waitUntil([] { return ErrorReporter::delivery().inFlight == 0; });
    }

    std::shared_ptr<Platform::FakeSystemLog> systemLog = std::make_shared<Platform::FakeSystemLog>();
};

// The wording is spelled out in full, so a changed text must be changed here too. The onboarding
// and alert texts both have to begin with the same explanation; the app name is taken from Log and
// may vary.
TEST_F(ReportsConsentTest, Texts)
{
    const QString explanation = QStringLiteral("If something breaks, the developer gets a technical report: "
                                               "computer model, versions, app state, event log. "
                                               "Your texts, recordings and files are never sent.");
    EXPECT_EQ(ReportsConsent::settingsTitle(), QStringLiteral("Send error reports"));
    EXPECT_EQ(ReportsConsent::onboardingTitle(), QStringLiteral("Help improve ") + Log::appName());
    EXPECT_EQ(ReportsConsent::explanation(), explanation);
    EXPECT_EQ(ReportsConsent::onboardingExplanation(QStringLiteral("Privacy")),
              explanation + QStringLiteral(" You can turn this off in Settings → Privacy."));
    EXPECT_EQ(ReportsConsent::alertMessage(),
              QStringLiteral("Help improve ") + Log::appName() + QLatin1Char('?'));
    EXPECT_EQ(ReportsConsent::alertInformation(),
              explanation + QStringLiteral(" You can change this in Settings."));
    EXPECT_EQ(ReportsConsent::sendReportsButton(), QStringLiteral("Send Reports"));
    EXPECT_EQ(ReportsConsent::notNowButton(), QStringLiteral("Not Now"));
}

TEST_F(ReportsConsentTest, TheReporterFollowsEveryChangeAndEndsInTheLatest)
{
    VelmorTest::LocalReportServer server;
    ErrorReporter::configure(server.endpoint(), facts);
    ConsentSetting setting;
    setting.value = true;
    ASSERT_TRUE(ReportsConsent::follow(&setting, &ConsentSetting::changed, [&] { return setting.value; }));
    EXPECT_TRUE(ReportsConsent::isFollowing());
    EXPECT_TRUE(ErrorReporter::isEnabled()); // applied at once

    setting.set(false);
    // The switch may come later than the signal, so the test waits for it instead of checking
    // right after set().
    EXPECT_TRUE(PellorinTest::waitUntil([] { return !ErrorReporter::isEnabled(); }));

    // Several changes before the switch runs: each switch reads the value current then.
    setting.set(true);
    setting.set(false);
    setting.set(true);
    // The condition is never true, so the full wait passes and pending switches can run. The
    // reporter was off before, so finding it on afterwards shows that a switch did happen.
    PellorinTest::waitUntil([] { return false; }, 50);
    EXPECT_TRUE(ErrorReporter::isEnabled());

    // A change signalled on another thread is applied on the GUI thread.
    std::thread([&] { setting.set(false); }).join();
    // This thread is blocked in join() while the other one writes the plain bool, so a getter run
    // here afterwards cannot read it halfway through the write.
    EXPECT_TRUE(PellorinTest::waitUntil([] { return !ErrorReporter::isEnabled(); }));
}

// The two settings hold opposite values: the first is false, the second true. If the second were
// followed as well, the reporter would end up enabled.
TEST_F(ReportsConsentTest, ASecondFollowIsIgnoredWithAWarning)
{
    ConsentSetting first;
    ConsentSetting second;
    second.value = true;
    ErrorReporter::configure(QStringLiteral("http://127.0.0.1:9/r"), facts);
    ASSERT_TRUE(ReportsConsent::follow(&first, &ConsentSetting::changed, [&] { return first.value; }));
    EXPECT_FALSE(ReportsConsent::follow(&second, &ConsentSetting::changed, [&] { return second.value; }));
    second.set(true);
    PellorinTest::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(ErrorReporter::isEnabled());
    const auto entries = systemLog->entries();
    ASSERT_FALSE(entries.empty());
    // The refusal has to be the newest log entry, and its level is Error.
    EXPECT_EQ(entries.back().message, QStringLiteral("ReportsConsent.follow вызван второй раз — игнорирую"));
    EXPECT_EQ(entries.back().level, Platform::LogLevel::Error);
}

// An empty result means the command was not asked for, while a value is its exit code. The
// argument must match exactly: one extra letter at the end is enough to be ignored.
TEST_F(ReportsConsentTest, TheTestCommandRunsOnlyWhenAsked)
{
    EXPECT_FALSE(ReportsTestCommands::run({QStringLiteral("pellorin")}));
    EXPECT_FALSE(
        ReportsTestCommands::run({QStringLiteral("pellorin"), QStringLiteral("--send-test-reports")}));
}

// configure() is not called here, so after the reset in SetUp there is no address to send to. The
// command still counts as asked for: it returns a code, but not zero.
TEST_F(ReportsConsentTest, TheTestCommandWithoutAnEndpointSaysSoAndSendsNothing)
{
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    const auto code =
        ReportsTestCommands::run({QStringLiteral("pellorin"), QStringLiteral("--send-test-report")}, &output);
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0);
    EXPECT_EQ(QString::fromUtf8(output.data()),
              QStringLiteral("⚠️ у приложения нет адреса Velmor Reports "
                             "(DSN) — отчёты не отправляются, "
                             "проверять нечего\n"));
    EXPECT_FALSE(ErrorReporter::isEnabled());
    // The test message must not even reach the log when there is nowhere to send it.
    for (const auto& entry : systemLog->entries())
        EXPECT_NE(entry.message, QStringLiteral("Тестовый отчёт из командной строки"));
}

// No follow() call comes first, so the report goes out without a consent setting attached.
TEST_F(ReportsConsentTest, TheTestCommandSendsOneReportAndSaysItArrived)
{
    VelmorTest::LocalReportServer server;
    ErrorReporter::configure(server.endpoint(), facts);
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    const auto code =
        ReportsTestCommands::run({QStringLiteral("pellorin"), QStringLiteral("--send-test-report")}, &output);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(
        QString::fromUtf8(output.data()),
        QStringLiteral("✅ отправлено — смотри Issues проекта в Velmor Reports (окружение development)\n"));
    // Checked without waiting: run() has to return only once the outcome of the delivery is known.
    ASSERT_EQ(server.requests().size(), 1u);
    const QJsonObject json = server.requests().front().json();
    EXPECT_EQ(json[QStringLiteral("message")].toString(),
              QStringLiteral("Тестовый отчёт из командной строки"));
    // Only the file name and the colon are compared, so the line number after them may move
    // freely.
    EXPECT_TRUE(json[QStringLiteral("tags")][QStringLiteral("where")].toString().startsWith(
        QStringLiteral("VelmorDiagnostics/ReportsTestCommands.cpp:")));
    const QString log =
        json[QStringLiteral("attachments")].toArray().at(0)[QStringLiteral("data")].toString();
    // The attached log ends with the report's own message, so the message has to be logged before
    // the attachment is put together.
    EXPECT_TRUE(log.endsWith(QStringLiteral("[ERROR] Тестовый отчёт из командной строки\n")));
}

// The server answers with status 503, and that number has to show up in the printed text. A single
// request is expected, so a refusal is not followed by another try before run() returns.
TEST_F(ReportsConsentTest, TheTestCommandReportsARefusedReportAsAFailure)
{
    VelmorTest::LocalReportServer server(503);
    ErrorReporter::configure(server.endpoint(), facts);
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    const auto code =
        ReportsTestCommands::run({QStringLiteral("pellorin"), QStringLiteral("--send-test-report")}, &output);
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0);
    EXPECT_EQ(
        QString::fromUtf8(output.data()),
        QStringLiteral("❌ не отправлено — сервер не принял отчёт (HTTP 503) (окружение development)\n"));
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace
} // namespace Velmor

#include "ReportsConsentTest.moc"
