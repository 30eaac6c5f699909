/*
 * Checks LogFile against a real file system: private modes, rotation by size and by age, recovery
 * from a deleted folder, refusal of links, and reading back the end of a file. Each test works
 * below a temporary root of its own and compares the bytes and modes on disk with what append,
 * rotateIfNeeded or tail returned. append gives 0 when the line was written and another value when
 * it was lost. The age test passes in its own clock, so it needs no waiting.
 */
#include "VelmorDiagnostics/LogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmor {
namespace {

using namespace std::chrono_literals;

// A file that can't be opened reads as empty, so a comparison with non-empty text also proves that
// the file exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Keeps the permission bits and drops the file type. A failed stat gives 0, which matches none of
// the modes expected here.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Sets or clears an inode flag (append-only, immutable); false where the file system or the user can't.
bool setInodeFlag(const QString& path, int flag, bool on)
{
    // The flags are changed through an open descriptor, and read access is enough for that; a file
    // already marked immutable can still be opened this way to clear the mark.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Starts from the flags just read, because the set call replaces the whole set and would
        // otherwise clear the others the file has.
        flags = on ? (flags | flag) : (flags & ~flag);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

class LogFileTest : public testing::Test {
protected:
    QTemporaryDir root;
    // Two levels below the root, neither of which exists at first, so a test sees both being
    // created.
    QString folder() const { return root.path() + QStringLiteral("/state/App"); }
};

TEST_F(LogFileTest, FirstLineCreatesAPrivateFolderAndFile)
{
    LogFile file(folder(), QStringLiteral("app"));
    EXPECT_EQ(file.path(), folder() + QStringLiteral("/app.log"));
    EXPECT_EQ(file.oldPath(), folder() + QStringLiteral("/app.old.log"));
    EXPECT_EQ(file.append("2025-01-02T03:04:05.678Z [INFO] hello\n"), 0);
    EXPECT_EQ(readAll(file.path()), QByteArray("2025-01-02T03:04:05.678Z [INFO] hello\n"));
    EXPECT_EQ(modeOf(folder()), mode_t(0700));
    // The parent made on the way is private too, not just the last folder.
    EXPECT_EQ(modeOf(root.path() + QStringLiteral("/state")), mode_t(0700));
    EXPECT_EQ(modeOf(file.path()), mode_t(0600));
}

TEST_F(LogFileTest, RotatesOnlyPastTheSizeLimitAndReplacesTheOldFile)
{
    struct Case {
        qint64 size;
        bool rotates;
    };
    // One byte either side of the limit and the limit itself: a file of exactly maxBytes still
    // takes another line, and only a larger one is moved away.
    for (const Case& c : {Case{LogFile::maxBytes - 1, false}, Case{LogFile::maxBytes, false},
                          Case{LogFile::maxBytes + 1, true}}) {
        SCOPED_TRACE(c.size);
        LogFile file(folder(), QStringLiteral("app"));
        ASSERT_TRUE(LogFile::makeFolder(folder()));
        writeFile(file.oldPath(), "previous old file\n");
        // The line feed is the last of the c.size bytes, so the file ends in a whole line.
        writeFile(file.path(), QByteArray(c.size - 1, 'x') + '\n');
        ASSERT_EQ(file.append("next\n"), 0);
        if (c.rotates) {
            // The old file now has the full size of the former log, so the earlier old file was
            // replaced and not appended to.
            EXPECT_EQ(QFileInfo(file.oldPath()).size(), c.size);
            EXPECT_EQ(readAll(file.path()), QByteArray("next\n"));
        } else {
            // The 5 is the length of "next" and its line feed.
            EXPECT_EQ(QFileInfo(file.path()).size(), c.size + 5);
            EXPECT_EQ(readAll(file.oldPath()), QByteArray("previous old file\n"));
        }
        QFile::remove(file.path());
        QFile::remove(file.oldPath());
    }
}

TEST_F(LogFileTest, RotatesOnlyPastSevenDaysOfAge)
{
    // The clock lambda holds a reference to this variable, so each assignment below moves the time
    // the LogFile sees.
    std::chrono::system_clock::time_point now{};
    LogFile file(folder(), QStringLiteral("app"), [&] { return now; });
    ASSERT_EQ(file.append("2025-01-02T03:04:05.678Z [INFO] first\n"), 0);
    // The limits below are counted from the creation time LogFile itself reports, so the test
    // doesn't depend on where that time comes from.
    const auto created = LogFile::creationTime(file.path());
    ASSERT_TRUE(created);

    // An age of exactly maxAge is still allowed; one second more, below, rotates.
    now = *created + LogFile::maxAge;
    EXPECT_FALSE(file.rotateIfNeeded());
    EXPECT_EQ(file.append("second\n"), 0);
    EXPECT_FALSE(QFile::exists(file.oldPath()));

    now = *created + LogFile::maxAge + 1s;
    EXPECT_EQ(file.append("third\n"), 0);
    // Both earlier lines moved together, and the line that set off the rotation is the first of
    // the new file.
    EXPECT_EQ(readAll(file.oldPath()), QByteArray("2025-01-02T03:04:05.678Z [INFO] first\nsecond\n"));
    EXPECT_EQ(readAll(file.path()), QByteArray("third\n"));
}

TEST_F(LogFileTest, ReadsTheTimeOfALine)
{
    using namespace std::chrono;
    const auto expected = sys_days(2025y / January / 2) + 3h + 4min + 5s + 678ms;
    EXPECT_EQ(LogFile::lineTime("2025-01-02T03:04:05.678Z [INFO] x"), expected);
    // In turn: nothing, no closing Z, month 13, 30 February, a blank in place of the T, and plain
    // text of a similar length. Calendar values are checked as well as the shape.
    for (const char* bad :
         {"", "2025-01-02T03:04:05.678", "2025-13-02T03:04:05.678Z [INFO]", "2025-02-30T03:04:05.678Z",
          "2025-01-02 03:04:05.678Z", "garbage garbage garbage!"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(LogFile::lineTime(bad));
    }
}

TEST_F(LogFileTest, RecreatesAFolderDeletedWhileRunning)
{
    LogFile file(folder(), QStringLiteral("app"));
    ASSERT_EQ(file.append("one\n"), 0);
    // The same LogFile object goes on after its folder is gone, so append has to make the folder
    // again, with its private mode, and not rely on the first call's work.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    EXPECT_EQ(file.append("two\n"), 0);
    EXPECT_EQ(readAll(file.path()), QByteArray("two\n"));
    EXPECT_EQ(modeOf(folder()), mode_t(0700));
}

TEST_F(LogFileTest, AnUnusableFolderFailsWithoutThrowing)
{
    // A file where the folder should be: nothing can be created below it.
    writeFile(root.path() + QStringLiteral("/blocked"), "not a folder");
    LogFile file(root.path() + QStringLiteral("/blocked/App"), QStringLiteral("app"));
    EXPECT_NE(file.append("lost\n"), 0);
    EXPECT_FALSE(file.rotateIfNeeded());
    EXPECT_EQ(readAll(root.path() + QStringLiteral("/blocked")), QByteArray("not a folder"));
}

TEST_F(LogFileTest, NeverTruncatesAnExistingFile)
{
    LogFile file(folder(), QStringLiteral("app"));
    ASSERT_EQ(file.append("kept\n"), 0);

    // An append-only file refuses any open that could truncate it, even to root.
    if (!setInodeFlag(file.path(), FS_APPEND_FL, true))
        GTEST_SKIP() << "the file system can't mark files append-only here";
    // The result is kept and the flag cleared before anything is checked, since an append-only
    // file can't be deleted and would keep the temporary root from being removed.
    const int appendOnly = file.append("added\n");
    setInodeFlag(file.path(), FS_APPEND_FL, false);
    EXPECT_EQ(appendOnly, 0);
    EXPECT_EQ(readAll(file.path()), QByteArray("kept\nadded\n"));

    // A file that can't be opened at all: the line is lost, the file is untouched.
    ASSERT_TRUE(setInodeFlag(file.path(), FS_IMMUTABLE_FL, true));
    const int immutable = file.append("refused\n");
    setInodeFlag(file.path(), FS_IMMUTABLE_FL, false);
    EXPECT_NE(immutable, 0);
    EXPECT_EQ(readAll(file.path()), QByteArray("kept\nadded\n"));
}

TEST_F(LogFileTest, NeverWritesThroughALinkAndClosesAnOpenFileToOthers)
{
    // A dangling link at the log's name, and one to a file that exists: neither target is written.
    ASSERT_TRUE(LogFile::makeFolder(folder()));
    LogFile file(folder(), QStringLiteral("app"));
    const QString missingTarget = root.filePath(QStringLiteral("planted-missing"));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(missingTarget).constData(), QFile::encodeName(file.path()).constData()),
        0);
    EXPECT_NE(file.append("secret\n"), 0);
    EXPECT_FALSE(QFileInfo::exists(missingTarget));

    const QString existingTarget = root.filePath(QStringLiteral("planted-existing"));
    writeFile(existingTarget, "theirs\n");
    // Removes the link itself; the missing target was never created.
    ASSERT_TRUE(QFile::remove(file.path()));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(existingTarget).constData(), QFile::encodeName(file.path()).constData()),
        0);
    EXPECT_NE(file.append("secret\n"), 0);
    EXPECT_EQ(readAll(existingTarget), QByteArray("theirs\n"));

    // A link in place of the folder itself.
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString linkedFolder = root.filePath(QStringLiteral("linked"));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(linkedFolder).constData()), 0);
    LogFile throughLink(linkedFolder, QStringLiteral("app"));
    EXPECT_NE(throughLink.append("secret\n"), 0);
    // Still empty, so neither a log file nor a subfolder was made through the link.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    // A log file left readable by others is closed to them on the next line.
    ASSERT_TRUE(QFile::remove(file.path()));
    writeFile(file.path(), "old\n");
    // Sets the mode outright, because the one a new file gets depends on the umask of the process.
    ASSERT_EQ(::chmod(QFile::encodeName(file.path()).constData(), 0644), 0);
    EXPECT_EQ(file.append("new\n"), 0);
    EXPECT_EQ(modeOf(file.path()), mode_t(0600));
    EXPECT_EQ(readAll(file.path()), QByteArray("old\nnew\n"));
}

