/*
 * Follows messages from Log to its two destinations, the log file and the system log, and checks
 * how home folders are redacted and errors described. LogTest installs a fresh fake system log for
 * each test, while the log file stays the same for the whole process; a random marker in the
 * messages therefore picks out a test's own lines. File checks go through fileLines, which flushes
 * before it reads. The redaction and description tests work on strings alone and need no fake.
 */
#include "VelmorDiagnostics/Error.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorDiagnostics/LowerLayersLog.h"
#include "VelmorDiagnostics/UserPathRedactor.h"

#include "Platform/Fake/SystemLog/FakeSystemLog.h"
#include "Platform/SystemLog/LogFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace Velmor {
namespace {

QStringList fileLines()
{
    // Without the flush, a line logged just before could be missing from what is read.
    Log::flush();
    QFile file(Log::fileURL());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The log ends with a line feed, so the last element is an empty string; tests that count from
    // the end allow for it.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

QStringList linesContaining(const QString& marker)
{
    return fileLines().filter(marker);
}

// A new UUID for each call, so lines left in the shared file by other tests never match.
QString marker()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class LogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A new fake each time, so entries() starts empty and its size can be compared exactly.
        systemLog = std::make_shared<Platform::FakeSystemLog>();
        Platform::SystemLog::install(systemLog);
    }
    // Takes the fake out again, so that no later test logs into one that belongs to a finished
    // test.
    void TearDown() override { Platform::SystemLog::install(nullptr); }

    std::shared_ptr<Platform::FakeSystemLog> systemLog;
};

TEST_F(LogTest, UnderTestsTheFileLiesInAPrivateFolderOfTheTemporaryFolder)
{
    EXPECT_TRUE(Log::isUnderTests());
    EXPECT_EQ(Log::appName(), QCoreApplication::applicationName());
    EXPECT_EQ(Log::directory(),
              QDir::tempPath() + QLatin1Char('/') + Log::appName() + QStringLiteral("TestLogs"));
    EXPECT_EQ(Log::fileURL(),
              Log::directory() + QLatin1Char('/') + Log::appName().toLower() + QStringLiteral(".log"));
    EXPECT_EQ(Log::oldFileURL(),
              Log::directory() + QLatin1Char('/') + Log::appName().toLower() + QStringLiteral(".old.log"));

    Log::info(QStringLiteral("first"));
    Log::flush();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(Log::directory()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(Log::fileURL()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LogTest, EachLevelWritesOneTimestampedLineAndOneSystemLogEntry)
{
    const QString id = marker();
    Log::info(QStringLiteral("info ") + id);
    Log::warn(QStringLiteral("warn ") + id);
    Log::error(QStringLiteral("error ") + id, ErrorReporter::Policy::never);
    Log::info(QStringLiteral("two\nlines ") + id);

    const QStringList lines = linesContaining(id);
    // Four and not five: the message with a line feed takes two lines, and the marker is only in
    // the second.
    ASSERT_EQ(lines.size(), 4);
    const QRegularExpression format(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z \\[(INFO|WARN|ERROR)\\] .*$"));
    EXPECT_TRUE(format.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" [INFO] info ") + id));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" [WARN] warn ") + id));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" [ERROR] error ") + id));
    // A message with a line feed is written as it is.
    EXPECT_EQ(lines[3], QStringLiteral("lines ") + id);

    const auto entries = systemLog->entries();
    ASSERT_EQ(entries.size(), 4u);
    using Platform::LogLevel;
    // A warning goes to the system log at the error level, so there WARN and ERROR look alike;
    // only the file tells them apart.
    const LogLevel expected[] = {LogLevel::Info, LogLevel::Error, LogLevel::Error, LogLevel::Info};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].subsystem, QStringLiteral("app.pellorin.mac"));
        EXPECT_EQ(entries[i].category, QStringLiteral("app"));
        EXPECT_EQ(entries[i].level, expected[i]);
    }
    // The system log gets the bare message, without the time and level that the file line starts
    // with.
    EXPECT_EQ(entries[0].message, QStringLiteral("info ") + id);
}

