/*
 * Runs the whole update checker against a local HTTP server, with real signatures, settings in a
 * temporary folder and a fake application presence. A typical test serves a feed with its
 * signature, builds a checker through make(), starts it, lets a check run, inspects the dialog and
 * the log, then closes the dialog and waits for the cycle to end. The fixture counts window holds
 * before and after each test, so a cycle that keeps its hold fails even when its dialog was right.
 */
#include "LocalFeedServer.h"

#include "TestSupport/TestHelpers.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorSystem/AppWindows.h"

#include "Platform/Fake/AppPresence/FakeAppPresence.h"
#include "VelmorUpdates/UpdateDialog.h"
#include "VelmorUpdates/Updates.h"

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <sodium.h>

#include "QStringPrinter.h"

#include <gtest/gtest.h>

using namespace Velmor;
using VelmorTest::LocalFeedServer;

namespace {

// A fresh signing key for each instance. A second instance therefore gives signatures that are
// well formed but wrong for the fixture's key, which the "badly signed" case relies on.
struct KeyPair {
    QByteArray publicKey;
    QByteArray secretKey;

    KeyPair()
    {
        // Fatal gtest assertions cannot be used in a constructor, so a failure is thrown.
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium did not start");
        publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }

    // Returns the text form of a signature file: 64 bytes become 88 base64 characters, plus a
    // newline.
    QByteArray sign(const QByteArray& message) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.constData()), message.size(),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature.toBase64() + "\n";
    }
};

// For a current version of 1.0.0 this feed yields 1.2.0 and 1.1.0. They are listed oldest first,
// so showing them newest first proves sorting; 1.2-beta is skipped with a log line, and 0.9.0 is
// valid but too old.
const QByteArray newerFeed =
    "<?xml version=\"1.0\"?>\n<updates>\n"
    "<release version=\"1.1.0\" date=\"2026-11-01\" page=\"https://example.org/1.1.0\">"
    "<notes>Older news.</notes></release>\n"
    "<release version=\"1.2.0\" date=\"2026-12-01\" page=\"https://example.org/1.2.0\">"
    "<notes>Newest news.</notes></release>\n"
    "<release version=\"1.2-beta\" page=\"https://example.org/beta\"/>\n"
    "<release version=\"0.9.0\" page=\"https://example.org/0.9.0\"/>\n"
    "</updates>\n";

std::optional<QString> logTail()
{
    // Flushing first lets lines logged a moment ago show up in the tail.
    Log::flush();
    return Log::tail(60);
}

bool logContains(const QString& text)
{
    const std::optional<QString> tail = logTail();
    return tail && tail->contains(text);
}

// Member order matters: windows refers to presence and must come after it, and updates follows the
// server, keys and folder so that it is destroyed before them.
class UpdatesTest : public testing::Test {
protected:
    Platform::FakeAppPresence presence;
    AppWindows windows{presence};

    void SetUp() override { baselineHolds = windows.holdCount(); }

    void TearDown() override
    {
        // The checker goes first, so a hold it gives back on destruction counts as released.
        updates.reset();
        EXPECT_EQ(windows.holdCount(), baselineHolds) << "every hold is released";
    }

    // A checker against the local server's feed, signed by `keys` unless told otherwise.
    Updates& make(const QString& feedPath = "/feed.xml",
                  std::chrono::milliseconds deadline = std::chrono::seconds(20))
    {
        Updates::Environment environment;
        environment.buildFeedURL = server.url(feedPath);
        environment.buildPublicKey = keys.publicKey.toBase64();
        const QString path = folder.filePath("defaults.conf");
        // Each call opens a new QSettings on the same file, so values written by a test through
        // defaults() and by the checker meet there. The path is captured by value and does not
        // depend on this function's locals.
        environment.defaults = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
        // Pages are recorded here rather than opened in a browser.
        environment.openPage = [this](const QUrl& page) { opened.append(page); };
        environment.currentVersion = [] { return QStringLiteral("1.0.0"); };
        environment.windows = &windows;
        environment.cycleDeadline = deadline;
        // With no delay, a scheduled check is due as soon as the checker starts, unless a recent
        // check is on record.
        environment.firstCheckDelay = std::chrono::milliseconds(0);
        // This replaces an earlier checker, and the returned reference is valid only until updates
        // is reset or make() is called again.
        updates = std::make_unique<Updates>(environment);
        return *updates;
    }

    // The signature covers the exact bytes served, so a feed changed later must be signed again.
    void serveSigned(const QByteArray& feed)
    {
        server.serve("/feed.xml", {200, feed});
        server.serve("/feed.xml.sig", {200, keys.sign(feed)});
    }

