/*
 * Tests how a copied file gets a preview once its folder is granted: which paths count as inside a
 * folder, when the item becomes an image, when it gets just a thumbnail, and how granted folders
 * are stored. The preview tests write files under a temporary directory, ingest a clip of file
 * URLs into a store there, ask for a preview with a list of granted folders, and read the result
 * back from the store. The last test works on settings and folders and ingests no clip.
 */
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"
#include "Support/FolderAccess.h"

#include "TestSupport/TestImages.h"

#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>
#include <sys/types.h>

using namespace Pellorin;

namespace {

QByteArray imageBytes(int width, int height, const char* format)
{
    return PellorinTest::plainImage(width, height, Qt::darkCyan, format);
}

// Creates the parent folders as needed. A failed ASSERT_TRUE leaves this helper but not the test
// that called it, which goes on with the failure recorded. The file is closed on return, so the
// next step reads its full content.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Members are built in the order they are declared, so the directory exists before the store opens
// inside it, and the fixture lets go of the store before the directory is deleted.
class FolderAccessTest : public testing::Test {
protected:
    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }

    // A file item as a file manager's copy makes it: one file URL per file, nothing else.
    QUuid fileItem(const QStringList& files, const QList<CapturedClip::Flavor>& extra = {})
    {
        // Each file URL carries its position as the index, so two files give 0 and 1. An extra
        // flavor with index 0 shares the index of the first file.
        QList<CapturedClip::Flavor> flavors;
        for (qsizetype index = 0; index < files.size(); ++index)
            flavors.append({PasteboardTypes::fileURL, QUrl::fromLocalFile(files[index]).toEncoded(), index});
        flavors += extra;
        return store->ingest(CapturedClip(flavors, QDateTime::currentDateTimeUtc()), false)->itemID();
    }

    // Passes a thumbnail folder inside the temporary directory, so that what the desktop has
    // cached for the person running the test cannot change the outcome.
    bool addPreview(const QUuid& id, const QStringList& folders)
    {
        return FolderAccess::addPreview(id, folders, *store, path(QStringLiteral("cache/thumbnails")));
    }

    QTemporaryDir dir;
    std::shared_ptr<ClipStore> store =
        ClipStore::open(dir.path() + QStringLiteral("/data"), QStringLiteral("dev"));
};

} // namespace

// Sets real folders beside links that lead in and out, then asks for each pair whether the folder
// holds the file. Comparing the paths as written would go wrong both ways: DesktopLink would not
// cover a file in Desktop, and Desktop/../outside would seem to lie in Desktop.
TEST_F(FolderAccessTest, ContainmentIsDecidedOnRealPaths)
{
    QDir().mkpath(path(QStringLiteral("Desk")));
    QDir().mkpath(path(QStringLiteral("Desktop/sub")));
    QDir().mkpath(path(QStringLiteral("outside")));
    writeFile(path(QStringLiteral("Desktop/sub/a.txt")), "a");
    writeFile(path(QStringLiteral("Desk/b.txt")), "b");
    writeFile(path(QStringLiteral("outside/secret.txt")), "s");
    // QFile::link takes the target first and the name of the link second.
    QFile::link(path(QStringLiteral("Desktop")), path(QStringLiteral("DesktopLink")));
    QFile::link(path(QStringLiteral("outside/secret.txt")), path(QStringLiteral("Desktop/escape.txt")));
    QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("Desktop/escapeDir")));

    const struct {
        const char* file;
        const char* folder;
        bool contained;
    } cases[] = {
        {"Desktop/sub/a.txt", "Desktop", true},
        {"Desktop/sub/a.txt", "Desk", false}, // a sibling whose name starts the same
        {"Desk/b.txt", "Desktop", false},
        {"Desktop/sub/a.txt", "DesktopLink", true}, // a folder granted through a link covers its target
        {"DesktopLink/sub/a.txt", "Desktop", true},
        {"Desktop/escape.txt", "Desktop", false}, // a link inside that leads out grants nothing
        {"Desktop/escapeDir/secret.txt", "Desktop", false},
        {"Desktop/../outside/secret.txt", "Desktop", false},
        {"Desktop/missing.txt", "Desktop", false},
        {"Desktop/sub/a.txt", "Missing", false},
    };
    for (const auto& testCase : cases) {
        const auto found = FolderAccess::containingFolder(path(QString::fromUtf8(testCase.file)),
                                                          {path(QString::fromUtf8(testCase.folder))});
        EXPECT_EQ(found.has_value(), testCase.contained) << testCase.file << " in " << testCase.folder;
    }
    // The root already ends in a slash, so a prefix test that adds a separator to the folder would
    // look for two slashes and miss what lies below.
    EXPECT_TRUE(FolderAccess::containingFolder(path(QStringLiteral("Desk/b.txt")), {QStringLiteral("/")}));
}

