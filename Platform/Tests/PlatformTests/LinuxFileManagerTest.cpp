// The file-manager service against a private D-Bus daemon of its own, with a stand-in file manager that
// answers, refuses or stalls, and the folder fallback caught before it reaches the desktop.
#include "Platform/Linux/FileManager/LinuxFileManager.h"

#include "Platform/Fake/SystemLog/FakeSystemLog.h"

#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestHelpers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using Platform::FileManager;
using Platform::LinuxFileManager;

namespace {

const QString fileManagerName = QStringLiteral("org.freedesktop.FileManager1");
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");

// The stand-in file manager: records each ShowItems call and answers as told. It answers on the bus's
// own thread, hence the lock.
class StandInFileManager : public QDBusVirtualObject {
public:
    // These lead the client down different paths: a success, an immediate refusal, and a silence
    // that only the client's own timeout can end.
    enum class Answer { ok, error, never };

    explicit StandInFileManager(Answer answer)
        : m_answer(answer)
    {
    }

    // Returning false tells Qt that the message was not handled here. True means that this object
    // takes care of the reply, even when it sends none.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QStringLiteral("ShowItems") || message.interface() != fileManagerName)
            return false;
        {
            // The call is stored before the answer goes out, so a test that has seen the outcome
            // also finds the call in the list.
            const QMutexLocker lock(&m_mutex);
            m_calls.append(message.arguments());
        }
        if (m_answer == Answer::ok)
            connection.send(message.createReply());
        else if (m_answer == Answer::error)
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                     QStringLiteral("cannot show")));
        else
            message.setDelayedReply(true); // and never answers
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    // Hands out a copy taken under the lock, so the test can walk through it while the bus thread
    // may add more.
    QList<QVariantList> calls() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_calls;
    }

private:
    Answer m_answer;
    // Mutable because the const reader has to lock it too.
    mutable QMutex m_mutex;
    QList<QVariantList> m_calls;
};

class LinuxFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed first, so that lines logged from here on can be read back through warnings.
        Platform::SystemLog::install(log);
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        client = bus.connect(QStringLiteral("file-manager-client"));
        ASSERT_TRUE(client.isConnected());
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Data folder")));
        // The space, the non-ASCII letter and the percent sign all need encoding in a URI, so a
        // path sent raw or encoded twice would not come back the same.
        file = folder.filePath(QStringLiteral("Data folder/journal 1 ё%.log"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("line\n");
    }

    // A stand-in registered under the file manager's name on its own connection.
    void serve(StandInFileManager::Answer answer)
    {
        stopServing();
        standIn = std::make_unique<StandInFileManager>(answer);
        QDBusConnection service = bus.connect(QStringLiteral("file-manager-service"));
        // The object goes up before the name is claimed, so a client that finds the name also
        // finds something to answer it.
        ASSERT_TRUE(service.registerVirtualObject(objectPath, standIn.get()));
        ASSERT_TRUE(service.registerService(fileManagerName));
    }
    void stopServing()
    {
        if (!standIn)
            return;
        // Looks up the connection that serve opened under this name. No new one is made.
        QDBusConnection service(QStringLiteral("file-manager-service"));
        service.unregisterService(fileManagerName);
        service.unregisterObject(objectPath);
        // Deleted last, after the bus has stopped routing calls to it.
        standIn.reset();
    }
    void TearDown() override
    {
        stopServing();
        // Takes the fake log out of its global place, so later tests do not write into this one's
        // entries.
        Platform::SystemLog::install(nullptr);
    }

    // The opener passed in only notes the URL and returns folderOpens, so no real folder window
    // appears. The 500 ms limit keeps the case of a silent file manager short. The opener holds
    // the fixture's address, so the manager must not outlive the test.
    LinuxFileManager makeFileManager(QDBusConnection connection, bool folderOpens = true)
    {
        return LinuxFileManager(
            std::move(connection),
            [this, folderOpens](const QUrl& url) {
                openedFolders.append(url);
                return folderOpens;
            },
            std::chrono::milliseconds(500));
    }

    // Turns the callback into a return value. If no outcome arrives within 20 seconds the result
    // is empty, which equals none of the expected outcomes and so fails the caller's check.
    std::optional<FileManager::Outcome> show(LinuxFileManager& manager, const QStringList& paths)
    {
        std::optional<FileManager::Outcome> outcome;
        manager.showItems(paths, [&outcome](FileManager::Outcome result) { outcome = result; });
        PellorinTest::waitUntil([&outcome] { return outcome.has_value(); }, 20000);
        return outcome;
    }

    PrivateBus bus;
    // QDBusConnection has no default constructor, so this begins as an unconnected placeholder
    // until SetUp assigns the real one.
    QDBusConnection client{QString()};
    std::unique_ptr<StandInFileManager> standIn;
    QTemporaryDir folder;
    QString file;
    QList<QUrl> openedFolders;
    // The file manager's lines take the program's log path; with no log file writer installed, as here,
    // they are the system log's error lines.
    QStringList warnings() const
    {
        // Collects the messages and checks each entry's level on the way, so a line logged at
        // another level fails the test that reads it.
        QStringList texts;
        for (const Platform::FakeSystemLog::Entry& entry : log->entries()) {
            EXPECT_EQ(entry.level, Platform::LogLevel::Error) << entry.message.toStdString();
            texts << entry.message;
        }
        return texts;
    }

    std::shared_ptr<Platform::FakeSystemLog> log = std::make_shared<Platform::FakeSystemLog>();
};