    // The limit of 30 seconds is longer than the default cycle deadline of 20, so a stuck transfer
    // is ended by the checker's own deadline before this wait gives up. The result must be
    // checked, since running out of time is reported only through it.
    bool waitForCycleEnd() const
    {
        return PellorinTest::waitUntil([this] { return !updates->isCycleRunning(); }, 30000);
    }

    bool waitForDialog() const
    {
        return PellorinTest::waitUntil([this] { return updates->dialog() != nullptr; }, 30000);
    }

    // Meant for use as a temporary: QSettings writes its changes out when destroyed, so the file
    // is up to date by the next statement.
    QSettings defaults() const { return QSettings(folder.filePath("defaults.conf"), QSettings::IniFormat); }

    QTemporaryDir folder;
    LocalFeedServer server;
    KeyPair keys;
    std::unique_ptr<Updates> updates;
    QList<QUrl> opened;
    int baselineHolds = 0;
};

TEST_F(UpdatesTest, SignedNewerVersionShowsTheDialogAndDownloadOpensItsPage)
{
    serveSigned(newerFeed);
    Updates& checker = make();
    checker.start();
    ASSERT_TRUE(checker.isStarted());
    // A second start must leave the running checker as it is.
    checker.start();
    EXPECT_TRUE(checker.isStarted());

    checker.checkForUpdates();
    ASSERT_TRUE(waitForDialog());
    UpdateDialog* dialog = checker.dialog();
    QStringList versions;
    for (const auto& release : dialog->releases())
        versions.append(release.version);
    EXPECT_EQ(versions, QStringList({"1.2.0", "1.1.0"}));
    EXPECT_TRUE(dialog->isVisible());
    // The hold lasts as long as the cycle, and the cycle lasts until the dialog is closed, so
    // exactly one extra hold is expected while it is up.
    EXPECT_TRUE(checker.isHolding());
    EXPECT_EQ(windows.holdCount(), baselineHolds + 1);
    EXPECT_FALSE(checker.canCheckForUpdates());
    EXPECT_TRUE(logContains("Обновления: показываю версию 1.2.0"));
    EXPECT_TRUE(logContains("Обновления: пропускаю запись ленты с версией «1.2-beta»"));

    // Asking again while the dialog is up takes no second hold and starts no second fetch.
    checker.checkForUpdates();
    PellorinTest::waitUntil([this] { return !windows.isActivating(); }, 5000);
    EXPECT_EQ(windows.holdCount(), baselineHolds + 1);
    EXPECT_EQ(server.requestCount("/feed.xml"), 1);

    // The default button opens the page of the newest release only, though the dialog lists two,
    // and it also ends the cycle.
    dialog->defaultButton()->click();
    EXPECT_EQ(opened, QList<QUrl>({QUrl("https://example.org/1.2.0")}));
    ASSERT_TRUE(waitForCycleEnd());
    EXPECT_FALSE(checker.isHolding());
    EXPECT_EQ(windows.holdCount(), baselineHolds);
}

// The feed offers the very version that is running, which does not count as newer. A check the
// user asked for still answers with a dialog, whose list is empty;
// ScheduledCheckWithoutNewsEndsQuietly covers the silent counterpart.
TEST_F(UpdatesTest, NothingNewerSaysUpToDateOnlyWhenAsked)
{
    serveSigned("<updates><release version=\"1.0.0\" page=\"https://example.org/1.0.0\"/></updates>");
    Updates& checker = make();
    checker.start();
    checker.checkForUpdates();
    ASSERT_TRUE(waitForDialog());
    EXPECT_TRUE(checker.dialog()->releases().isEmpty());
    EXPECT_EQ(checker.dialog()->windowTitle(), "Software Update");
    // With no release to show, the same button just closes the dialog and opens no page.
    checker.dialog()->defaultButton()->click();
    ASSERT_TRUE(waitForCycleEnd());
    EXPECT_TRUE(opened.isEmpty());
}