// PNG and JPEG files keep their type, while GIF and BMP files come out as PNG. The width of the
// stored item shows that the picture was really read: 40 for the 40 x 30 ones, 1 for the GIF.
TEST_F(FolderAccessTest, ASingleImageFileInAGrantedFolderBecomesAnImageItem)
{
    const QString granted = path(QStringLiteral("Pictures"));
    // Qt writes no GIF: a 1 x 1 one by hand.
    const QByteArray gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
        43);
    const struct {
        const char* name;
        QByteArray bytes;
        QString type;
        int width;
    } cases[] = {
        {"shot.png", imageBytes(40, 30, "PNG"), PasteboardTypes::png, 40},
        {"photo.jpg", imageBytes(40, 30, "JPEG"), PasteboardTypes::jpeg, 40},
        {"anim.gif", gif, PasteboardTypes::png, 1}, // kept as PNG
        {"old.bmp", imageBytes(40, 30, "BMP"), PasteboardTypes::png, 40},
    };
    for (const auto& testCase : cases) {
        const QString file = granted + u'/' + QString::fromUtf8(testCase.name);
        writeFile(file, testCase.bytes);
        const QUuid id = fileItem({file});
        EXPECT_TRUE(addPreview(id, {granted})) << testCase.name;
        const auto item = store->item(id);
        EXPECT_EQ(item->kind, ClipKind::image) << testCase.name;
        // The comparison includes the order: the file URL from the copy stays first and the image
        // type follows it.
        EXPECT_EQ(store->representationTypes(id), (QStringList{PasteboardTypes::fileURL, testCase.type}))
            << testCase.name;
        EXPECT_EQ(item->imageWidth, testCase.width) << testCase.name;
    }
}

// The refused files differ in their reason: the place, the target of a link, a FIFO, a directory,
// the size. A refusal must leave the item as it was, so its kind and the absence of a thumbnail
// are checked besides the return value.
TEST_F(FolderAccessTest, WhatLiesOutsideOrIsNoPlainFileGetsNoPreview)
{
    const QString granted = path(QStringLiteral("granted"));
    const QString outside = path(QStringLiteral("elsewhere/pic.png"));
    writeFile(outside, imageBytes(10, 10, "PNG"));
    writeFile(granted + QStringLiteral("/pic.png"), imageBytes(10, 10, "PNG"));
    QFile::link(outside, granted + QStringLiteral("/link.png"));
    // A FIFO named like an image: opening it for reading would wait for a writer forever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(granted + QStringLiteral("/pipe.png")).constData(), 0600), 0);
    QDir().mkpath(granted + QStringLiteral("/folder.png"));
    // One byte over the limit: not even a thumbnail.
    writeFile(granted + QStringLiteral("/huge.png"), QByteArray(FolderAccess::imageSizeLimit + 1, '\0'));

    for (const QString& file :
         {outside, granted + QStringLiteral("/link.png"), granted + QStringLiteral("/pipe.png"),
          granted + QStringLiteral("/folder.png"), granted + QStringLiteral("/huge.png")}) {
        const QUuid id = fileItem({file});
        EXPECT_FALSE(addPreview(id, {granted})) << file.toStdString();
        EXPECT_EQ(store->item(id)->kind, ClipKind::file);
        EXPECT_FALSE(store->item(id)->thumbnailHash.has_value());
    }

    // A file URL together with another flavor is not a plain file copy.
    const QUuid mixed =
        fileItem({granted + QStringLiteral("/pic.png")}, {{PasteboardTypes::plainText, "pic.png", 0}});
    // The picture itself lies in the granted folder and is small, so the added text flavor is what
    // makes the difference here.
    EXPECT_FALSE(addPreview(mixed, {granted}));
    // No granted folder, no preview.
    EXPECT_FALSE(addPreview(fileItem({granted + QStringLiteral("/pic.png")}), {}));
}

