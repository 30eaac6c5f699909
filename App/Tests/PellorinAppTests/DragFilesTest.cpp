/*
 * Checks how dragged data reaches the disk: the folder it goes to, the modes of folder and file,
 * the name a file gets and when an old entry is removed. The fixture points XDG_RUNTIME_DIR at a
 * temporary folder before a test, so the code under test builds its folders there. Tests then
 * compare the paths and modes found on disk, or call the naming and age rules directly with values
 * of their own.
 */
#include "Panel/DragFiles.h"

#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace Pellorin;

namespace {

mode_t modeOf(const QString& path)
{
    // lstat looks at a link itself, not at what it points to. The mask drops the file type; a path
    // that can't be read gives 0, which matches none of the modes expected here.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class DragFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous); }

    QString dragFolder() const { return runtime.path() + QStringLiteral("/pellorin/Drag"); }

    QTemporaryDir runtime;
    QByteArray previous;
};

ClipItem itemTitled(std::optional<QString> title, const QString& preview = QStringLiteral("photo.png"))
{
    ClipItem item;
    item.kind = ClipKind::image;
    item.title = std::move(title);
    item.previewText = preview;
    return item;
}

} // namespace

TEST_F(DragFilesTest, FilesArePrivateAndEachInAFolderOfItsOwn)
{
    const auto first = DragFiles::write("image bytes", QStringLiteral("Same.png"));
    const auto second = DragFiles::write("other bytes", QStringLiteral("Same.png"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second) << "two drags with one name overwrite nothing";
    EXPECT_TRUE(first->startsWith(dragFolder() + QLatin1Char('/')));
    EXPECT_EQ(modeOf(runtime.path() + QStringLiteral("/pellorin")), 0700u);
    EXPECT_EQ(modeOf(dragFolder()), 0700u);
    // The file's parent is the folder made for this one drag, which keeps the two equal names
    // apart.
    EXPECT_EQ(modeOf(QFileInfo(*first).path()), 0700u);
    EXPECT_EQ(modeOf(*first), 0600u);
    QFile file(*first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("image bytes"));
}

TEST_F(DragFilesTest, APlantedLinkOrAForeignFolderIsNeverUsed)
{
    // Someone made our folder a link to a place of their choosing.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), runtime.path() + QStringLiteral("/pellorin")));
    EXPECT_FALSE(DragFiles::write("secret", QStringLiteral("a.png")).has_value());
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << "nothing was written through the link";

    // Without a runtime folder the per-user folder in the temporary folder is used, with the same care.
    qputenv("XDG_RUNTIME_DIR", "");
    const auto folder = DragFiles::dragFolder();
    ASSERT_TRUE(folder);
    // The user id in the name keeps users of one shared temporary folder apart.
    EXPECT_EQ(*folder, QDir::tempPath() + QStringLiteral("/pellorin-%1/Drag").arg(::getuid()));
    EXPECT_EQ(modeOf(QFileInfo(*folder).path()), 0700u);
}

TEST_F(DragFilesTest, LooseFolderModesAreTightened)
{
    ASSERT_TRUE(QDir().mkpath(dragFolder()));
    ::chmod(QFile::encodeName(dragFolder()).constData(), 0777);
    ASSERT_TRUE(DragFiles::dragFolder());
    EXPECT_EQ(modeOf(dragFolder()), 0700u);
}

TEST_F(DragFilesTest, FileNamesAreCleanAndFitTheFileSystem)
{
    struct Case {
        ClipItem item;
        QString type;
        QString expected;
    };
    const QString longTitle = QString(120, QLatin1Char('x'));
    // 100 characters of three bytes each: the name must be cut to 255 bytes before the extension.
    const QString wideTitle = QString(100, QChar(0x4E2D));
    // Slash and colon become dashes, outer spaces and control characters go. A title with nothing
    // left gives way to the preview text, whose own extension isn't doubled; a preview of several
    // lines gives way to "Pellorin" and the number passed in. The wide title keeps 83 characters:
    // 83 * 3 + 4 for ".png" is 253 bytes, while 84 would make 256.
    const QList<Case> cases{
        {itemTitled(QStringLiteral("a/b: c ")), QStringLiteral("public.png"), QStringLiteral("a-b- c.png")},
        {itemTitled(QStringLiteral("   "), QStringLiteral("holiday.jpeg")), QStringLiteral("public.jpeg"),
         QStringLiteral("holiday.jpeg")},
        {itemTitled(std::nullopt, QStringLiteral("two\nlines")), QStringLiteral("public.png"),
         QStringLiteral("Pellorin 1.png")},
        {itemTitled(longTitle), QStringLiteral("public.tiff"),
         QString(100, QLatin1Char('x')) + QStringLiteral(".tiff")},
        {itemTitled(QStringLiteral("nul\u0000and\u0007bell\u001b")), QStringLiteral("public.png"),
         QStringLiteral("nulandbell.png")},
        {itemTitled(QStringLiteral("\u0001\u0002")), QStringLiteral("unknown.type"),
         QStringLiteral("photo.png")},
        {itemTitled(wideTitle), QStringLiteral("public.png"),
         QString(83, QChar(0x4E2D)) + QStringLiteral(".png")},
    };
    for (const Case& c : cases) {
        const QString name = DragFiles::fileName(c.item, c.type, 1);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.toUtf8().size(), DragFiles::nameLimit);
    }
}

TEST_F(DragFilesTest, StaleEntriesAreJudgedByModificationTimeWithoutABirthTime)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime none;
    // The limit lies between 599 and 601 seconds. Without a birth time the modification time
    // decides; with one, the birth time wins both ways: an old birth with a fresh modification is
    // stale, a young birth with an old modification is kept.
    EXPECT_FALSE(DragFiles::isStale(none, now.addSecs(-599), now)) << "a recent drag is kept";
    EXPECT_TRUE(DragFiles::isStale(none, now.addSecs(-601), now));
    EXPECT_TRUE(DragFiles::isStale(now.addSecs(-601), now, now));
    EXPECT_FALSE(DragFiles::isStale(now.addSecs(-10), now.addSecs(-5000), now));

    // A drag made a moment ago survives the clean-up of the next one, whatever the file system.
    const auto recent = DragFiles::write("data", QStringLiteral("recent.png"));
    ASSERT_TRUE(recent);
    // `now` was read before the file was written, so the file may be slightly newer than the time
    // passed in and must still count as fresh.
    DragFiles::removeStale(now);
    EXPECT_TRUE(QFileInfo::exists(*recent));
    DragFiles::removeStale(now.addSecs(3600));
    EXPECT_FALSE(QFileInfo::exists(*recent)) << "an hour later it goes";
}
