#include "Support/DesktopThumbnailer.h"

#include "TestSupport/TestHelpers.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

namespace {

// Thumbnailers of the test's own: scripts in its folder, each named by an entry for one file type, and a
// file of each type to ask for.
struct ScriptedThumbnailers {
    QTemporaryDir dir;
    QString entries = dir.filePath(QStringLiteral("thumbnailers"));

    // A script run for files of `suffix` (a type the MIME database knows by name), with the input, the
    // output and then the given extra argument; answers the file to ask for.
    QString add(const char* mimeType, const char* suffix, const QByteArray& body, const QString& extra = {})
    {
        const QString script = dir.filePath(QLatin1String(suffix) + QStringLiteral(".sh"));
        writeThumbnailerFile(script, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeThumbnailerFile(entries + u'/' + QLatin1String(suffix) + QStringLiteral(".thumbnailer"),
                             "[Thumbnailer Entry]\nExec=" + script.toUtf8() + " %i %o " + extra.toUtf8() +
                                 "\nMimeType=" + mimeType + ";\n");
        const QString input = dir.filePath(QStringLiteral("input.") + QLatin1String(suffix));
        writeThumbnailerFile(input, QByteArray(1024, '\0'));
        return input;
    }
};

// A script line that writes a small PNG to "$2".
QByteArray writesAPicture()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "echo " + png.toBase64() + " | base64 -d > \"$2\"";
}

// Whether the server was connected to within a moment.
bool connectedTo(QTcpServer& server)
{
    return server.waitForNewConnection(200);
}

} // namespace

// What a thumbnailer started ends with it, what it writes is bounded, and boxed in it sees neither the
// network nor the files beside the one it draws. Without the box the limits alone hold.
TEST(DesktopThumbnailerTest, WhatAThumbnailerStartsEndsWithItAndTheBoxKeepsItToItsFiles)
{
    ASSERT_TRUE(DesktopThumbnailer::bubblewrapWorks()) << "bubblewrap is a package of the build machine";
    for (const bool boxed : {true, false}) {
        SCOPED_TRACE(boxed ? "boxed" : "with limits only");
        ScriptedThumbnailers scripts;
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        const QString secret = scripts.dir.filePath(QStringLiteral("secret.txt"));
        writeThumbnailerFile(secret, "not for thumbnailers");
        const QString filled = scripts.dir.filePath(QStringLiteral("filled.bin"));
        constexpr qint64 outputLimit = 256 * 1024;

        const QString forks =
            scripts.add("application/x-tar", "tar",
                        "setsid sleep 3600.6161 &\n( sleep 3600.6262 ) &\n" + writesAPicture());
        const QString fills = scripts.add("application/x-cpio", "cpio", "cat /dev/zero > \"$3\"", filled);
        const QString peeks =
            scripts.add("application/rtf", "rtf", "[ -e \"$3\" ] && exit 1\n" + writesAPicture(), secret);
        const QString calls =
            scripts.add("application/x-bzip2", "bz2",
                        QByteArray("bash -c 'exec 3<>/dev/tcp/127.0.0.1/") +
                            QByteArray::number(server.serverPort()) + "' && exit 1\n" + writesAPicture());
        DesktopThumbnailer thumbnailer(DesktopThumbnailer::Options{.folders = {scripts.entries},
                                                                   .timeLimit = 20s,
                                                                   .outputSizeLimit = outputLimit,
                                                                   .useBubblewrap = boxed});

        // It drew its picture and went, and what it left running went with it.
        EXPECT_TRUE(thumbnailer.thumbnailPNG(forks, 720));
        EXPECT_FALSE(processRunning("3600.6161")) << "a process in a session of its own was left running";
        EXPECT_FALSE(processRunning("3600.6262")) << "a process in the background was left running";

        // Killed at the limit of a file's size, long before its time is up.
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(thumbnailer.thumbnailPNG(fills, 720));
        EXPECT_LT(timer.elapsed(), 10000);
        EXPECT_LE(QFileInfo(filled).size(), outputLimit);
        // The box shows it the one file it draws, nothing beside it.
        EXPECT_EQ(thumbnailer.thumbnailPNG(peeks, 720).has_value(), boxed);
        // And no network.
        EXPECT_EQ(thumbnailer.thumbnailPNG(calls, 720).has_value(), boxed);
        if (boxed) {
            EXPECT_FALSE(connectedTo(server));
        }
    }
}

// The quit ends the thumbnailers running at once, whatever they do, with everything they started, and
// none runs after it.
TEST(DesktopThumbnailerTest, TheQuitKillsTheThumbnailersRunningWithAllTheyStarted)
{
    for (const bool boxed : {true, false}) {
        SCOPED_TRACE(boxed ? "boxed" : "with limits only");
        ScriptedThumbnailers scripts;
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        const QList<QString> inputs{
            scripts.add("application/x-tar", "tar", "sleep 3600.7171"),
            scripts.add("application/x-cpio", "cpio", "setsid sleep 3600.7272 &\nsleep 3600.7373"),
            scripts.add("application/rtf", "rtf",
                        "i=0\nwhile :; do head -c 100000 /dev/zero > \"$TMPDIR/f$i\"; i=$((i+1)); done"),
            scripts.add("application/x-bzip2", "bz2",
                        QByteArray("while :; do bash -c 'exec 3<>/dev/tcp/127.0.0.1/") +
                            QByteArray::number(server.serverPort()) + "'; sleep 3600.7474; done"),
        };
        DesktopThumbnailer thumbnailer(DesktopThumbnailer::Options{
            .folders = {scripts.entries}, .timeLimit = 600s, .useBubblewrap = boxed});
        std::vector<std::thread> running;
        std::atomic<int> gaveNothing{0};
        for (const QString& input : inputs)
            running.emplace_back([&, input] {
                if (!thumbnailer.thumbnailPNG(input, 720))
                    ++gaveNothing;
            });
        ASSERT_TRUE(PellorinTest::waitUntil([] {
            return processRunning("3600.7171") && processRunning("3600.7272") &&
                   processRunning("3600.7373") && processRunning("3600.7474");
        }));
        QElapsedTimer timer;
        timer.start();
        DesktopThumbnailer::stopAll();
        for (std::thread& thread : running)
            thread.join();
        // A generous bound that only catches a wait for the time limit.
        EXPECT_LT(timer.elapsed(), 2000);
        EXPECT_EQ(gaveNothing, 4);
        for (const char* mark : {"3600.7171", "3600.7272", "3600.7373", "3600.7474"})
            EXPECT_FALSE(processRunning(mark)) << mark << " was left running";
        if (boxed) {
            EXPECT_FALSE(connectedTo(server));
        }
        // None starts after the quit.
        timer.restart();
        EXPECT_FALSE(thumbnailer.thumbnailPNG(inputs.first(), 720));
        EXPECT_LT(timer.elapsed(), 1000);
        DesktopThumbnailer::allowAgainAfterStop();
    }
}