TEST_F(FolderAccessTest, AnImageAtTheSizeLimitStillGetsAPreview)
{
    const QString granted = path(QStringLiteral("granted"));
    QByteArray bytes = imageBytes(16, 16, "PNG");
    // Pads the file to exactly the limit: a PNG of 100 bytes gets the limit minus 100 zeros. With
    // the file of one byte more in the test before, this fixes the limit as still allowed.
    bytes.append(QByteArray(FolderAccess::imageSizeLimit - bytes.size(), '\0')); // trailing bytes after IEND
    writeFile(granted + QStringLiteral("/big.png"), bytes);
    const QUuid id = fileItem({granted + QStringLiteral("/big.png")});
    EXPECT_TRUE(addPreview(id, {granted}));
}

// With several files the item stays a file item and gets a thumbnail instead of an image. The
// first picture is 2:1 and the second square, so the shape of the thumbnail tells which one was
// drawn.
TEST_F(FolderAccessTest, SeveralFilesGetAThumbnailOfTheFirst)
{
    const QString granted = path(QStringLiteral("granted"));
    writeFile(granted + QStringLiteral("/one.png"), imageBytes(800, 400, "PNG"));
    writeFile(granted + QStringLiteral("/two.png"), imageBytes(10, 10, "PNG"));
    const QUuid id = fileItem({granted + QStringLiteral("/one.png"), granted + QStringLiteral("/two.png")});
    EXPECT_TRUE(addPreview(id, {granted}));
    const auto item = store->item(id);
    EXPECT_EQ(item->kind, ClipKind::file);
    ASSERT_TRUE(item->thumbnailHash.has_value());
    QImage thumbnail;
    ASSERT_TRUE(thumbnail.loadFromData(*store->blobData(*item->thumbnailHash)));
    // The longer side is scaled to the thumbnail size and the other follows: 800 x 400 gives full
    // width and half of it as height.
    EXPECT_EQ(thumbnail.width(), FolderAccess::thumbnailPixelSize);
    EXPECT_EQ(thumbnail.height(), FolderAccess::thumbnailPixelSize / 2);
}