// Every broken feed ends its cycle with the abort line, never with "up to date", and gives back its hold.
TEST_F(UpdatesTest, BrokenFeedsAbortTheCycle)
{
    // The padding alone is 1048576 bytes, and the tags add 19 more. The document is well formed,
    // so size is the only reason to refuse it.
    const QByteArray oversized = "<updates>" + QByteArray(1024 * 1024, ' ') + "</updates>";
    // The codes tell the stages apart: 1 is a failed transfer, 2 the deadline, 3 too much data, 4
    // a refused redirect, 5 a missing or wrong signature and 6 a correctly signed feed that does
    // not parse. The response fields are positional, so {200, newerFeed, {}, false, true} sets
    // cutShort and a further true would set noLength.
    const struct {
        const char* name;
        LocalFeedServer::Response feed;
        std::optional<LocalFeedServer::Response> signature; // absent: signed correctly
        int code;
    } cases[] = {
        {"unsigned", {200, newerFeed}, LocalFeedServer::Response{404, "no"}, 5},
        {"badly signed", {200, newerFeed}, LocalFeedServer::Response{200, KeyPair().sign(newerFeed)}, 5},
        {"garbage signature", {200, newerFeed}, LocalFeedServer::Response{200, QByteArray(5000, 'x')}, 5},
        {"signed garbage", {200, "<updates><release"}, std::nullopt, 6},
        {"truncated", {200, newerFeed, {}, false, true}, std::nullopt, 1},
        {"oversized", {200, oversized}, std::nullopt, 3},
        {"oversized without length", {200, oversized, {}, false, false, true}, std::nullopt, 3},
        {"server error", {500, "oops"}, std::nullopt, 1},
        {"slow", {200, newerFeed, {}, true}, std::nullopt, 2},
        {"redirect to plain http", {302, "", "http://updates.example.org/feed.xml"}, std::nullopt, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.serve("/feed.xml", c.feed);
        // Without a signature of its own, a case gets a valid one for its body. That is how
        // "signed garbage" gets past verification and fails in the parser with code 6 rather than
        // 5.
        server.serve("/feed.xml.sig",
                     c.signature.value_or(LocalFeedServer::Response{200, keys.sign(c.feed.body)}));
        // A short deadline keeps the "slow" case brief, as its server never finishes the body.
        Updates& checker = make("/feed.xml", std::chrono::milliseconds(2000));
        checker.start();
        ASSERT_TRUE(checker.isStarted());
        checker.checkForUpdates();
        ASSERT_TRUE(waitForDialog());
        // An empty list alone would also fit the up-to-date dialog, so the heading is what shows
        // that this is a failure.
        EXPECT_TRUE(checker.dialog()->releases().isEmpty());
        EXPECT_EQ(checker.dialog()->findChild<QObject*>("heading")->property("text").toString(),
                  "Update check failed");
        EXPECT_TRUE(
            logContains(QStringLiteral("Обновления: проверка остановлена (VelmorUpdates %1)").arg(c.code)));
        checker.dialog()->defaultButton()->click();
        ASSERT_TRUE(waitForCycleEnd());
        EXPECT_EQ(windows.holdCount(), baselineHolds);
        // Destroying the checker here keeps two from existing at once, because make() builds the
        // new one before the old one is released.
        updates.reset();
    }
}

// A feed or a signature sent in chunks, with no length to judge, is cut off by the bytes that arrived:
// the server gets to send little more than the limit, not the gigabyte it offers.
TEST_F(UpdatesTest, AnEndlessChunkedAnswerIsCutOffAtTheLimit)
{
    constexpr qint64 offered = 1024LL * 1024 * 1024;
    constexpr qint64 allowed = 32LL * 1024 * 1024; // the limit, Qt's buffer and the sockets' own
    for (const char* which : {"/feed.xml", "/feed.xml.sig"}) {
        SCOPED_TRACE(which);
        LocalFeedServer::Response endless{200};
        endless.chunked = offered;
        // The order matters: serveSigned() sets both paths, and the endless response then replaces
        // one of them. The other way round it would be overwritten.
        serveSigned(newerFeed);
        server.serve(which, endless);
        // The server's count runs on for each path over its whole life, so only the difference
        // belongs to this check.
        const qint64 sentBefore = server.bytesSent(which);
        // The deadline is longer than the 30 seconds waitForDialog() allows. The dialog can
        // therefore only appear in time if something other than the deadline ended the transfer.
        Updates& checker = make("/feed.xml", std::chrono::seconds(60));
        checker.start();
        checker.checkForUpdates();
        ASSERT_TRUE(waitForDialog());
        EXPECT_TRUE(checker.dialog()->releases().isEmpty());
        // The signature's own failure reads as a missing signature.
        const int code = QByteArray(which).endsWith(".sig") ? 5 : 3;
        EXPECT_TRUE(
            logContains(QStringLiteral("Обновления: проверка остановлена (VelmorUpdates %1)").arg(code)));
        // The bound is 512 chunks of 64 KiB out of the 16384 on offer. The count includes chunks
        // still queued in the server's socket, which pump() keeps to about four.
        EXPECT_LT(server.bytesSent(which) - sentBefore, allowed);
        checker.dialog()->defaultButton()->click();
        ASSERT_TRUE(waitForCycleEnd());
        updates.reset();
    }
}

TEST_F(UpdatesTest, ScheduledFindWaitsWhileBusyAndShowsWhenIdle)
{
    serveSigned(newerFeed);
    Updates& checker = make();
    bool busy = true;
    // The flag is captured by reference, so changing it below changes the checker's answer.
    checker.isBusy = [&busy] { return busy; };
    checker.setAutomaticallyChecks(true);
    checker.start();
    ASSERT_TRUE(checker.isScheduled());
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return checker.isWaiting(); }, 30000));
    // A find that is waiting is no longer a running cycle: it has no dialog and takes no hold, so
    // it does not get in the way of the busy application.
    EXPECT_FALSE(checker.isCycleRunning());
    EXPECT_EQ(checker.dialog(), nullptr);
    EXPECT_EQ(windows.holdCount(), baselineHolds);
    EXPECT_TRUE(logContains("Обновления: версия 1.2.0 ждёт, пока приложение занято"));
    // The check counts as made once the feed was judged, even though the user has seen nothing
    // yet.
    EXPECT_TRUE(defaults().value(Updates::lastCheckKey).toDateTime().isValid());
    EXPECT_TRUE(checker.isScheduled()) << "the next daily check is planned";

    busy = false;
    // Going idle takes the hold at once, while the dialog may follow later. The count is checked
    // again once it is up, to show that it did not take a second one.
    checker.appBecameIdle();
    EXPECT_FALSE(checker.isWaiting());
    EXPECT_EQ(windows.holdCount(), baselineHolds + 1);
    ASSERT_TRUE(waitForDialog());
    EXPECT_EQ(checker.dialog()->releases().first().version, "1.2.0");
    EXPECT_EQ(windows.holdCount(), baselineHolds + 1);
    checker.dialog()->reject();
    ASSERT_TRUE(waitForCycleEnd());
    EXPECT_EQ(windows.holdCount(), baselineHolds);

    // The waiting find is used up by being shown, so further idle calls neither bring it back nor
    // fetch the feed again.
    const int fetches = server.requestCount("/feed.xml");
    checker.appBecameIdle();
    checker.appBecameIdle();
    EXPECT_FALSE(checker.isCycleRunning());
    EXPECT_EQ(server.requestCount("/feed.xml"), fetches);
}

