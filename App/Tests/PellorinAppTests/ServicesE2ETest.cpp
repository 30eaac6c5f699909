/*
 * Drives a real pellorin process from outside and checks what can be observed there: exit codes,
 * log lines, stored rows, payload files and X11 windows. Each test writes its settings before it
 * starts the program, acts on it through later starts, the instance socket, the clipboard or files
 * laid out beforehand, and ends it with SIGTERM. Since the program works in a process of its own,
 * most results are polled with a time limit and not read once. Checks that something did not
 * happen come after a wait for some later event, because an absence cannot be waited for.
 */
#include "PellorinProcess.h"

#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"
#include "TestSupport/X11Peers.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestImages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocalSocket>
#include <QSettings>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>

using namespace PellorinTest;

namespace {

// Starts a second pellorin with the URL, as the desktop's URL handler would; answers its exit code and
// what it wrote on its standard error.
std::pair<int, QByteArray> openURLSaying(PellorinProcess& app, const QString& url)
{
    // The second process gets the environment of the running one, so that both look in the same
    // places and the URL can find the instance under test.
    QProcess second;
    second.setProcessEnvironment(app.environment());
    second.start(PellorinProcess::binaryPath(), {url});
    if (!second.waitForFinished(15000)) {
        second.kill();
        // A start that hangs for 15 seconds answers -1, which matches neither the 0 nor the 2 that
        // the tests expect, so a timeout is never taken for a delivery or a refusal.
        return {-1, {}};
    }
    return {second.exitCode(), second.readAllStandardError()};
}

int openURL(PellorinProcess& app, const QString& url)
{
    return openURLSaying(app, url).first;
}

// Call this before the start that should see the values: the settings object writes the file when
// it is destroyed, at the end of the function. Keys from an earlier call that are not named again
// stay in the file. The onboarding key is set after the loop and so wins over an entry in the map.
void writeSettings(PellorinProcess& app, const QMap<QString, QVariant>& values)
{
    QDir().mkpath(QFileInfo(app.settingsPath()).absolutePath());
    QSettings settings(app.settingsPath(), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
    // No welcome tour in the way.
    settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
}

QByteArray pngBytes(int width, int height)
{
    return PellorinTest::plainImage(width, height, Qt::magenta);
}

// The history panel's window while it is mapped; empty otherwise.
QString panelWindow()
{
    // The title is anchored at both ends, so a window that merely has these words in a longer
    // title does not count as the panel.
    return X11Peers::visibleWindowNamed(QStringLiteral("^Pellorin History$"));
}

bool panelShown()
{
    return waitUntil([] { return !panelWindow().isEmpty(); }, 10000);
}

// An empty answer also means that the panel was never mapped, so this proves a hide only after
// panelShown() has succeeded.
bool panelHidden()
{
    return waitUntil([] { return panelWindow().isEmpty(); }, 10000);
}

qint64 payloadFileCount(const QString& dataDirectory)
{
    qint64 count = 0;
    // Payload files are counted one folder below Blobs; a file lying directly in Blobs is not
    // counted, and a missing directory gives 0.
    for (const QFileInfo& folder :
         QDir(dataDirectory + QStringLiteral("/Blobs")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        count += QDir(folder.filePath()).entryList(QDir::Files).size();
    return count;
}

} // namespace

// Accepted URLs must exit with 0 and show up in the running instance's log. Refused ones must fail
// in the start that received them and leave the running instance as it was, which the counts over
// the whole log check at the end.
TEST(ServicesE2ETest, URLCommandsReachTheRunningInstanceAndHostileMessagesAreRefused)
{
    // Declared before the program, the tray host is destroyed after it and so is there for the
    // program's whole run.
    TrayHost tray;
    PellorinProcess app;
    writeSettings(app, {});
    ASSERT_TRUE(app.start()) << app.log().toStdString() << app.standardError().constData();

    EXPECT_EQ(openURL(app, QStringLiteral("pellorin://toggle")), 0);
    EXPECT_TRUE(app.waitForLog(QStringLiteral("URL command: toggle")));
    // The same URL again has to be delivered again. Waiting for the line alone would be satisfied
    // by the first toggle, so the lines are counted.
    EXPECT_EQ(openURL(app, QStringLiteral("pellorin://toggle")), 0);
    EXPECT_TRUE(
        waitUntil([&] { return app.log().count(QStringLiteral("URL command: toggle")) == 2; }, 10000));

    // What is no command is refused by the start that got it, in one line, with a failure and a log line;
    // upper case is another command, which does not exist, and a line break does not make two commands.
    for (const char* refused :
         {"pellorin://OPEN", "pellorin://exec?cmd=touch%20/tmp/x", "pellorin://../../etc/passwd",
          "pellorin://settings/with/a/path?and=query", "pellorin://hide\npellorin://settings"}) {
        SCOPED_TRACE(refused);
        // The count is taken before the start, so each round asks for exactly one new line
        // whatever earlier rounds left in the log. The last URL holds a line break and must still
        // add one refusal, not two.
        const qsizetype before = app.log().count(QStringLiteral("A start was refused"));
        const auto [code, said] = openURLSaying(app, QString::fromUtf8(refused));
        EXPECT_EQ(code, 2);
        EXPECT_EQ(said.count('\n'), 1) << said.constData();
        EXPECT_TRUE(said.contains("refused the URL")) << said.constData();
        EXPECT_TRUE(waitUntil(
            [&] { return app.log().count(QStringLiteral("A start was refused")) == before + 1; }, 10000));
    }

    // 10 KiB straight onto the socket: refused, and the program goes on.
    {
        QLocalSocket socket;
        socket.connectToServer(app.root() + QStringLiteral("/runtime/pellorin.socket"));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(QByteArray(10 * 1024, 'p'));
        // No event loop runs here, so the write has to be pushed out explicitly before the socket
        // is closed.
        socket.waitForBytesWritten(5000);
        socket.disconnectFromServer();
    }
    EXPECT_TRUE(app.waitForLog(QStringLiteral("on the instance socket was refused")));
    EXPECT_EQ(app.process().state(), QProcess::Running);

    // The command is still open although the URL also carries a user, a port, a path, a query and
    // a fragment. It is the one start that accounts for the single "URL command: open" line
    // counted below.
    EXPECT_EQ(openURL(app, QStringLiteral("pellorin://user@open:80/x?y#z")), 0);
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(openURL(app, QStringLiteral("pellorin://hide")), 0);
    EXPECT_TRUE(panelHidden());
    // The log is read once the panel has been hidden, the effect of the last URL sent, so the
    // checks for missing lines cover the commands before it too.
    const QString log = app.log();
    EXPECT_FALSE(log.contains(QStringLiteral("URL command: OPEN")));
    EXPECT_FALSE(log.contains(QStringLiteral("URL command: settings"))) << "no line made a second command";
    EXPECT_EQ(log.count(QStringLiteral("URL command: open")), 1);
    EXPECT_EQ(log.count(PellorinProcess::startLine()), 1);
    ASSERT_TRUE(app.stop(SIGTERM));
    EXPECT_EQ(app.process().exitCode(), 0);
}

// Covers one URL, two URLs in one start, and no URL at all, each handed to an instance that is
// already running.
TEST(ServicesE2ETest, ASecondStartHandsOverBeforeItTouchesTheDisplay)
{
    PellorinProcess app;
    writeSettings(app, {});
    ASSERT_TRUE(app.start()) << app.log().toStdString() << app.standardError().constData();
    // The later starts are given a display nobody serves: any attempt of theirs to reach it would fail
    // them, so an answer of 0 shows the message went over before the GUI was built.
    const auto startWithoutDisplay = [&](const QStringList& arguments) {
        QProcess second;
        QProcessEnvironment environment = app.environment();
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4093"));
        // Without this a session that also offers Wayland would leave the later start a display it
        // could reach, and an exit code of 0 would prove nothing.
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        second.setProcessEnvironment(environment);
        second.start(PellorinProcess::binaryPath(), arguments);
        if (!second.waitForFinished(15000))
            second.kill();
        return std::make_pair(second.exitCode(), second.readAllStandardOutput());
    };
    EXPECT_EQ(startWithoutDisplay({QStringLiteral("pellorin://toggle")}).first, 0);
    EXPECT_TRUE(panelShown());
    // Both arguments must arrive, and in their order: open leaves the panel shown and hide then
    // takes it away. Handled the other way round, the panel would stay up and panelHidden() would
    // run out of time.
    EXPECT_EQ(
        startWithoutDisplay({QStringLiteral("pellorin://open/x?y"), QStringLiteral("pellorin://hide")}).first,
        0);
    EXPECT_TRUE(app.waitForLog(QStringLiteral("URL command: hide")));
    EXPECT_TRUE(panelHidden());
    // A start without arguments tells the user on standard output that the program is running, and
    // the running instance answers it as a settings command, which opens the settings window.
    const auto [code, said] = startWithoutDisplay({});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(said.contains("already running")) << said.constData();
    EXPECT_TRUE(app.waitForLog(QStringLiteral("URL command: settings")));
    EXPECT_TRUE(
        waitUntil([] { return !X11Peers::visibleWindowNamed(QStringLiteral("Settings")).isEmpty(); }, 10000));
    EXPECT_EQ(app.process().state(), QProcess::Running);
    EXPECT_EQ(app.log().count(PellorinProcess::startLine()), 1) << "no later start became an instance";
    ASSERT_TRUE(app.stop(SIGTERM));
    EXPECT_EQ(app.process().exitCode(), 0);
}

// With no instance to hand the URL to, the start becomes the instance itself and must keep the URL
// until it is up: the start line has to come before the command in the log.
TEST(ServicesE2ETest, StartedWithAURLAndNoInstanceItStartsAndThenRoutesIt)
{
    PellorinProcess app;
    writeSettings(app, {});
    ASSERT_TRUE(app.start({QStringLiteral("pellorin://toggle")})) << app.log().toStdString();
    EXPECT_TRUE(app.waitForLog(QStringLiteral("URL command: toggle")));
    EXPECT_TRUE(panelShown());
    const QString log = app.log();
    EXPECT_LT(log.indexOf(PellorinProcess::startLine()), log.indexOf(QStringLiteral("URL command: toggle")));
    ASSERT_TRUE(app.stop(SIGTERM));
}

// The history is written straight into the store before the program runs, because the items need
// dates in the past. With a retention of 90 days, the two items of 100 days ago are past it and
// the one of 3 days ago is not; of the two old ones, only the pinned one may stay.
TEST(ServicesE2ETest, ItemsPastTheRetentionAreDeletedAtStartWithTheirFilesButPinnedOnesStay)
{
    PellorinProcess app;
    writeSettings(app, {{QStringLiteral("retentionDays"), 90}});
    QString oldID, pinnedID, recentID;
    {
        // The store lives in a block of its own, so that it is closed before the program opens the
        // same data directory.
        auto store = Pellorin::ClipStore::open(app.dataDirectory(), QStringLiteral("test"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto text = [&](const QByteArray& body, const QDateTime& at) {
            return store
                ->ingest(Pellorin::CapturedClip({{Pellorin::PasteboardTypes::plainText, body, 0}}, at), false)
                ->itemID();
        };
        // The two old texts have 200,000 bytes each so that they are kept as payload files, while
        // the six bytes of "recent" get none. That is why two files are expected before the start
        // and one after it.
        const QUuid old = text(QByteArray(200'000, 'o'), now.addDays(-100));
        const QUuid pinned = text(QByteArray(200'000, 'p'), now.addDays(-100));
        const QUuid recent = text("recent", now.addDays(-3));
        store->add(pinned, store->createPinboard(QStringLiteral("Keep"), std::nullopt, now).id, now);
        oldID = old.toString(QUuid::WithoutBraces);
        pinnedID = pinned.toString(QUuid::WithoutBraces);
        recentID = recent.toString(QUuid::WithoutBraces);
    }
    ASSERT_EQ(payloadFileCount(app.dataDirectory()), 2);

    ASSERT_TRUE(app.start()) << app.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return app.storedTexts().size() == 2; }, 20000));
    // Rows and files are waited for separately, since the row of a deleted item may be gone before
    // its file is.
    EXPECT_TRUE(waitUntil([&] { return payloadFileCount(app.dataDirectory()) == 1; }, 20000));
    const QStringList texts = app.storedTexts();
    // The texts are expected oldest first, the pinned one before the recent one. value() gives an
    // empty string for a missing index, so a short list fails the check and does not end the test
    // program.
    EXPECT_EQ(texts.value(1), QStringLiteral("recent"));
    EXPECT_TRUE(texts.value(0).startsWith(QStringLiteral("ppp")));
    EXPECT_FALSE(app.log().contains(QStringLiteral("Maintenance failed")));
    ASSERT_TRUE(app.stop(SIGTERM));
}

// Three runs share one data directory: the first must create the tag, the second must remove it
// once the setting is off, and the third must keep a file of the same name with other content.
TEST(ServicesE2ETest, TheBackupTagFollowsTheSettingAndAForeignOneIsLeftAlone)
{
    PellorinProcess app;
    const QString tag = app.dataDirectory() + QStringLiteral("/CACHEDIR.TAG");

    writeSettings(app, {{QStringLiteral("excludeHistoryFromBackups"), true}});
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    // The tag is created, then written: it is read until its first line is there.
    const auto firstLine = [&] {
        QFile file(tag);
        // A file that does not exist yet reads as an empty line, so the wait below simply goes on.
        return file.open(QIODevice::ReadOnly) ? file.readLine() : QByteArray();
    };
    // The closing line break shows that the first line is complete; a look between creation and
    // writing would otherwise compare half a signature.
    EXPECT_TRUE(waitUntil([&] { return firstLine().endsWith('\n'); }, 10000));
    EXPECT_TRUE(firstLine().startsWith("Signature: 8a477f597d28d172789f06886806bc55"))
        << firstLine().constData();
    ASSERT_TRUE(app.stop(SIGTERM));

    writeSettings(app, {{QStringLiteral("excludeHistoryFromBackups"), false}});
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(tag); }, 10000));
    ASSERT_TRUE(app.stop(SIGTERM));

    {
        // The setting is still off from the second run, the state in which the program removed its
        // own tag. The block closes the file, so its content is on disk before the program starts.
        QFile foreign(tag);
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        foreign.write("not a cache tag\n");
    }
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    ASSERT_TRUE(app.stop(SIGTERM));
    QFile foreign(tag);
    ASSERT_TRUE(foreign.open(QIODevice::ReadOnly));
    EXPECT_EQ(foreign.readAll(), QByteArray("not a cache tag\n"));
}

// Two equal images differ only in their folder, and one of the folders is listed in the settings.
// The copied data is a file URL, not the image, so a preview requires the program to read the file
// itself.
TEST(ServicesE2ETest, AnImageCopiedFromAGrantedFolderGetsAPreviewAndOneOutsideNone)
{
    PellorinProcess app;
    const QString granted = app.root() + QStringLiteral("/home/Pictures");
    const QString outside = app.root() + QStringLiteral("/home/Elsewhere");
    QDir().mkpath(granted);
    QDir().mkpath(outside);
    for (const QString& path :
         {granted + QStringLiteral("/inside.png"), outside + QStringLiteral("/outside.png")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(64, 48));
    }
    writeSettings(app, {{QStringLiteral("accessFolderBookmarks"), QStringList{granted}}});
    ASSERT_TRUE(app.start()) << app.log().toStdString();

    // Answers the kind and the thumbnail hash joined by a bar, or an empty string while no row
    // matches. For "inside" the pattern becomes '%inside%', which does not match "outside", so
    // each name finds its own item. An item without a thumbnail reads "file|", with nothing after
    // the bar.
    const auto kindOf = [&](const QString& name) {
        const auto rows = app.query(
            QStringLiteral("SELECT kind, thumbnailHash FROM clip_item WHERE previewText LIKE '%%1%'")
                .arg(name));
        return rows.isEmpty() ? QString() : rows[0].value(0) + u'|' + rows[0].value(1);
    };
    ASSERT_TRUE(
        copyWithXclip(QUrl::fromLocalFile(outside + QStringLiteral("/outside.png")).toEncoded() + "\n",
                      QStringLiteral("text/uri-list")));
    // The first copy must be stored before the second one replaces it on the clipboard.
    ASSERT_TRUE(waitUntil([&] { return !kindOf(QStringLiteral("outside")).isEmpty(); }, 15000))
        << app.log().toStdString();
    ASSERT_TRUE(copyWithXclip(QUrl::fromLocalFile(granted + QStringLiteral("/inside.png")).toEncoded() + "\n",
                              QStringLiteral("text/uri-list")));
    EXPECT_TRUE(waitUntil(
        [&] { return kindOf(QStringLiteral("inside")).startsWith(QStringLiteral("image|")); }, 15000))
        << kindOf(QStringLiteral("inside")).toStdString() << app.log().toStdString();
    // Checked last on purpose: the outside file was copied first, so it has had longer than the
    // inside one to gain a preview, and still has none.
    EXPECT_EQ(kindOf(QStringLiteral("outside")), QStringLiteral("file|"));
    ASSERT_TRUE(app.stop(SIGTERM));
}

// The second settings URL must reuse the window that the first one opened, which is checked by
// comparing window counts before and after.
TEST(ServicesE2ETest, NewTextAndSettingsURLsOpenTheirWindowsOnce)
{
    PellorinProcess app;
    writeSettings(app, {});
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    // The settings window is titled by its current pane, so windows are told apart by count.
    const auto ourWindows = [] {
        // The search goes by window class, so it finds the program's windows whatever their titles
        // are.
        QStringList windows = X11Peers::visibleWindows(QStringLiteral("pellorin"), QStringLiteral("--class"));
        // The hint that no tray shows the program comes and fades on its own at start: not a window
        // that a URL opened. Under load it may fade between the search and this look, and a window that
        // is gone by then is not one either.
        windows.removeIf([](const QString& window) {
            const ProcessResult name =
                runProcess(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window});
            return name.exitCode != 0 ||
                   QString::fromUtf8(name.standardOutput).startsWith(QStringLiteral("Pellorin is running"));
        });
        return windows;
    };
    const auto named = [](const QString& window) {
        return QString::fromUtf8(
                   runProcess(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window})
                       .standardOutput)
            .trimmed();
    };
    const qsizetype before = ourWindows().size();
    EXPECT_EQ(openURL(app, QStringLiteral("pellorin://new-text")), 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList windows = ourWindows();
            return std::any_of(windows.cbegin(), windows.cend(), [&](const QString& window) {
                return named(window) == QStringLiteral("New Text");
            });
        },
        10000))
        << app.log().toStdString();
    // The new baseline is taken once the editor is up, so that the settings window accounts for
    // exactly one more.
    const qsizetype withEditor = ourWindows().size();
    EXPECT_EQ(openURL(app, QStringLiteral("pellorin://settings")), 0);
    EXPECT_TRUE(waitUntil([&] { return ourWindows().size() == withEditor + 1; }, 10000))
        << app.log().toStdString();
    EXPECT_EQ(openURL(app, QStringLiteral("pellorin://settings")), 0);
    // The second log line shows that the repeated URL has arrived; without it the count below
    // could be taken before the program had seen the URL.
    EXPECT_TRUE(
        waitUntil([&] { return app.log().count(QStringLiteral("URL command: settings")) == 2; }, 10000));
    // A wrong second window would need a moment to be mapped, and there is no event to wait for
    // when none comes, so the test pauses before it counts.
    QThread::msleep(500);
    const QStringList after = ourWindows();
    // The titles are collected for the failure message, so that a wrong count shows which window
    // was unexpected.
    QStringList names;
    for (const QString& window : after)
        names.append(named(window));
    EXPECT_EQ(after.size(), withEditor + 1) << names.join(u',').toStdString();
    EXPECT_GE(withEditor, before + 1);
    ASSERT_TRUE(app.stop(SIGTERM));
}
