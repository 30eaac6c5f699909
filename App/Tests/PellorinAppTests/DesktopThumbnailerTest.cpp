#include "Support/DesktopThumbnailer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Pellorin;
using namespace std::chrono_literals;

namespace {

void writeThumbnailerFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Whether a process whose command line holds the text still runs.
bool processRunning(const QByteArray& text)
{
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.read(4096).replace('\0', ' ').contains(text))
            return true;
    }
    return false;
}

} // namespace

TEST(DesktopThumbnailerTest, ExecLinesSplitIntoArgumentsWithTheirFieldsFilledIn)
{
    const QString input = QStringLiteral("/home/u/My Files/$(touch x); rm -rf ~.pdf");
    const QString uri = QStringLiteral("file:///home/u/My%20Files/$(touch%20x);%20rm%20-rf%20~.pdf");
    const struct {
        const char* exec;
        std::optional<QStringList> expected;
    } cases[] = {
        {"evince-thumbnailer -s %s %u %o", QStringList{"evince-thumbnailer", "-s", "256", uri, "/t/out.png"}},
        // The input stays one argument whatever it holds: no shell ever sees it.
        {"gsf-office-thumbnailer -i %i -o %o -s %s",
         QStringList{"gsf-office-thumbnailer", "-i", input, "-o", "/t/out.png", "-s", "256"}},
        {"\"/opt/my tools/thumb\"  --size=%s\t%i", QStringList{"/opt/my tools/thumb", "--size=256", input}},
        {"thumb \"quoted \\\"%i\\\"\" 100%%", QStringList{"thumb", "quoted \"%i\"", "100%"}},
        {"thumb \"open quote", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(DesktopThumbnailer::arguments(QString::fromUtf8(testCase.exec), input,
                                                QStringLiteral("/t/out.png"), 256),
                  testCase.expected)
            << testCase.exec;
}

TEST(DesktopThumbnailerTest, EntriesAreReadFromTheirGroupOnly)
{
    const auto entry = DesktopThumbnailer::parseEntry(
        "# comment\n[Other]\nExec=wrong %o\n[Thumbnailer Entry]\nTryExec=thumb\nExec=thumb %i %o\n"
        "MimeType=application/pdf;image/x-eps;\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->tryExec, QStringLiteral("thumb"));
    EXPECT_EQ(entry->exec, QStringLiteral("thumb %i %o"));
    EXPECT_EQ(entry->mimeTypes,
              (QStringList{QStringLiteral("application/pdf"), QStringLiteral("image/x-eps")}));
    EXPECT_FALSE(DesktopThumbnailer::parseEntry("[Thumbnailer Entry]\nMimeType=application/pdf;\n"));
    EXPECT_FALSE(DesktopThumbnailer::parseEntry("[Thumbnailer Entry]\nExec=thumb %i %o\n"));
    EXPECT_FALSE(DesktopThumbnailer::parseEntry(""));
}

// Thumbnailers that misbehave, as entries of a folder of the test's own: none gives a preview, none
// outlives its time, and what one started is ended with it.
TEST(DesktopThumbnailerTest, AThumbnailerThatHangsFailsOrWritesGarbageGivesNothing)
{
    QTemporaryDir dir;
    const QString entries = dir.filePath(QStringLiteral("thumbnailers"));
    const auto entry = [&](const char* name, const char* exec, const char* mimeType) {
        writeThumbnailerFile(entries + u'/' + QLatin1String(name) + QStringLiteral(".thumbnailer"),
                             QByteArray("[Thumbnailer Entry]\nExec=") + exec + "\nMimeType=" + mimeType +
                                 ";\n");
    };
    // A hang that also leaves a child behind, which must go with it.
    entry("hangs", "sh -c \"sleep 3600.4242 & sleep 3600.4343\" %o", "application/x-tar");
    entry("garbage", "cp %i %o", "application/rtf");
    entry("fails", "false %i %o", "application/x-cpio");
    entry("missing", "/nonexistent/thumbnailer %i %o", "application/x-7z-compressed");
    entry("silent", "true %i %o", "application/x-bzip2");
    DesktopThumbnailer thumbnailer(DesktopThumbnailer::Options{.folders = {entries}, .timeLimit = 1000ms});

    writeThumbnailerFile(dir.filePath(QStringLiteral("a.tar")), QByteArray(1024, '\0'));
    writeThumbnailerFile(dir.filePath(QStringLiteral("b.rtf")), "{\\rtf1 not a picture}");
    writeThumbnailerFile(dir.filePath(QStringLiteral("c.cpio")), "070707");
    writeThumbnailerFile(dir.filePath(QStringLiteral("d.7z")), "7z\xbc\xaf\x27\x1c");
    writeThumbnailerFile(dir.filePath(QStringLiteral("e.bz2")), "BZh91AY&SY");
    writeThumbnailerFile(dir.filePath(QStringLiteral("notes.txt")), "no thumbnailer for text here");
    for (const char* name : {"a.tar", "b.rtf", "c.cpio", "d.7z", "e.bz2", "notes.txt"}) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(thumbnailer.thumbnailPNG(dir.filePath(QLatin1String(name)), 720), std::nullopt) << name;
        EXPECT_LT(timer.elapsed(), 6000) << name;
    }
    EXPECT_FALSE(processRunning("3600.4242")) << "the hanging thumbnailer's child was left running";
    EXPECT_FALSE(processRunning("3600.4343")) << "the hanging thumbnailer was left running";
    EXPECT_EQ(QDir::temp().entryList({QStringLiteral("pellorin-thumbnail-*")}, QDir::Dirs), QStringList())
        << "its output folder is removed";
}
