/*
 * Checks how a hang of the GUI thread is kept on disk and reported at the next start. The watchdog
 * writes a record into its folder while the loop is stuck and files the report itself if the loop
 * answers again. If the process dies first, the record stays, and fileRecordOfLastRun turns it
 * into a pending report and removes it. The tests cover the parser, files that must not be read or
 * written through, the wait for consent, a child process killed in mid-hang, and recovery. Log and
 * reporter are process-wide, so the fixture sets them up and clears them around each test.
 */
#include "LocalReportServer.h"

#include "Platform/Fake/SystemFacts/FakeSystemFacts.h"
#include "Platform/Fake/SystemLog/FakeSystemLog.h"
#include "TestSupport/TestHelpers.h"
#include "VelmorDiagnostics/ErrorReporter.h"
#include "VelmorDiagnostics/HangRecord.h"
#include "VelmorDiagnostics/HangWatchdog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

using namespace Velmor;
using namespace std::chrono_literals;
using PellorinTest::waitUntil;
using VelmorTest::LocalReportServer;

namespace {

// Set for the child process of the kill test: the folder its watchdog keeps its record in.
const char* const childFolderVariable = "VELMOR_HANG_CHILD_FOLDER";

// The build, the wait and the frames are checked again after parsing and in the finished report,
// so a change here must be matched in those expectations.
HangRecord::Record sampleRecord()
{
    HangRecord::Record record;
    record.build = "abc1234";
    record.time = 1'800'000'000;
    record.waitedMs = 5250;
    record.stack.frames = {
        {QStringLiteral("/usr/lib/libQt6Core.so.6"), std::nullopt, QStringLiteral("poll")},
        {QStringLiteral("/opt/pellorin/bin/pellorin"), std::nullopt, QStringLiteral("0x4242")}};
    return record;
}

// A failed ASSERT here only leaves this helper; the calling test goes on. The file is closed, and
// its bytes flushed, when the QFile goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class HangRecordTest : public testing::Test {
protected:
    void SetUp() override
    {
        Platform::SystemLog::install(log);
        ErrorReporter::resetForTesting();
    }
    void TearDown() override
    {
        ErrorReporter::resetForTesting();
        Platform::SystemLog::install(nullptr);
        // Deliveries still running are given time to end, so that they don't spill into the next
        // test. The result is ignored: running out of time fails nothing.
        waitUntil([] { return ErrorReporter::delivery().inFlight == 0; });
    }
    bool logged(const QString& part) const
    {
        for (const auto& entry : log->entries()) {
            if (entry.message.contains(part))
                return true;
        }
        return false;
    }

    std::shared_ptr<Platform::FakeSystemLog> log = std::make_shared<Platform::FakeSystemLog>();
    // Removed with its contents when the fixture goes, so each test starts with an empty folder.
    QTemporaryDir folder;
};

} // namespace

TEST_F(HangRecordTest, OnlyAWholeRecordOfOursIsTrusted)
{
    // Serialising and parsing must give back an equal record, absent optional values included.
    const HangRecord::Record record = sampleRecord();
    EXPECT_EQ(HangRecord::parse(HangRecord::serialize(record)), record);

    QByteArray manyFrames = HangRecord::serialize(record);
    // The two frames of the sample stay behind the inserted ones, so the list holds maxFrames + 2
    // entries.
    manyFrames.replace("\"frames\":[", "\"frames\":[" + QByteArray("{},").repeated(HangRecord::maxFrames));
    // Nearly every case is a valid record with one thing changed. The replacements match the exact
    // text serialize() writes: if its spacing changed they would replace nothing, the record would
    // parse, and the case would fail.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("\x7f"
                               "ELF garbage")},
        {"truncated", HangRecord::serialize(record).chopped(10)},
        {"another format", HangRecord::serialize(record).replace("velmor-hang-record", "something-else")},
        {"a later version", HangRecord::serialize(record).replace("\"version\":1", "\"version\":2")},
        {"a frame that is no object",
         HangRecord::serialize(record).replace("\"frames\":[", "\"frames\":[7,")},
        {"a name that is no text",
         HangRecord::serialize(record).replace("\"function\":\"poll\"", "\"function\":12")},
        {"too many frames", manyFrames},
        {"larger than any record", QByteArray(HangRecord::maxRecordBytes + 1, ' ')},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(HangRecord::parse(c.bytes).has_value()) << c.name;

    const ErrorReporter::Pending report = HangRecord::reportOf(record);
    EXPECT_EQ(report.group, QStringLiteral("hang"));
    EXPECT_TRUE(report.message.startsWith(QStringLiteral("Application hang")));
    EXPECT_EQ(report.extra.value(QStringLiteral("build")), QStringLiteral("abc1234"));
    // The wait of 5250 ms is 5.25 s, shown with one decimal as 5.3.
    EXPECT_EQ(report.extra.value(QStringLiteral("seconds")), QStringLiteral("5.3"));
    ASSERT_EQ(report.exceptions.size(), 1u);
    EXPECT_EQ(report.exceptions.front().stackTrace, record.stack);
}