// The layers below this library log through the platform's writer: once taken in, their lines are lines
// of this log, in its file and under its own channel, warnings from the error level up.
TEST_F(LogTest, TheLowerLayersLinesBecomeLinesOfThisLog)
{
    using Platform::LogLevel;
    struct Case {
        LogLevel level;
        const char* fileLevel;
        LogLevel systemLevel;
    };
    // Five levels become two. Debug, Info and Default turn into INFO lines, Error and Fault into
    // WARN lines; a lower layer's line is never an ERROR in the file, not even a Fault.
    const Case cases[] = {
        {LogLevel::Debug, "INFO", LogLevel::Info},   {LogLevel::Info, "INFO", LogLevel::Info},
        {LogLevel::Default, "INFO", LogLevel::Info}, {LogLevel::Error, "WARN", LogLevel::Error},
        {LogLevel::Fault, "WARN", LogLevel::Error},
    };
    const QString id = marker();
    // From here on, lines given to LogFileWriter reach this log. The hook is global to the
    // process, so it is taken out again below, before any assertion could end the test early.
    receiveLowerLayersLines();
    for (std::size_t index = 0; index < std::size(cases); ++index)
        Platform::LogFileWriter::write(QStringLiteral("app.pellorin.mac"), QStringLiteral("capture"),
                                       cases[index].level, QStringLiteral("lower %1 ").arg(index) + id);
    Platform::LogFileWriter::install({});

    const QStringList lines = linesContaining(id);
    const auto entries = systemLog->entries();
    ASSERT_EQ(lines.size(), int(std::size(cases)));
    ASSERT_EQ(entries.size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const QString message = QStringLiteral("lower %1 ").arg(index) + id;
        EXPECT_TRUE(lines[int(index)].endsWith(
            QStringLiteral(" [%1] ").arg(QLatin1String(cases[index].fileLevel)) + message))
            << lines[int(index)].toStdString();
        // The line was written under "capture" but arrives under "app": the lower layer's category
        // is replaced by this log's own.
        EXPECT_EQ(entries[index],
                  (Platform::FakeSystemLog::Entry{QStringLiteral("app.pellorin.mac"), QStringLiteral("app"),
                                                  cases[index].systemLevel, message}));
    }
}

TEST_F(LogTest, AnEmptyMessageEndsWithTheBracketAndABlank)
{
    Log::info(QString());
    const QStringList lines = fileLines();
    ASSERT_GE(lines.size(), 2);
    // The line sought is the last but one, since the piece after the final line feed is empty. No
    // marker is possible here, as the message has to be empty.
    EXPECT_TRUE(lines.at(lines.size() - 2).endsWith(QStringLiteral("[INFO] ")));
    EXPECT_EQ(lines.last(), QString()); // the file ends with a line feed
}

TEST_F(LogTest, WarnOnceWarnsAboutEachTextOnce)
{
    const QString first = QStringLiteral("once ") + marker();
    const QString second = QStringLiteral("once ") + marker();
    Log::warnOnce(first);
    Log::warnOnce(first);
    Log::warnOnce(second);
    EXPECT_EQ(linesContaining(first).size(), 1);
    EXPECT_EQ(linesContaining(second).size(), 1);
    // Three calls leave two entries: the repeated text is held back from the system log too, not
    // just from the file.
    EXPECT_EQ(systemLog->entries().size(), 2u);
}

TEST_F(LogTest, LinesFromManyThreadsAllArriveWhole)
{
    const QString id = marker();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                Log::info(QStringLiteral("%1 %2 %3").arg(id).arg(t).arg(i));
        });
    for (auto& thread : threads)
        thread.join();
    const QStringList lines = linesContaining(id);
    // 8 threads of 200 lines each. A lost line lowers the count, and two lines run together would
    // count as one.
    EXPECT_EQ(lines.size(), 1600);
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(QStringLiteral("[INFO] ") + id));
}

TEST_F(LogTest, TailReadsTheNewestLinesWithHomeFoldersReplaced)
{
    const QString id = marker();
    Log::info(QStringLiteral("a ") + id);
    Log::info(QStringLiteral("b ") + id + QStringLiteral(" ") + QDir::homePath() +
              QStringLiteral("/notes.txt"));
    // The empty piece after the last line feed counts as a line, so 3 gives the two messages and
    // an empty string.
    const auto tail = Log::tail(3);
    ASSERT_TRUE(tail);
    const QStringList lines = tail->split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[INFO] a ") + id));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[INFO] b ") + id + QStringLiteral(" ~/notes.txt")));
    EXPECT_EQ(lines[2], QString());
    EXPECT_FALSE(tail->contains(QDir::homePath()));
}