TEST_F(UpdatesTest, ScheduledCheckWithoutNewsEndsQuietly)
{
    serveSigned("<updates/>");
    Updates& checker = make();
    checker.setAutomaticallyChecks(true);
    checker.start();
    // The cycle is also "not running" before the scheduled check begins, so waiting for its end
    // alone could succeed too early. The signature request proves that the check got under way.
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return server.requestCount("/feed.xml.sig") == 1; }, 30000));
    ASSERT_TRUE(waitForCycleEnd());
    EXPECT_EQ(checker.dialog(), nullptr);
    EXPECT_FALSE(checker.isWaiting());
}

TEST_F(UpdatesTest, AutomaticChecksArePreferenceBacked)
{
    Updates& checker = make();
    // The temporary folder starts without a settings file, so this is the default: automatic
    // checks are off until someone turns them on.
    EXPECT_FALSE(checker.automaticallyChecks());
    checker.setAutomaticallyChecks(true);
    EXPECT_TRUE(checker.automaticallyChecks());
    EXPECT_EQ(defaults().value(Updates::automaticChecksKey).toBool(), true);
    EXPECT_FALSE(checker.isScheduled()) << "nothing is scheduled before start";
    checker.setAutomaticallyChecks(false);
    checker.start();
    EXPECT_FALSE(checker.isScheduled());

    // A check made within the day waits for the rest of it.
    defaults().setValue(Updates::lastCheckKey, QDateTime::currentDateTimeUtc());
    // Turning the setting on after start() schedules a check right away. The time stored above
    // moves it to later, although the first check delay is zero here.
    checker.setAutomaticallyChecks(true);
    EXPECT_TRUE(checker.isScheduled());
    EXPECT_EQ(server.requestCount("/feed.xml"), 0);
}