TEST_F(HangRecordTest, ADamagedOrLinkedRecordIsRemovedUnreadWithALogLine)
{
    const QString path = HangRecord::recordPath(folder.path());
    // Shared by all four calls below, so the single check for emptiness near the end covers the
    // damaged files, the link and the pipe.
    QList<ErrorReporter::Pending> filed;
    const auto file = [&](const ErrorReporter::Pending& pending) { filed.append(pending); };
    for (const QByteArray& content :
         {QByteArray("garbage"), HangRecord::serialize(sampleRecord()).left(40)}) {
        // Without this the line logged for the first content would also satisfy the check for the
        // second.
        log->clear();
        writeFile(path, content);
        HangRecord::fileRecordOfLastRun(folder.path(), file);
        EXPECT_FALSE(QFileInfo::exists(path)) << content.constData();
        EXPECT_TRUE(logged(QStringLiteral("damaged or not one of ours"))) << content.constData();
    }
    // A link in its place is not followed, and removed; what it points to stays.
    const QString target = folder.path() + QStringLiteral("/elsewhere");
    // The target is a whole, valid record: were the link followed, a report would be filed and the
    // test would fail.
    writeFile(target, HangRecord::serialize(sampleRecord()));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    HangRecord::fileRecordOfLastRun(folder.path(), file);
    // QFileInfo::exists() follows links, so the link itself has to be asked for.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
    // A pipe in its place does not stall the start.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    HangRecord::fileRecordOfLastRun(folder.path(), file);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(filed.isEmpty());

    // Nor is a record written through a link planted in its place.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    // The write must fail outright, and the target must keep its old bytes.
    EXPECT_FALSE(HangRecord::write(folder.path(), sampleRecord()));
    QFile untouched(target);
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), HangRecord::serialize(sampleRecord()));
}

