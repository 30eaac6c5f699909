#include "PellorinProcess.h"
#include "WriteAheadLog.h"

#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"

#include "Platform/X11/GlobalShortcuts/X11GlobalShortcuts.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/X11Peers.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QSettings>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace PellorinTest;

namespace {

QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// What anyone but the owner may do with the file.
QFile::Permissions permissionsOf(const QString& path)
{
    return QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

QString activeWindowTitle()
{
    return QString::fromUtf8(runProcess(QStringLiteral("xdotool"),
                                        {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
                                 .standardOutput)
        .trimmed();
}

bool windowNamed(const QString& name)
{
    return !X11Peers::searchWindows({QStringLiteral("--name"), name}).isEmpty();
}

// Copies with xclip until `read` holds, copying again only when the program gave its read of the copy up:
// its deadlines are meant for owners that stall, and on a loaded machine a large copy's transfer can
// outlast them. Or when it left the copy unread because windows were switching as it was made (an alert
// just shown), so that which application was in front is not known.
bool copyUntilRead(PellorinProcess& app, const QByteArray& data, bool confirm,
                   const std::function<bool()>& read)
{
    const auto givenUp = [&app] {
        const QByteArray errors = app.standardError();
        return errors.count("Clipboard read abandoned") +
               errors.count("A clipboard change was not read: the application in front when it was made is "
                            "not known");
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        const qsizetype before = givenUp();
        if (!copyWithXclip(data, QStringLiteral("UTF8_STRING"), confirm))
            return false;
        waitUntil([&] { return read() || givenUp() > before; }, 20000);
        if (read() || givenUp() == before)
            return read();
    }
    return false;
}

// Whether `part` appears in `whole` in the same order (not necessarily next to each other).
bool isOrderedSubset(const QStringList& part, const QStringList& whole)
{
    qsizetype at = 0;
    for (const QString& text : part) {
        at = whole.indexOf(text, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

class PellorinE2ETest : public testing::Test {
protected:
    TrayHost tray;
    PellorinProcess app;
};

} // namespace

TEST_F(PellorinE2ETest, CopiesAreStoredInOrderAndARepeatIsOneItemUsedAgain)
{
    ASSERT_TRUE(app.start()) << app.log().toStdString() << app.standardError().constData();
    // One copy at a time, each waited for as a person's pace would allow: this test is about order and
    // duplicates; how many rapid copies are caught is the capture-rate test's business.
    int stored = 0;
    for (const char* text : {"alpha", "beta", "gamma"}) {
        ASSERT_TRUE(copyWithXclip(text));
        ++stored;
        ASSERT_TRUE(waitUntil([&] { return app.storedTexts().size() == stored; })) << text;
    }
    ASSERT_TRUE(copyWithXclip("alpha"));

    const QStringList expected{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")};
    ASSERT_TRUE(waitUntil([&] {
        const auto rows =
            app.query(QStringLiteral("SELECT useCount FROM clip_item WHERE previewText = 'alpha'"));
        return app.storedTexts() == expected && rows.value(0).value(0) == QStringLiteral("2");
    })) << app.storedTexts().join(QLatin1Char(',')).toStdString();
    // The repeat made "alpha" the most recently used.
    const auto newest =
        app.query(QStringLiteral("SELECT previewText FROM clip_item ORDER BY lastUsedAt DESC LIMIT 1"));
    EXPECT_EQ(newest.value(0).value(0), QStringLiteral("alpha"));

    // The password managers are excluded from the first start on.
    EXPECT_EQ(
        app.query(QStringLiteral("SELECT count(*) FROM app_rule WHERE action = 'ignore'")).value(0).value(0),
        QStringLiteral("12"));
    QSettings settings(app.settingsPath(), QSettings::IniFormat);
    EXPECT_TRUE(settings.value(QStringLiteral("didSeedAppRules")).toBool());
    EXPECT_FALSE(settings.value(QStringLiteral("deviceID")).toString().isEmpty());
    EXPECT_FALSE(settings.contains(QStringLiteral("maxItems"))); // defaults are never written

    // Only the owner may look into the history.
    EXPECT_EQ(permissionsOf(app.dataDirectory()), QFile::Permissions());
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString path = app.databasePath() + suffix;
        if (QFile::exists(path)) {
            EXPECT_EQ(permissionsOf(path), QFile::Permissions()) << path.toStdString();
        }
    }
    EXPECT_FALSE(app.log().contains(QStringLiteral("No system tray")));

    ASSERT_TRUE(app.stop(SIGTERM));
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_TRUE(app.log().contains(QStringLiteral("Pellorin quits")));
    // Nothing the user copied ever reaches the log.
    for (const QString& text : expected)
        EXPECT_FALSE(app.log().contains(text)) << text.toStdString();
}

TEST_F(PellorinE2ETest, NothingIsStoredWhileAPasswordManagerIsInFront)
{
    QDir().mkpath(app.applicationsDirectory());
    {
        QFile desktop(app.applicationsDirectory() + QStringLiteral("/org.keepassxc.KeePassXC.desktop"));
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        desktop.write("[Desktop Entry]\nType=Application\nName=KeePassXC\nExec=keepassxc\n"
                      "StartupWMClass=keepassxc\n");
    }
    // A finished welcome tour: a tour coming forward could take the front from the vault (it asks to be
    // activated again as it settles), and a copy made then would rightly count as the program's own.
    QDir().mkpath(QFileInfo(app.settingsPath()).path());
    {
        QSettings settings(app.settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
    }
    ASSERT_TRUE(app.start()) << app.log().toStdString();

    QWidget vault;
    vault.setWindowTitle(QStringLiteral("vault"));
    vault.resize(300, 200);
    vault.show();
    ASSERT_TRUE(waitUntil([&] { return vault.isVisible() && vault.windowHandle()->isExposed(); }));
    const QString window = QString::number(vault.winId());
    ASSERT_EQ(
        runProcess(QStringLiteral("xdotool"),
                   {QStringLiteral("set_window"), QStringLiteral("--classname"), QStringLiteral("keepassxc"),
                    QStringLiteral("--class"), QStringLiteral("keepassxc"), window})
            .exitCode,
        0);
    ASSERT_TRUE(X11Peers::activateUntilActive(quint32(vault.winId()))) << activeWindowTitle().toStdString();

    ASSERT_TRUE(copyWithXclip("hunter2"));
    // Nothing took the front meanwhile: the copy was made in the vault.
    ASSERT_EQ(X11Peers::activeWindow(), quint32(vault.winId())) << activeWindowTitle().toStdString();
    vault.hide();
    QWidget other;
    other.setWindowTitle(QStringLiteral("notes"));
    other.resize(300, 200);
    other.show();
    ASSERT_TRUE(waitUntil([&] { return other.windowHandle() && other.windowHandle()->isExposed(); }));
    ASSERT_TRUE(X11Peers::activateUntilActive(quint32(other.winId()))) << activeWindowTitle().toStdString();
    ASSERT_TRUE(copyWithXclip("shopping list"));
    ASSERT_TRUE(waitUntil([&] { return app.storedTexts().contains(QStringLiteral("shopping list")); }))
        << app.log().toStdString();
    EXPECT_EQ(app.storedTexts(), QStringList{QStringLiteral("shopping list")});
}

TEST_F(PellorinE2ETest, ClipboardMarkedAsPasswordIsNotStored)
{
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    auto* secret = new QMimeData;
    secret->setText(QStringLiteral("correct horse battery staple"));
    secret->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    QGuiApplication::clipboard()->setMimeData(secret);
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->ownsClipboard(); }));
    // Our event loop must answer pellorin's requests while it looks at the clipboard.
    waitUntil([] { return false; }, 500);
    ASSERT_TRUE(copyWithXclip("plain words"));
    ASSERT_TRUE(waitUntil([&] { return app.storedTexts().contains(QStringLiteral("plain words")); }));
    EXPECT_EQ(app.storedTexts(), QStringList{QStringLiteral("plain words")});
}

TEST_F(PellorinE2ETest, GarbageDatabaseFileIsToldAboutAndLeftUntouched)
{
    QDir().mkpath(app.dataDirectory());
    {
        QFile garbage(app.databasePath());
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        QByteArray bytes;
        for (int i = 0; i < 8192; ++i)
            bytes.append(static_cast<char>((i * 131 + 7) % 251));
        garbage.write(bytes);
    }
    const QByteArray before = digestOf(app.databasePath());

    ASSERT_TRUE(app.start()) << app.log().toStdString();
    EXPECT_TRUE(app.waitForLog(QStringLiteral("Failed to open database: ")));
    EXPECT_TRUE(waitUntil([] { return windowNamed(QStringLiteral("^Pellorin$")); })) << "no alert window";
    // Capture goes on, into memory.
    ASSERT_TRUE(copyWithXclip("kept in memory"));
    ASSERT_TRUE(app.stop(SIGTERM));
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_EQ(digestOf(app.databasePath()), before);
}

// The database file is damaged while the program runs (the first page of the index every copy looks in,
// overwritten under it): the program tells the user as it does about a database it cannot open, keeps
// recording in memory, and never writes to the damaged file again, quitting included.
TEST_F(PellorinE2ETest, DatabaseDamagedWhileRunningIsToldCopiesGoOnInMemoryAndTheFileStaysAsItIs)
{
    {
        auto store = Pellorin::ClipStore::open(app.dataDirectory(), QStringLiteral("test"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int n = 0; n < 300; ++n)
            store->ingest(Pellorin::CapturedClip({{Pellorin::PasteboardTypes::plainText,
                                                   QStringLiteral("earlier copy %1").arg(n).toUtf8(), 0}},
                                                 now.addSecs(n - 1000)),
                          false);
    }
    const qint64 indexPage =
        app.query(
               QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'clip_item_on_contentHash'"))
            .value(0)
            .value(0)
            .toLongLong();
    ASSERT_GT(indexPage, 1);
    // The page damaged below must be the one read, not a newer copy of it in the log.
    ASSERT_TRUE(emptyWriteAheadLog(app.databasePath()));

    ASSERT_TRUE(app.start()) << app.log().toStdString();
    {
        QFile file(app.databasePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek((indexPage - 1) * 4096));
        file.write(QByteArray(4096, char(0xA5)));
    }

    ASSERT_TRUE(copyWithXclip("meets the damage"));
    EXPECT_TRUE(app.waitForLog(QStringLiteral("Database found damaged while running"), 20000))
        << app.log().toStdString();
    // The start may still have been writing when the file was damaged, into the log and, by a checkpoint,
    // into the file itself; from the damage found on, nothing is.
    const QByteArray damaged = digestOf(app.databasePath());
    const QByteArray log = digestOf(app.databasePath() + QStringLiteral("-wal"));
    EXPECT_TRUE(waitUntil([] { return windowNamed(QStringLiteral("^Pellorin$")); })) << "no alert window";

    // A copy too large for its row leaves a payload file in the in-memory history's private folder.
    const auto memoryPayloads = [&] {
        int files = 0;
        QDirIterator it(app.root() + QStringLiteral("/runtime"), {QStringLiteral("pellorin-*")},
                        QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            QDirIterator inside(it.next(), QDir::Files, QDirIterator::Subdirectories);
            while (inside.hasNext()) {
                inside.next();
                ++files;
            }
        }
        return files;
    };
    EXPECT_TRUE(copyUntilRead(app, QByteArray(100'000, 'm'), true, [&] { return memoryPayloads() == 1; }))
        << app.log().toStdString() << app.standardError().constData();

    ASSERT_TRUE(app.stop(SIGTERM));
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_EQ(digestOf(app.databasePath()), damaged);
    EXPECT_EQ(digestOf(app.databasePath() + QStringLiteral("-wal")), log);
    EXPECT_FALSE(app.log().contains(QStringLiteral("Capture: ingest failed"))) << app.log().toStdString();
}

// Under a file-size limit (ulimit -f) smaller than a copy, writing that copy fails with "file too large":
// the program reports the copy as not stored and goes on recording, instead of being killed by SIGXFSZ.
TEST_F(PellorinE2ETest, FileSizeLimitFailsTheCopyPastItAndRecordingGoesOn)
{
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limit = saved;
    limit.rlim_cur = 2 * 1024 * 1024;
    // The program inherits the limit; this process has it only while the program starts.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool started = app.start();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(started) << app.log().toStdString();

    // Not read back: the program may still be fetching three megabytes when a read-back would ask.
    EXPECT_TRUE(copyUntilRead(app, QByteArray(3'000'000, 'L'), false,
                              [&] { return app.log().contains(QStringLiteral("failed")); }))
        << app.log().toStdString() << app.standardError().constData();
    ASSERT_EQ(app.process().state(), QProcess::Running) << "exit status " << app.process().exitStatus();
    ASSERT_TRUE(copyWithXclip("after the limit"));
    EXPECT_TRUE(
        waitUntil([&] { return app.storedTexts().contains(QStringLiteral("after the limit")); }, 20000))
        << app.log().toStdString();
    ASSERT_TRUE(app.stop(SIGTERM));
    EXPECT_EQ(app.process().exitCode(), 0);
}

// The data folder can't be used: a file stands where it should be, or (for a user other than root, whom
// permissions don't stop) its parent folder is read-only. The history then lives in memory.
TEST(PellorinE2EStorageTest, UnusableDataFolderFallsBackToMemory)
{
    TrayHost tray;
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only parent" : "file in the way");
        if (readOnly && ::geteuid() == 0)
            continue;
        PellorinProcess app;
        const QString dataHome = app.root() + QStringLiteral("/data");
        QDir().mkpath(dataHome);
        if (readOnly) {
            QFile::setPermissions(dataHome, QFile::ReadOwner | QFile::ExeOwner);
        } else {
            QFile blocker(app.dataDirectory());
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(app.start()) << app.log().toStdString();
        EXPECT_TRUE(app.waitForLog(QStringLiteral("Failed to open database: ")));
        EXPECT_TRUE(waitUntil([] { return windowNamed(QStringLiteral("^Pellorin$")); }));
        ASSERT_TRUE(copyWithXclip("kept in memory"));
        ASSERT_TRUE(app.stop(SIGTERM));
        EXPECT_EQ(app.process().exitCode(), 0);
        EXPECT_FALSE(QFile::exists(app.databasePath()));
        QFile::setPermissions(dataHome, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST_F(PellorinE2ETest, TerminationDuringABurstStoresEveryCapturedCopy)
{
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    QStringList copied;
    for (int i = 0; i < 60; ++i) {
        copied << QStringLiteral("burst %1").arg(i);
        ASSERT_TRUE(copyWithXclip(copied.last().toUtf8()));
    }
    ASSERT_TRUE(app.stop(SIGTERM));
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_TRUE(app.log().contains(QStringLiteral("Pellorin quits")));
    EXPECT_FALSE(app.log().contains(QStringLiteral("could not be stored"))) << app.log().toStdString();
    const QStringList stored = app.storedTexts();
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_TRUE(isOrderedSubset(stored, copied)) << stored.join(QLatin1Char(',')).toStdString();
}

TEST_F(PellorinE2ETest, SecondStartLeavesTheFirstAlone)
{
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    QProcess second;
    second.setProcessEnvironment(app.process().processEnvironment());
    second.start(PellorinProcess::binaryPath(), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(app.process().state(), QProcess::Running);
    EXPECT_EQ(app.log().count(PellorinProcess::startLine()), 1);
}

TEST(PellorinE2EBadInputTest, NonsenseSettingsNoTrayAndATakenShortcutStillRecord)
{
    PellorinProcess app;
    QDir().mkpath(QFileInfo(app.settingsPath()).absolutePath());
    {
        QFile ini(app.settingsPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\nretentionDays=banana\nmaxItems=-5\npanelHeight=1e999\nplaySoundOnCopy=maybe\n"
                  "Morvane_togglePanel=Ctrl+Nonsense+Q\n\x01\x02 garbage\n");
    }
    Platform::X11GlobalShortcuts holder;
    ASSERT_TRUE(holder.setShortcut(QStringLiteral("held"), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+C"))));

    ASSERT_TRUE(app.start()) << app.log().toStdString() << app.standardError().constData();
    EXPECT_TRUE(app.waitForLog(QStringLiteral("No system tray")));
    EXPECT_TRUE(app.waitForLog(QStringLiteral("Global shortcut togglePasteStack")));
    ASSERT_TRUE(copyWithXclip("still recording"));
    ASSERT_TRUE(
        waitUntil([&] { return app.storedTexts() == QStringList{QStringLiteral("still recording")}; }));
    EXPECT_EQ(app.log().count(QStringLiteral("No system tray")), 1);
    ASSERT_TRUE(app.stop(SIGINT));
    EXPECT_EQ(app.process().exitCode(), 0);
}

// The log file is where a user looks when a copy is missing: a read given up and a copy with nothing to keep
// are told there, each as what happened.
TEST_F(PellorinE2ETest, CopiesNotStoredAreToldInTheLogFile)
{
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    const auto own = [](const QStringList& arguments) {
        auto owner = std::make_unique<QProcess>();
        owner->start(QStringLiteral(PELLORIN_CLIPBOARD_OWNER), arguments);
        EXPECT_TRUE(owner->waitForStarted(5000));
        EXPECT_TRUE(waitUntil([&] { return owner->readAllStandardOutput().contains("ready"); }, 10000));
        return owner;
    };
    {
        const auto stalled =
            own({QStringLiteral("--stall"), QStringLiteral("--offer"), QStringLiteral("text/plain=x")});
        EXPECT_TRUE(
            app.waitForLog(QStringLiteral("Clipboard read abandoned: the owner did not answer"), 20000))
            << app.log().toStdString();
        stalled->kill();
        stalled->waitForFinished(2000);
    }
    {
        const auto htmlOnly = own({QStringLiteral("--offer"), QStringLiteral("text/html=<b>bold</b>")});
        EXPECT_TRUE(app.waitForLog(QStringLiteral("holds no text, file or image to keep; not stored"), 20000))
            << app.log().toStdString();
        htmlOnly->kill();
        htmlOnly->waitForFinished(2000);
    }
    ASSERT_TRUE(copyWithXclip("after"));
    EXPECT_TRUE(waitUntil([&] { return app.storedTexts().contains(QStringLiteral("after")); }, 10000));
}