// Each case must end with the checker not started, nothing scheduled and no request sent, even
// though automatic checks are on and the user asks for a check.
TEST_F(UpdatesTest, UnconfiguredCheckerLogsOnceAndNeverChecks)
{
    const struct {
        const char* name;
        QString feed;
        QString key;
        std::optional<QString> override;
        const char* level; // a build meant to have no feed is no fault; a broken one is
    } cases[] = {
        {"no feed", "", keys.publicKey.toBase64(), std::nullopt, "[INFO]"},
        {"no feed, no key", "", "", std::nullopt, "[INFO]"},
        {"no key", server.url("/feed.xml"), "", std::nullopt, "[WARN]"},
        {"plain http", "http://example.org/feed.xml", keys.publicKey.toBase64(), std::nullopt, "[WARN]"},
        {"short key", server.url("/feed.xml"), keys.publicKey.left(16).toBase64(), std::nullopt, "[WARN]"},
        {"empty override", server.url("/feed.xml"), keys.publicKey.toBase64(), QString(""), "[WARN]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A good feed is on offer in every case, so a request count of zero means that the checker
        // did not ask.
        serveSigned(newerFeed);
        // The settings file is shared by all the cases, so an override must be removed explicitly
        // or it would carry over to the next one.
        if (c.override)
            defaults().setValue(UpdateConfiguration::feedOverrideKey, *c.override);
        else
            defaults().remove(UpdateConfiguration::feedOverrideKey);
        // Built by hand because make() fills in a working feed and key. The deadline and delay
        // keep their defaults, as no cycle is expected to run.
        Updates::Environment base;
        const QString path = folder.filePath("defaults.conf");
        base.buildFeedURL = c.feed;
        base.buildPublicKey = c.key;
        base.defaults = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
        base.currentVersion = [] { return QStringLiteral("1.0.0"); };
        base.windows = &windows;
        updates = std::make_unique<Updates>(base);
        updates->setAutomaticallyChecks(true);
        updates->start();
        EXPECT_FALSE(updates->isStarted());
        EXPECT_FALSE(updates->isScheduled());
        EXPECT_TRUE(logContains("проверка выключена"));
        {
            // Earlier cases log the same phrase, so only the last matching line tells the level
            // for this one.
            const QStringList lines = logTail()
                                          .value_or(QString())
                                          .split(u'\n', Qt::SkipEmptyParts)
                                          .filter(QStringLiteral("проверка выключена"));
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_TRUE(lines.last().contains(QLatin1String(c.level))) << lines.last().toStdString();
        }
        // Lets any activation still under way settle, so that the check after checkForUpdates()
        // sees only what that call caused.
        PellorinTest::waitUntil([this] { return !windows.isActivating(); }, 10000);
        updates->checkForUpdates();
        EXPECT_FALSE(windows.isActivating()) << "the application is not even activated";
        // The condition never holds, so this simply waits 100 ms and gives a stray request time to
        // reach the server before the count is read.
        PellorinTest::waitUntil([] { return false; }, 100);
        EXPECT_EQ(server.requestCount("/feed.xml"), 0);
        EXPECT_FALSE(updates->canCheckForUpdates());
        updates.reset();
    }
}

// The mirror is signed with the same key the build carries, since an override changes the address
// but not the key.
TEST_F(UpdatesTest, OverrideAddressReplacesTheBuildsFeed)
{
    const QByteArray feed = "<updates><release version=\"3.0\" page=\"https://example.org/3.0\"/></updates>";
    server.serve("/mirror.xml", {200, feed});
    server.serve("/mirror.xml.sig", {200, keys.sign(feed)});
    Updates& checker = make("/feed.xml");
    // The override is written after the checker is built but before start(), which shows that the
    // address is read from the settings at that point and not fixed at construction.
    defaults().setValue(UpdateConfiguration::feedOverrideKey, server.url("/mirror.xml"));
    EXPECT_EQ(checker.feedURLOverride(), server.url("/mirror.xml"));
    checker.start();
    checker.checkForUpdates();
    ASSERT_TRUE(waitForDialog());
    EXPECT_EQ(checker.dialog()->releases().first().version, "3.0");
    EXPECT_EQ(server.requestCount("/feed.xml"), 0);
    checker.dialog()->reject();
    ASSERT_TRUE(waitForCycleEnd());
}

// These are static texts, so no checker or fixture is needed. They are compared exactly, down to
// the ellipsis, which is a single character and not three dots.
TEST(UpdatesTextsTest, MenuAndSettingsTexts)
{
    EXPECT_EQ(Updates::menuTitle(), "Check for Updates…");
    EXPECT_EQ(Updates::settingsTitle(), "Check for updates automatically");
    EXPECT_EQ(Updates::settingsHint(),
              "Once a day. A new version is shown with its news; it installs only when you agree.");
}

} // namespace