// Plants thumbnails in the cache folder as a file manager would leave them, under a name made from
// the MD5 of the file's URI as the freedesktop.org thumbnail standard has it. URI and modification
// time inside the picture must both match the file before it is used.
TEST_F(FolderAccessTest, TheDesktopsThumbnailIsUsedOnlyForTheSameFileAndTime)
{
    const QString granted = path(QStringLiteral("granted"));
    const QString document = granted + QStringLiteral("/report.pdf");
    writeFile(document, "%PDF-1.4 not really");
    const QByteArray uri = QUrl::fromLocalFile(document).toEncoded();
    const QString cached =
        path(QStringLiteral("cache/thumbnails/large/")) +
        QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
        QStringLiteral(".png");
    // Overwrites the same cache file each time, so the three steps differ in the recorded URI and
    // time and not in where the thumbnail is found.
    const auto writeThumbnail = [&](const QByteArray& thumbUri, qint64 mtime) {
        QImage image(256, 128, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(thumbUri));
        image.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        QDir().mkpath(QFileInfo(cached).absolutePath());
        ASSERT_TRUE(image.save(cached, "PNG"));
    };
    // Thumb::MTime is counted in whole seconds, so the file's time is taken in the same unit.
    const qint64 mtime = QFileInfo(document).lastModified().toSecsSinceEpoch();

    // Stale (the file changed since) or made for another file: not used, and a PDF that its thumbnailer
    // cannot read has no other preview.
    writeThumbnail(uri, mtime - 10);
    EXPECT_FALSE(addPreview(fileItem({document}), {granted}));
    writeThumbnail("file:///elsewhere/report.pdf", mtime);
    EXPECT_FALSE(addPreview(fileItem({document, granted + QStringLiteral("/x")}), {granted}));

    writeThumbnail(uri, mtime);
    // The second name differs from the one used before, so no two steps ingest the same list of
    // files. The thumbnail still comes from the first file.
    const QUuid id = fileItem({document, granted + QStringLiteral("/y")});
    EXPECT_TRUE(addPreview(id, {granted}));
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(*store->blobData(*store->item(id)->thumbnailHash)));
    // The document cannot be drawn, so a picture of this size can come from the cache alone.
    EXPECT_EQ(stored.size(), QSize(256, 128));
}

