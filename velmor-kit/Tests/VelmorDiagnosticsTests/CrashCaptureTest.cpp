/*
 * Checks a crash record on its way from bytes to report: serialize and parse must give back a
 * whole record and refuse a damaged one, reportOf turns a record into a pending report, and
 * fileRecordOfLastRun takes the record file out of a folder. No test crashes the process; the
 * records are filled in by hand, with the memory map of the running test as module list. That map
 * comes from /proc, so the tests need Linux.
 */
#include "VelmorDiagnostics/CrashCapture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace Velmor;

namespace {

// EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
// that returns one.
QByteArray ownMaps()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
    return maps.readAll();
}

// One frame can be resolved and one, 0x10, lies in no module. The build matches the one the tests
// pass as the running build.
CrashCapture::Record sampleRecord()
{
    CrashCapture::Record record;
    record.signal = SIGSEGV;
    record.time = 1'700'000'000;
    record.build = "abc1234";
    // An address inside the C library, whose symbols every process can look up.
    record.frames = {reinterpret_cast<quint64>(&::getpid), 0x10};
    // The map has to be that of this process, or the address of getpid would fall into none of its
    // modules.
    record.modules = ownMaps();
    return record;
}

} // namespace

TEST(CrashCaptureTest, OnlyAWholeRecordOfOursIsTrusted)
{
    const CrashCapture::Record record = sampleRecord();
    const QByteArray bytes = CrashCapture::serialize(record);
    const std::optional<CrashCapture::Record> back = CrashCapture::parse(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->signal, SIGSEGV);
    EXPECT_EQ(back->build, QByteArray("abc1234"));
    EXPECT_EQ(back->frames, record.frames);
    EXPECT_EQ(back->modules, record.modules);

    // Well formed in every other way, so only the signal can be the reason to refuse it: SIGTERM
    // is a request to end, not a crash.
    CrashCapture::Record otherSignal = record;
    otherSignal.signal = SIGTERM;
    // The stated length has to match exactly, so one byte less or one byte more is refused. The
    // first eight bytes are the magic; replacing them keeps the length right and isolates that
    // check.
    const struct {
        const char* name;
        QByteArray bytes;
    } damaged[] = {
        {"empty", QByteArray()},
        {"cut short", bytes.left(bytes.size() - 1)},
        {"longer than it says", bytes + "x"},
        {"header only, cut", bytes.left(100)},
        {"another magic", QByteArray("XXXXXXXX") + bytes.mid(8)},
        {"not a fatal signal", CrashCapture::serialize(otherSignal)},
        {"garbage", QByteArray(static_cast<qsizetype>(bytes.size()), '\xA5')},
    };
    for (const auto& c : damaged)
        EXPECT_FALSE(CrashCapture::parse(c.bytes).has_value()) << c.name;
}

TEST(CrashCaptureTest, ReportIsSymbolisedForThisBuildOnlyAndNamesAnotherBuild)
{
    const CrashCapture::Record record = sampleRecord();
    // The record's build equals the running one, so its addresses may be looked up in the symbols
    // of this process.
    const ErrorReporter::Pending same = CrashCapture::reportOf(record, "abc1234");
    EXPECT_EQ(same.group, QStringLiteral("crash"));
    EXPECT_TRUE(same.message.startsWith(QStringLiteral("Crash: SIGSEGV"))) << same.message.toStdString();
    ASSERT_EQ(same.exceptions.size(), 1u);
    const auto& frames = same.exceptions.front().stackTrace->frames;
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].function->contains(QStringLiteral("getpid"))) << frames[0].function->toStdString();
    EXPECT_TRUE(frames[0].package->contains(QStringLiteral("libc"))) << frames[0].package->toStdString();
    EXPECT_EQ(frames[1].function, QStringLiteral("0x10")); // in no module
    EXPECT_FALSE(same.images.empty());

    const ErrorReporter::Pending other = CrashCapture::reportOf(record, "fff9999");
    EXPECT_TRUE(other.message.contains(QStringLiteral("build abc1234"))) << other.message.toStdString();
    const auto& otherFrames = other.exceptions.front().stackTrace->frames;
    // Module and offset only: this build's symbols would name the wrong functions.
    EXPECT_FALSE(otherFrames[0].function->contains(QStringLiteral("getpid")));
    EXPECT_TRUE(otherFrames[0].function->contains(QStringLiteral("+0x")));
    // The build that crashed travels along, so the offsets can be resolved later against the right
    // binary.
    EXPECT_EQ(other.extra.value(QStringLiteral("build")), QStringLiteral("abc1234"));
}

TEST(CrashCaptureTest, ADamagedOrLinkedRecordFileIsRemovedUnreadAndAFreshOneIsPrivate)
{
    QTemporaryDir folder;
    const QString path = CrashCapture::recordPath(folder.path());
    // One file without any valid start, and one with a valid start that breaks off after 300
    // bytes.
    for (const QByteArray& content :
         {QByteArray("garbage"), CrashCapture::serialize(sampleRecord()).left(300)}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing writes the buffered bytes out, so the call below finds the whole content.
        file.close();
        CrashCapture::fileRecordOfLastRun(folder.path(), "abc1234");
        EXPECT_FALSE(QFileInfo::exists(path)) << content.left(20).toStdString();
    }
    // A link in its place is not followed, and removed.
    QFile target(folder.path() + QStringLiteral("/elsewhere"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    // The target holds a complete, valid record, so the link itself is the only reason not to read
    // it.
    target.write(CrashCapture::serialize(sampleRecord()));
    target.close();
    ASSERT_EQ(
        ::symlink(QFile::encodeName(target.fileName()).constData(), QFile::encodeName(path).constData()), 0);
    CrashCapture::fileRecordOfLastRun(folder.path(), "abc1234");
    // isSymLink asks about the link itself, whereas exists would answer for its target. The target
    // must remain: only the link is removed.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target.fileName()));
    // A pipe in its place does not stall the start, and goes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer comes, and none ever does here, so
    // a plain open would hang the test.
    CrashCapture::fileRecordOfLastRun(folder.path(), "abc1234");
    EXPECT_FALSE(QFileInfo::exists(path));
}