TEST(LogRedactionTest, ReplacesHomeFoldersAndOtherUsersFolders)
{
    // The list mixes usable folders with entries that must be left out: the root folder, an empty
    // string, a relative path and a duplicate. A slash at the end is cut off.
    const UserPathRedactor redactor({QStringLiteral("/home/bob"),
                                     QStringLiteral("/home/bob/.var/app/x/data/"),
                                     QStringLiteral("/srv/users/carol"), QStringLiteral("/"), QString(),
                                     QStringLiteral("relative"), QStringLiteral("/home/bob")});
    // Longer folders come first. If /home/bob were replaced before the folder inside it, the
    // database path below would become ~/.var/app/x/data/db.sqlite and not ~/db.sqlite.
    EXPECT_EQ(redactor.homeFolders(),
              (QStringList{QStringLiteral("/home/bob/.var/app/x/data"), QStringLiteral("/srv/users/carol"),
                           QStringLiteral("/home/bob")}));
    // Besides the listed folders, any name directly below /home is replaced, such as alice or
    // dave, but /home/ with no name after it stays. The listed folders go first and match as plain
    // text: /home/bobby/x has /home/bob replaced and gives ~by/x, where the general rule alone
    // would give ~/x.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"nothing to see", "nothing to see"},
        {"/home/bob/Documents/a.txt", "~/Documents/a.txt"},
        {"/home/alice/Documents/a.txt", "~/Documents/a.txt"},
        {"open /home/bob/.var/app/x/data/db.sqlite failed", "open ~/db.sqlite failed"},
        {"/srv/users/carol/x and /home/dave", "~/x and ~"},
        {"/home/bobby/x", "~by/x"},
        {"/home/ alone", "/home/ alone"},
        {"/usr/share/x and /tmp/y", "/usr/share/x and /tmp/y"},
        {"two /home/a/1 /home/b/2", "two ~/1 ~/2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(redactor.redact(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
}

TEST(LogRedactionTest, TheSharedRedactorKnowsThisProcesssHome)
{
    EXPECT_TRUE(UserPathRedactor::shared().homeFolders().contains(QDir::homePath()));
    EXPECT_EQ(Log::redactingUserPaths(QDir::homePath() + QStringLiteral("/x")), QStringLiteral("~/x"));
}

TEST(LogDescribeTest, DescribesErrorsWithoutTheirUserText)
{
    // Each error is a domain, a code and a text, and middle has posix as its cause. The
    // description keeps domain and code, with the cause in brackets, and leaves out the text,
    // which may hold user data.
    const auto posix = std::make_shared<Error>(QStringLiteral("POSIX"), 2, QStringLiteral("No such file"));
    const auto middle = std::make_shared<Error>(QStringLiteral("Storage"), 4, QStringLiteral("x"), posix);
    EXPECT_EQ(Log::describe(Error(QStringLiteral("Storage"), 4, QStringLiteral("Can't save"))),
              QStringLiteral("Storage#4"));
    EXPECT_EQ(Log::describe(*middle), QStringLiteral("Storage#4 (POSIX#2)"));
    // Only one level of underlying error.
    EXPECT_EQ(Log::describe(Error(QStringLiteral("App"), 1, QStringLiteral("x"), middle)),
              QStringLiteral("App#1 (Storage#4)"));
    // A system error is described by its category's name and its value; here the generic category
    // and ENOENT, which is 2 on Linux.
    EXPECT_EQ(Log::describe(std::system_error(std::make_error_code(std::errc::no_such_file_or_directory))),
              QStringLiteral("generic#2"));
    // For any other exception only the type's name is given, since its message could contain a
    // path like this one.
    EXPECT_EQ(Log::describe(std::runtime_error("/home/bob/secret.txt")),
              QStringLiteral("std::runtime_error"));
}

TEST(LogFileIDTest, NamesTheModuleAndTheFile)
{
    EXPECT_TRUE(Log::fileID(std::source_location::current())
                    .startsWith(QStringLiteral("VelmorDiagnosticsTests/LogTest.cpp")));
}

} // namespace
} // namespace Velmor