TEST_F(LinuxFileManagerTest, FileManagerShowsTheItemsSelectedByTheirEncodedFileURIs)
{
    serve(StandInFileManager::Answer::ok);
    LinuxFileManager manager = makeFileManager(client);
    const QString dataFolder = folder.filePath(QStringLiteral("Data folder"));

    // A duplicate and a path that does not exist are left out of the request.
    const auto outcome = show(
        manager, {file, dataFolder + QStringLiteral("/"), file, folder.filePath(QStringLiteral("gone.log"))});

    ASSERT_EQ(outcome, FileManager::Outcome::shownSelected);
    const auto calls = standIn->calls();
    ASSERT_EQ(calls.size(), 1);
    // ShowItems takes two arguments: the list of URIs, then a startup id.
    ASSERT_EQ(calls[0].size(), 2);
    const QStringList uris = calls[0][0].toStringList();
    // Four paths went in and two remain: the file once, and the folder without its trailing slash.
    ASSERT_EQ(uris.size(), 2);
    // Decoding gives back the exact path, so the letter ё and the percent sign survived the trip.
    EXPECT_EQ(QUrl(uris[0]).toLocalFile(), file);
    EXPECT_TRUE(uris[0].startsWith(QStringLiteral("file:///"))) << uris[0].toStdString();
    EXPECT_FALSE(uris[0].contains(QLatin1Char(' '))) << "URIs travel percent-encoded";
    EXPECT_EQ(QUrl(uris[1]).toLocalFile(), dataFolder);
    EXPECT_EQ(calls[0][1].toString(), QString()); // the startup id
    // The file manager accepted the request, so the fallback must stay unused.
    EXPECT_TRUE(openedFolders.isEmpty());
}

TEST_F(LinuxFileManagerTest, WithoutAnAnsweringFileManagerTheContainingFolderOpens)
{
    struct Case {
        const char* name;
        std::optional<StandInFileManager::Answer> fileManager; // none: no file manager on the bus
        bool connected;
    };
    const Case cases[] = {
        {"no file manager on the bus", std::nullopt, true},
        {"the file manager refuses", StandInFileManager::Answer::error, true},
        {"the file manager never answers", StandInFileManager::Answer::never, true},
        {"no session bus at all", std::nullopt, false},
    };
    // Numbers the connection names, as Qt keeps connections by name and each case needs one of its
    // own.
    int connections = 0;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The fixture is shared by the cases, so what the last one recorded is cleared. Otherwise
        // its folder and warnings would count for this one.
        openedFolders.clear();
        log->clear();
        if (testCase.fileManager)
            serve(*testCase.fileManager);
        else
            stopServing();
        // A name that was never connected yields a disconnected object, which plays the missing
        // session bus.
        QDBusConnection connection = testCase.connected
                                         ? bus.connect(QStringLiteral("client-%1").arg(++connections))
                                         : QDBusConnection(QStringLiteral("not connected"));

        LinuxFileManager manager = makeFileManager(connection);
        EXPECT_EQ(show(manager, {file}), FileManager::Outcome::openedFolder);
        // Whichever way the file manager fails, the folder that holds the file is opened, and just
        // once.
        EXPECT_EQ(openedFolders,
                  QList<QUrl>{QUrl::fromLocalFile(folder.filePath(QStringLiteral("Data folder")))});
        EXPECT_FALSE(warnings().isEmpty()) << "the fallback is logged";
    }
}

TEST_F(LinuxFileManagerTest, AFolderItemFallsBackToItsParentAndOneFolderOpensOnce)
{
    LinuxFileManager manager = makeFileManager(client);
    const QString second = folder.filePath(QStringLiteral("Data folder/other.txt"));
    QFile(second).open(QIODevice::WriteOnly);

    EXPECT_EQ(show(manager, {file, second, folder.filePath(QStringLiteral("Data folder"))}),
              FileManager::Outcome::openedFolder);

    // Three items give two folders: both files share "Data folder", which opens once, and the
    // folder given as an item opens its own parent. The order is that of first appearance.
    EXPECT_EQ(openedFolders, (QList<QUrl>{QUrl::fromLocalFile(folder.filePath(QStringLiteral("Data folder"))),
                                          QUrl::fromLocalFile(folder.path())}));
}

TEST_F(LinuxFileManagerTest, NothingIsShownForMissingItemsOrAFolderThatWillNotOpen)
{
    serve(StandInFileManager::Answer::ok);
    LinuxFileManager manager = makeFileManager(client);

    // A missing file, an empty path and a relative one are all turned down, so nothing is left to
    // ask for.
    EXPECT_EQ(show(manager, {folder.filePath(QStringLiteral("missing.log")), QString(),
                             QStringLiteral("relative/path")}),
              FileManager::Outcome::nothingShown);
    EXPECT_TRUE(standIn->calls().isEmpty()) << "the file manager is not asked about nothing";
    // One line for each rejected path, three in all.
    EXPECT_EQ(warnings().size(), 3);

    stopServing();
    LinuxFileManager failing = makeFileManager(client, /*folderOpens=*/false);
    EXPECT_EQ(show(failing, {file}), FileManager::Outcome::nothingShown);
    EXPECT_TRUE(warnings().last().contains(QStringLiteral("could not open")))
        << warnings().last().toStdString();
}

} // namespace
