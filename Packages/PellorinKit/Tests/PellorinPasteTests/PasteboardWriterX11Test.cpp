/*
 * Writes through PasteboardWriter to the real X11 clipboard and reads the result back with xclip,
 * a separate client process, so the checks cover target names and bytes as other programs receive
 * them. The pasteboard in each test owns the selection and has to stay alive, with the event loop
 * turning, while xclip asks for data. Promised TIFFs are therefore converted in answer to a real
 * request. The last two tests need no reader: they check the return value without a server and the
 * change count right after a write.
 */
#include "PellorinPaste/PasteboardWriter.h"

#include "PellorinCore/PasteboardTypes.h"
#include "Platform/X11/Pasteboard/X11Pasteboard.h"

#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestImages.h"
#include "TestSupport/Xclip.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Pellorin;
using namespace PellorinTest;
namespace Types = Pellorin::PasteboardTypes;

namespace {

// There is no sort index here, so representations of one entry keep the order they have in the
// group.
ClipRepresentation rep(const QString& type, const QByteArray& data, qint64 entry = 0)
{
    ClipRepresentation r;
    r.type = type;
    r.data = data;
    r.entryIndex = entry;
    return r;
}

QByteArray pngOf(int width, int height)
{
    return PellorinTest::plainImage(width, height, Qt::blue);
}

// Another X client reads the clipboard while our event loop turns to answer it.
QStringList targets()
{
    // TARGETS is the standard X11 request for the formats on offer. xclip prints one name per
    // line, and skipping empty parts drops the piece after the last line break.
    return QString::fromUtf8(PellorinTest::xclipPaste(QStringLiteral("TARGETS")))
        .split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(PasteboardWriterX11Test, TextGoesOutUnderEveryTextTargetWithTheMarker)
{
    Platform::X11Pasteboard pasteboard;
    const QString text = QStringLiteral("written by Pellorin ✓");
    ASSERT_TRUE(PasteboardWriter::write(
        PasteboardWriter::Group{rep(Types::plainText, text.toUtf8()), rep(Types::html, "<b>written</b>")},
        false, pasteboard));
    const QStringList offered = targets();
    // The names are spelled out as other clients see them, so a change to a constant or to the
    // mapping of types to targets fails here.
    for (const char* target : {"app.pellorin.own", "UTF8_STRING", "text/plain;charset=utf-8", "text/html"})
        EXPECT_TRUE(offered.contains(QString::fromLatin1(target))) << target << qPrintable(offered.join(' '));
    EXPECT_EQ(QString::fromUtf8(PellorinTest::xclipPaste(QStringLiteral("UTF8_STRING"))), text);
    EXPECT_EQ(PellorinTest::xclipPaste(QStringLiteral("text/html")), QByteArray("<b>written</b>"));

    ASSERT_TRUE(PasteboardWriter::writePlainText(QStringLiteral("plain only"), pasteboard));
    // The marker has to come with this shorter way of writing as well, since it doesn't go through
    // a group of representations.
    EXPECT_TRUE(targets().contains(QStringLiteral("app.pellorin.own")));
    EXPECT_EQ(PellorinTest::xclipPaste(QStringLiteral("UTF8_STRING")), QByteArray("plain only"));
}

TEST(PasteboardWriterX11Test, PNGImageAlsoOffersADecodableTIFF)
{
    Platform::X11Pasteboard pasteboard;
    // Width and height differ, so swapped dimensions in the converted TIFF would be noticed.
    const QByteArray png = pngOf(37, 21);
    ASSERT_TRUE(PasteboardWriter::write(PasteboardWriter::Group{rep(Types::png, png)}, false, pasteboard));
    const QStringList offered = targets();
    EXPECT_TRUE(offered.contains(QStringLiteral("image/png")));
    EXPECT_TRUE(offered.contains(QStringLiteral("image/tiff")));
    EXPECT_TRUE(offered.contains(QStringLiteral("app.pellorin.own")));
    // The stored PNG is handed out byte for byte; only the TIFF is produced by conversion.
    EXPECT_EQ(PellorinTest::xclipPaste(QStringLiteral("image/png")), png);

    QByteArray tiff = PellorinTest::xclipPaste(QStringLiteral("image/tiff"));
    // The buffer reads from this array without taking ownership, so the array has to outlive the
    // reader.
    QBuffer buffer(&tiff);
    QImageReader reader(&buffer, "tiff");
    // Decodes the pixels and not just the header, so a cut-off transfer would fail here even if
    // the size could still be read.
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << qPrintable(reader.errorString());
    EXPECT_EQ(image.size(), QSize(37, 21));
}

TEST(PasteboardWriterX11Test, BrokenPNGAnswersNoTIFFAndKeepsServing)
{
    Platform::X11Pasteboard pasteboard;
    // The signature is valid, but no PNG chunk follows it. The length of 20 covers 8 signature
    // bytes, 11 characters and the literal's closing zero, so the comparison below also shows that
    // a zero byte survives the transfer.
    const QByteArray broken("\x89PNG\r\n\x1a\n not really", 20);
    ASSERT_TRUE(PasteboardWriter::write(PasteboardWriter::Group{rep(Types::png, broken)}, false, pasteboard));
    // The failed conversion must end in an answer without data. The PNG request has to come after
    // it, as it proves that the owner still serves the selection.
    EXPECT_TRUE(PellorinTest::xclipPaste(QStringLiteral("image/tiff")).isEmpty());
    EXPECT_EQ(PellorinTest::xclipPaste(QStringLiteral("image/png")), broken);
}

TEST(PasteboardWriterX11Test, FilesGoOutAsAFileList)
{
    Platform::X11Pasteboard pasteboard;
    // Two entries make two items, but an X11 selection has a single value per target, so the file
    // URLs of both are joined into one list in entry order.
    ASSERT_TRUE(
        PasteboardWriter::write(PasteboardWriter::Group{rep(Types::fileURL, "file:///tmp/one%20a.txt", 0),
                                                        rep(Types::fileURL, "file:///tmp/two.png", 1)},
                                false, pasteboard));
    const QStringList offered = targets();
    EXPECT_TRUE(offered.contains(QStringLiteral("text/uri-list"))) << qPrintable(offered.join(' '));
    EXPECT_TRUE(offered.contains(QStringLiteral("x-special/gnome-copied-files")));
    EXPECT_TRUE(offered.contains(QStringLiteral("app.pellorin.own")));
    // Lines of text/uri-list end in CRLF. The %20 in the first URL must arrive still escaped.
    const QStringList uris = QString::fromUtf8(PellorinTest::xclipPaste(QStringLiteral("text/uri-list")))
                                 .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(uris, (QStringList{QStringLiteral("file:///tmp/one%20a.txt"),
                                 QStringLiteral("file:///tmp/two.png")}));
    // This target starts with the action, "copy", and then has one URI per line, separated by
    // plain line feeds with none at the end.
    EXPECT_EQ(PellorinTest::xclipPaste(QStringLiteral("x-special/gnome-copied-files")),
              QByteArray("copy\nfile:///tmp/one%20a.txt\nfile:///tmp/two.png"));
}

TEST(PasteboardWriterX11Test, WriteWithoutAServerFails)
{
    // A display number with no server behind it: constructing the pasteboard has to work all the
    // same, and the failure is reported by each write.
    Platform::X11Pasteboard pasteboard(QStringLiteral(":65000"));
    EXPECT_FALSE(PasteboardWriter::writePlainText(QStringLiteral("nowhere"), pasteboard));
    EXPECT_FALSE(PasteboardWriter::write(PasteboardWriter::Group{rep(Types::plainText, "nowhere")}, false,
                                         pasteboard));
}

TEST(PasteboardWriterX11Test, WriteCountsItsOwnChangeBeforeReturning)
{
    Platform::X11Pasteboard pasteboard;
    // Nothing turns the event loop between the write and the second reading, so the count has to
    // move inside the write. A count that waited for the server's notice would let a caller
    // mistake its own write for someone else's.
    const qint64 before = pasteboard.changeCount();
    ASSERT_TRUE(PasteboardWriter::writePlainText(QStringLiteral("counted"), pasteboard));
    EXPECT_NE(pasteboard.changeCount(), before);
}