TEST_F(HangRecordTest, ALeftoverRecordWaitsForConsentAndIsDroppedWhenRefused)
{
    auto facts = std::make_shared<Platform::FakeSystemFacts>();
    for (const bool consent : {true, false}) {
        SCOPED_TRACE(consent ? "with consent" : "refused");
        // Both rounds share one process, so the consent given in the first must not carry over
        // into the second.
        ErrorReporter::resetForTesting();
        LocalReportServer server;
        ErrorReporter::configure(server.endpoint(), facts);
        ASSERT_TRUE(HangRecord::write(folder.path(), sampleRecord()));
        // Only the bits of group and others are compared; the owner's are left open.
        EXPECT_EQ(QFileInfo(HangRecord::recordPath(folder.path())).permissions() &
                      (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions());

        HangRecord::fileRecordOfLastRun(folder.path());
        EXPECT_FALSE(QFileInfo::exists(HangRecord::recordPath(folder.path()))) << "handed over, so removed";
        // A condition that is never true simply runs the event loop for the given time, so a
        // report sent too early would reach the server.
        waitUntil([] { return false; }, 200);
        EXPECT_TRUE(server.requests().empty()) << "nothing leaves before the user decided";

        ErrorReporter::setEnabled(consent);
        if (consent) {
            ASSERT_TRUE(server.waitForRequests(1));
            const QJsonObject report = server.requests().front().json();
            EXPECT_TRUE(report.value(QStringLiteral("message"))
                            .toString()
                            .startsWith(QStringLiteral("Application hang")));
        } else {
            waitUntil([] { return false; }, 500);
        }
        ASSERT_TRUE(ErrorReporter::flush(5s));
        EXPECT_EQ(server.requests().size(), consent ? 1u : 0u);
    }
}

// Not a test of its own: the process the next test starts, hangs and kills.
TEST(HangWatchdogChild, DISABLED_HangsUntilKilled)
{
    // Fails at once when started without the parent, for instance when all disabled tests are run
    // by hand.
    const QString folder = qEnvironmentVariable(childFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    HangWatchdog::Options options;
    options.recordFolder = folder;
    options.build = "child-build";
    // Filing a report from inside the child would end it with code 3, a normal exit, which the
    // parent's checks for a running and then a crashed process would catch.
    HangWatchdog watchdog(options, [](const ErrorReporter::Pending&) { std::_Exit(3); });
    // The loop answers for a while first, so the hang begins from a working state.
    waitUntil([] { return false; }, 300);
    QThread::sleep(120); // the GUI thread never answers again: the parent kills us first
}

TEST_F(HangRecordTest, AHangEndedByAKillIsReportedOnceAtTheNextStart)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childFolderVariable), folder.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The test program starts itself again. The filter picks the one child test, and the second
    // flag is needed because gtest skips DISABLED_ tests otherwise.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=HangWatchdogChild.DISABLED_HangsUntilKilled"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QElapsedTimer hung;
    hung.start();
    const QString path = HangRecord::recordPath(folder.path());
    // Waits for content, not mere existence. The generous limit leaves room for a slow start on
    // top of the default timeout.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() > 0; }, 30000)) << "no hang record";
    // Hung for six seconds by now, then ended the way a user or the system ends a stuck program.
    waitUntil([&] { return hung.elapsed() >= 6500; }, 10000);
    // A child that had already ended by itself would leave nothing to kill and prove nothing about
    // a kill.
    ASSERT_EQ(child.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    // Qt reports death by a signal as CrashExit.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder.path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);

    QList<ErrorReporter::Pending> filed;
    HangRecord::fileRecordOfLastRun(folder.path(), [&](const ErrorReporter::Pending& p) { filed.append(p); });
    ASSERT_EQ(filed.size(), 1);
    EXPECT_EQ(filed.first().group, QStringLiteral("hang"));
    EXPECT_EQ(filed.first().extra.value(QStringLiteral("build")), QStringLiteral("child-build"));
    // The child uses the default timeout, so the recorded wait must be at least five seconds
    // although no code ran after the kill.
    EXPECT_GE(filed.first().extra.value(QStringLiteral("seconds")).toDouble(), 5.0);
    ASSERT_EQ(filed.first().exceptions.size(), 1u);
    EXPECT_FALSE(filed.first().exceptions.front().stackTrace->frames.empty()) << "the hung thread's stack";
    EXPECT_FALSE(QFileInfo::exists(path));

    // The next start after that one finds nothing more to report.
    HangRecord::fileRecordOfLastRun(folder.path(), [&](const ErrorReporter::Pending& p) { filed.append(p); });
    EXPECT_EQ(filed.size(), 1);
}

TEST_F(HangRecordTest, AHangTheLoopRecoversFromLeavesNoRecord)
{
    QList<ErrorReporter::Pending> filed;
    HangWatchdog::Options options;
    // Short values keep the test quick: the block of 2000 ms below is far beyond 300 ms.
    options.timeout = 300ms;
    options.tick = 20ms;
    options.recordFolder = folder.path();
    {
        // The inner scope destroys the watchdog before the last check, while the list its callback
        // writes to lives on.
        HangWatchdog watchdog(options, [&](const ErrorReporter::Pending& p) { filed.append(p); });
        waitUntil([] { return false; }, 100);
        QThread::msleep(2000);
        // Must be checked before the loop runs again, since recovery removes the record.
        EXPECT_TRUE(QFileInfo::exists(HangRecord::recordPath(folder.path()))) << "written while it hangs";
        // The report is filed once the loop answers, so this wait is also what ends the hang.
        ASSERT_TRUE(waitUntil([&] { return filed.size() == 1; }, 5000));
    }
    EXPECT_FALSE(QFileInfo::exists(HangRecord::recordPath(folder.path())));
}