TEST_F(LogFileTest, TailKeepsTheLastLinesOfTheWindow)
{
    ASSERT_TRUE(LogFile::makeFolder(folder()));
    const QString path = folder() + QStringLiteral("/tail.log");
    writeFile(path, "a\nb\nc\nd\n");
    struct Case {
        int lines;
        quint64 window;
        QString expected;
    };
    // Splitting the file at line feeds gives a, b, c, d and an empty piece, so 3 lines are c, d
    // and the empty one. The file has 8 bytes: a window of 5 starts at the line feed after b and
    // loses that empty remainder, while a window of 4 starts right at c, which is dropped although
    // it is whole.
    const Case cases[] = {
        {3, 96'000, QStringLiteral("c\nd\n")}, // the empty last piece counts as a line
        {1, 96'000, QString()},
        {0, 96'000, QString()},
        {-2, 96'000, QString()},
        {100, 96'000, QStringLiteral("a\nb\nc\nd\n")},
        {100, 5, QStringLiteral("c\nd\n")}, // the window begins inside a line, which is dropped
        {100, 4, QStringLiteral("d\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, window " << c.window);
        const auto tail = LogFile::tail(path, c.lines, c.window);
        ASSERT_TRUE(tail);
        EXPECT_EQ(*tail, c.expected);
    }

    writeFile(path, "no line feed at all");
    // The last 6 bytes hold no line feed, so there is no later line to start from and the partial
    // text is kept.
    EXPECT_EQ(LogFile::tail(path, 5, 6), QStringLiteral("at all"));

    writeFile(path, "ok \xff\xfe bad\n");
    // Each invalid byte turns into one replacement character, and the rest of the line survives.
    EXPECT_EQ(LogFile::tail(path, 5, 1000), QStringLiteral("ok \uFFFD\uFFFD bad\n"));

    writeFile(path, "");
    // An empty file and a missing one both give no value, unlike a request for 0 lines of a filled
    // file, which gives an empty string.
    EXPECT_FALSE(LogFile::tail(path, 5, 1000));
    EXPECT_FALSE(LogFile::tail(folder() + QStringLiteral("/missing.log"), 5, 1000));
}

} // namespace
} // namespace Velmor