namespace {

// A one-page PDF filled with red, its cross-reference table counted out.
QByteArray redPDF()
{
    const QByteArray content = "1 0 0 rg 0 0 200 100 re f";
    // Objects are numbered by their place in this list, starting at 1: catalog, page tree, page,
    // content. The references such as 2 0 R rely on that order, and the stream length is taken
    // from the content, here 25 bytes.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype index = 0; index < objects.size(); ++index) {
        // The offset is noted before the object is appended, since the table must point at its
        // first byte. The header takes 9 bytes, so the first object is at 9.
        offsets.append(pdf.size());
        pdf += QByteArray::number(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has one entry more than there are objects, because entry 0 heads the list of free
    // ones: 4 objects give 5 entries.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes long, hence the padding to ten digits and the space
    // before the line break. Offset 9 becomes 0000000009 00000 n.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

// The thumbnailers Debian installs for PDFs (evince) and office documents (libgsf-bin) draw the preview of
// a file no file manager has shown yet.
TEST_F(FolderAccessTest, DocumentsGetTheirPreviewFromTheDesktopsThumbnailers)
{
    // Both documents go into the granted folder first, since a file outside it would be refused
    // before a thumbnailer had its turn.
    const QString granted = path(QStringLiteral("granted"));
    writeFile(granted + QStringLiteral("/report.pdf"), redPDF());
    QFile::copy(QStringLiteral(QT_TESTCASE_SOURCEDIR "/App/Tests/PellorinAppTests/Fixtures/letter.odt"),
                granted + QStringLiteral("/letter.odt"));
    const struct {
        const char* name;
        QColor colour;
        QSize shape; // width to height
    } cases[] = {
        {"report.pdf", Qt::red, QSize(2, 1)},  // the page, 200 x 100 points
        {"letter.odt", Qt::blue, QSize(4, 3)}, // the picture the document carries, 64 x 48
    };
    for (const auto& testCase : cases) {
        const QUuid id = fileItem({granted + u'/' + QLatin1String(testCase.name)});
        ASSERT_TRUE(addPreview(id, {granted})) << testCase.name;
        const auto item = store->item(id);
        EXPECT_EQ(item->kind, ClipKind::file) << testCase.name;
        ASSERT_TRUE(item->thumbnailHash.has_value()) << testCase.name;
        QImage thumbnail;
        ASSERT_TRUE(thumbnail.loadFromData(*store->blobData(*item->thumbnailHash))) << testCase.name;
        EXPECT_LE(std::max(thumbnail.width(), thumbnail.height()), FolderAccess::thumbnailPixelSize);
        // Compares the ratio of the sides, as the size itself depends on the thumbnailer: 2.0 for
        // the page and about 1.33 for the picture, each give or take 0.05.
        EXPECT_NEAR(double(thumbnail.width()) / thumbnail.height(),
                    double(testCase.shape.width()) / testCase.shape.height(), 0.05)
            << testCase.name;
        const QColor middle = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2);
        // Adds up the distances of the three channels, which leaves room for scaling and colour
        // conversion. A middle of (250, 10, 10) is 25 away from red and passes.
        EXPECT_LT(std::abs(middle.red() - testCase.colour.red()) +
                      std::abs(middle.green() - testCase.colour.green()) +
                      std::abs(middle.blue() - testCase.colour.blue()),
                  60)
            << testCase.name << ": " << middle.name().toStdString();
    }
}

// Follows the list of folders through adding, adding again, cancelling, removing and a restart.
// The name with a comma is there because an INI file separates the entries of a list with commas.
TEST_F(FolderAccessTest, GrantedFoldersPersistAsPathsAndStaleOnesAreDropped)
{
    QSettings defaults(path(QStringLiteral("config/Pellorin.conf")), QSettings::IniFormat);
    const QString a = path(QStringLiteral("A")), b = path(QStringLiteral("B, with comma")),
                  gone = path(QStringLiteral("Gone"));
    QDir().mkpath(a);
    QDir().mkpath(b);
    QDir().mkpath(gone);
    std::optional<QStringList> answer = QStringList{a, b, gone};
    QString startedIn;
    // Stands in for the folder dialog. It holds answer by reference, so the test decides before
    // each add() what is picked; nullopt means the dialog was cancelled.
    FolderAccess access(defaults, [&](const QString& start) {
        startedIn = start;
        return answer;
    });
    access.setBackfilledUntil(QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(access.add());
    EXPECT_EQ(startedIn, FolderAccess::realHomeDirectory());
    EXPECT_EQ(access.folders(), (QStringList{a, b, gone}));
    // A new grant sets the date back to the distant past, so that items from before the grant are
    // looked at again.
    EXPECT_EQ(access.backfilledUntil(), FolderAccess::distantPast());

    // Already granted: still a confirmation, and the backfill starts over.
    access.setBackfilledUntil(QDateTime::currentDateTimeUtc());
    // The trailing slash must not make a second entry of a folder that is already there, so the
    // count stays at 3.
    answer = QStringList{a + QStringLiteral("/")};
    EXPECT_TRUE(access.add());
    EXPECT_EQ(access.folders().size(), 3);
    EXPECT_EQ(access.backfilledUntil(), FolderAccess::distantPast());
    answer = std::nullopt;
    EXPECT_FALSE(access.add());

    access.remove(path(QStringLiteral("not granted")));
    access.remove(a);
    EXPECT_EQ(access.folders(), (QStringList{b, gone}));

    // Prepares the restart: one stored folder has vanished from disk, and the settings hold a
    // folder under the legacy key.
    QDir(gone).removeRecursively();
    defaults.setValue(FolderAccess::legacyFolderKey, a);
    defaults.setValue(FolderAccess::legacyBackfillDateKey, QStringLiteral("2020-01-01T00:00:00Z"));
    FolderAccess next(defaults, [](const QString&) { return std::nullopt; });
    next.migrateLegacyBookmark();
    next.restore();
    // The migrated folder is added after the stored ones, and the vanished one is dropped: b and
    // gone with a added leaves b, a.
    EXPECT_EQ(next.folders(), (QStringList{b, a}));
    EXPECT_FALSE(defaults.contains(FolderAccess::legacyFolderKey));
    EXPECT_FALSE(defaults.contains(FolderAccess::legacyBackfillDateKey));
    // Reads through a separate QSettings object, so that the shortened list is shown to be in the
    // settings and not just in the memory of this FolderAccess.
    EXPECT_EQ(
        QSettings(defaults.fileName(), QSettings::IniFormat).value(FolderAccess::foldersKey).toStringList(),
        (QStringList{b, a}));
}
