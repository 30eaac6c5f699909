/*
 * Runs the real program on an X display and works it from outside, with xclip for copies and
 * xdotool for mouse and keys. A test first copies something and waits until the program's database
 * holds it, then opens the panel with its shortcut and drags a card or presses keys. Results are
 * read from the drop target window, the database, the files on disk and the geometry of the
 * visible windows. Clicks and drags use fixed pixel offsets from the panel's corner, so a change
 * to the panel's layout means changing them here too.
 */
#include "PellorinProcess.h"

#include "TestSupport/DropTargetWindow.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/X11Peers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QSettings>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace PellorinTest;

namespace {

using X11Peers::windowGeometry;
using X11Peers::xdotool;

QString panelWindow()
{
    // An empty result means that no such window is visible, which the tests use as "the panel is
    // closed". The anchors make the pattern match the whole title.
    return X11Peers::visibleWindowNamed(QStringLiteral("^Pellorin History$"));
}

QString previewWindow()
{
    return X11Peers::visibleWindowNamed(QStringLiteral("^Pellorin Preview$"));
}

QByteArray png(const QSize& size)
{
    // One flat colour is enough, since the tests tell pictures by their size alone.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(0xe0, 0x70, 0x20));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    // The file type bits stay in the result, so that S_ISREG can be asked; callers mask with 07777
    // for the permissions. As lstat doesn't follow links, a link in place of the file fails
    // S_ISREG, and so does the 0 of a failed call.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode;
}

class DragPreviewE2ETest : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(QFileInfo(app.settingsPath()).path());
        {
            // The inner block ends the life of `settings` before the program starts: its
            // destructor writes the file, which the new process then finds complete.
            QSettings settings(app.settingsPath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
        }
        ASSERT_TRUE(app.start()) << app.log().toStdString() << app.standardError().constData();
    }

    void copy(const QByteArray& data, const QString& target, const QString& storedPreview)
    {
        ASSERT_TRUE(copyWithXclip(data, target));
        // Storing happens in the other process, so the database is polled for up to ten seconds.
        // The text goes into the SQL as it is: it must hold no single quote, and % or _ would act
        // as wildcards. An empty one gives LIKE '%%', which is met by any row that has a preview
        // text.
        ASSERT_TRUE(waitUntil(
            [&] {
                return !app.query(QStringLiteral("SELECT 1 FROM clip_item WHERE previewText LIKE '%1%'")
                                      .arg(storedPreview))
                            .isEmpty();
            },
            10000))
            << app.log().toStdString();
    }

    // The stored item's identifier as a drag reference writes it.
    QString itemID(const QString& previewText)
    {
        const auto rows = app.query(
            QStringLiteral("SELECT hex(id) FROM clip_item WHERE previewText LIKE '%1%'").arg(previewText));
        if (rows.isEmpty())
            return {};
        // The id is stored as 16 raw bytes, read here as hex. For example
        // 00112233445566778899AABBCCDDEEFF becomes 00112233-4455-6677-8899-AABBCCDDEEFF; toUpper
        // is needed because QUuid writes small letters. Without a matching row the result is
        // empty.
        const QString hex = rows.first().value(0);
        return QUuid::fromRfc4122(QByteArray::fromHex(hex.toLatin1()))
            .toString(QUuid::WithoutBraces)
            .toUpper();
    }

    // Presses on `from`, moves in small steps to `to` and lets go, as a hand would.
    void drag(const QPoint& from, const QPoint& to)
    {
        const auto move = [](const QPoint& at) {
            xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
            // A condition that is never true makes waitUntil a plain pause, here and wherever else
            // it is given one.
            waitUntil([] { return false; }, 120);
        };
        move(from);
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        waitUntil([] { return false; }, 150);
        constexpr int steps = 12;
        // Multiplying before dividing keeps rounding from adding up, so step 12 lands exactly on
        // `to`. For a way of (120, -60) the first step is (10, -5). With its pauses a drag takes
        // at least 120 + 150 + 12 * 120 + 120 + 300 = 2130 ms.
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * i / steps);
        move(to);
        waitUntil([] { return false; }, 300);
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    // Inside the first card of the strip.
    QPoint firstCard()
    {
        // The geometry is read at the call, so the panel must be open by then.
        const QRect panel = windowGeometry(panelWindow());
        return panel.topLeft() + QPoint(150, 200);
    }

    // A screenshot for a person to look at, kept where PELLORIN_E2E_SHOTS says (nowhere otherwise).
    void screenshot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("PELLORIN_E2E_SHOTS");
        if (folder.isEmpty())
            return;
        // The outcome isn't checked: a screenshot that can't be taken fails no test.
        runProcess(QStringLiteral("import"),
                   {QStringLiteral("-window"), QStringLiteral("root"), folder + QLatin1Char('/') + name}, {},
                   20000);
    }

    PellorinProcess app;
    DropTargetWindow target;
    // Near the screen's top left corner; its centre, where the drags end, is (249, 189).
    const QRect targetFrame{40, 40, 420, 300};
};

} // namespace

TEST_F(DragPreviewE2ETest, ATextCardDropsItsTextAndItsReferenceAndThePanelGoes)
{
    copy("dragged words", QStringLiteral("UTF8_STRING"), QStringLiteral("dragged words"));
    // The target must be up before the drag begins, or the button would be let go over the bare
    // desktop.
    ASSERT_TRUE(target.start(targetFrame));
    ASSERT_TRUE(openPanelWithShortcut());
    drag(firstCard(), targetFrame.center());
    ASSERT_TRUE(target.waitForDrops(1)) << app.log().toStdString();
    const DropTargetWindow::Drop drop = target.drops().first();
    EXPECT_EQ(drop.text, QStringLiteral("dragged words"));
    EXPECT_TRUE(drop.formats.contains(QStringLiteral("app.pellorin.item-reference")));
    const QJsonObject reference = QJsonDocument::fromJson(drop.itemReference.toUtf8()).object();
    // The reference is a JSON object with "ids" as its one key, holding a list with the identifier
    // of the dragged item.
    EXPECT_EQ(reference.keys(), QStringList{QStringLiteral("ids")});
    EXPECT_EQ(reference.value(QStringLiteral("ids")).toArray(),
              QJsonArray{itemID(QStringLiteral("dragged words"))});
    // A drop taken elsewhere ends the panel's job.
    EXPECT_TRUE(waitUntil([] { return panelWindow().isEmpty(); }, 5000));
}

TEST_F(DragPreviewE2ETest, ADragThatNothingTakesBringsThePanelBackWithItsKeys)
{
    copy("nowhere", QStringLiteral("UTF8_STRING"), QStringLiteral("nowhere"));
    ASSERT_TRUE(openPanelWithShortcut());
    // The bare desktop takes no drop.
    drag(firstCard(), QPoint(900, 150));
    ASSERT_TRUE(waitUntil([] { return !panelWindow().isEmpty(); }, 5000));
    // Leaves the panel time to take the keyboard back before the key is sent, as visible doesn't
    // yet mean focused.
    waitUntil([] { return false; }, 500);
    // It holds the keyboard again: Escape reaches it and closes it.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([] { return panelWindow().isEmpty(); }, 5000));
    // A drag that ends nowhere must not have pinned the card on its way.
    EXPECT_TRUE(app.query(QStringLiteral("SELECT 1 FROM pinboard_entry")).isEmpty());
}

TEST_F(DragPreviewE2ETest, AnImageCardDropsAPrivateFileAndThePicture)
{
    copy(png(QSize(64, 48)), QStringLiteral("image/png"), QString());
    ASSERT_TRUE(target.start(targetFrame));
    ASSERT_TRUE(openPanelWithShortcut());
    drag(firstCard(), targetFrame.center());
    ASSERT_TRUE(target.waitForDrops(1)) << app.log().toStdString();
    const DropTargetWindow::Drop drop = target.drops().first();
    EXPECT_EQ(drop.image, QSize(64, 48));
    // The same drop offers the picture itself and one file URL; the file is decoded below to show
    // that it holds the whole picture.
    ASSERT_EQ(drop.urls.size(), 1);
    const QString file = QUrl(drop.urls.first()).toLocalFile();
    EXPECT_TRUE(file.endsWith(QStringLiteral(".png"))) << file.toStdString();
    EXPECT_EQ(QImage(file).size(), QSize(64, 48));
    EXPECT_TRUE(S_ISREG(modeOf(file)));
    EXPECT_EQ(modeOf(file) & 07777, 0600u);
    const QString folder = QFileInfo(file).path();
    EXPECT_EQ(modeOf(folder) & 07777, 0700u);
    EXPECT_EQ(modeOf(QFileInfo(folder).path()) & 07777, 0700u); // the drag folder itself
    EXPECT_TRUE(file.startsWith(app.root())) << "under the program's runtime folder: " << file.toStdString();
}

TEST_F(DragPreviewE2ETest, ACardDroppedOnAPinboardTabIsPinnedAndThePanelStays)
{
    copy("pin me", QStringLiteral("UTF8_STRING"), QStringLiteral("pin me"));
    ASSERT_TRUE(openPanelWithShortcut());
    // Read once and used for the clicks and the drop below, which rely on the panel staying where
    // it is.
    const QRect panel = windowGeometry(panelWindow());
    // "New Pinboard" beside the history tab, then its name.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(panel.x() + 550),
                         QString::number(panel.y() + 36), QStringLiteral("click"), QStringLiteral("1")}));
    waitUntil([] { return false; }, 600);
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("Work")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(
        waitUntil([&] { return !app.query(QStringLiteral("SELECT 1 FROM pinboard")).isEmpty(); }, 5000))
        << app.log().toStdString();
    waitUntil([] { return false; }, 600);
    // The new pinboard is shown: back to the history, whose card goes onto the new tab beside it.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(panel.x() + 400),
                         QString::number(panel.y() + 36), QStringLiteral("click"), QStringLiteral("1")}));
    waitUntil([] { return false; }, 600);
    screenshot(QStringLiteral("pinboard-tab.png"));
    // The new tab now takes up the place beside the history tab, so this point, 25 pixels left of
    // the earlier click on "New Pinboard", falls on it.
    drag(firstCard(), panel.topLeft() + QPoint(525, 36));
    EXPECT_TRUE(waitUntil(
        [&] {
            // The join ties the entry to this very item, and entries marked as deleted don't
            // count.
            return !app.query(QStringLiteral(
                                  "SELECT 1 FROM pinboard_entry e JOIN clip_item i ON i.id = e.itemID "
                                  "WHERE i.previewText = 'pin me' AND e.deletedAt IS NULL"))
                        .isEmpty();
        },
        5000))
        << app.log().toStdString();
    EXPECT_FALSE(panelWindow().isEmpty());
}

TEST_F(DragPreviewE2ETest, SpaceOpensThePreviewCentredAboveThePanelAndClosesIt)
{
    QTemporaryDir files;
    // The files are empty: they only need to exist so that the copied list names real paths.
    QFile(files.filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);
    QFile(files.filePath(QStringLiteral("photo.png"))).open(QIODevice::WriteOnly);
    const QByteArray list =
        QUrl::fromLocalFile(files.filePath(QStringLiteral("notes.txt"))).toEncoded() + "\r\n" +
        QUrl::fromLocalFile(files.filePath(QStringLiteral("photo.png"))).toEncoded() + "\r\n";
    copy(list, QStringLiteral("text/uri-list"), QString());
    copy(png(QSize(1200, 800)), QStringLiteral("image/png"), QString());
    // Copied last, so its card comes first; Right then leads to the image and after it to the
    // files, the reverse of the order of copying.
    copy("A longer text for the preview.\nIts second line.\n\nAnd a paragraph after a blank line.",
         QStringLiteral("UTF8_STRING"), QStringLiteral("A longer text"));
    ASSERT_TRUE(openPanelWithShortcut());
    const QRect panel = windowGeometry(panelWindow());

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    ASSERT_TRUE(waitUntil([] { return !previewWindow().isEmpty(); }, 5000));
    waitUntil([] { return false; }, 500);
    const QRect preview = windowGeometry(previewWindow());
    // The screen is 1280 wide, so its middle is 640: a preview of 820 has its left edge at 230,
    // and 230 + 410 = 640.
    EXPECT_EQ(preview.left() + preview.width() / 2, 640);
    EXPECT_EQ(preview.width(), 820);
    // QRect's bottom() is the last row inside, one less than top plus height. With the panel's top
    // at 500 the preview's last row is 491: 491 + 1 + a gap of 8 = 500.
    EXPECT_EQ(preview.bottom() + 1 + 8, panel.top());
    screenshot(QStringLiteral("preview-text.png"));

    // Right switches the open preview to the next card.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Right")}));
    waitUntil([] { return false; }, 800);
    screenshot(QStringLiteral("preview-image.png"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Right")}));
    waitUntil([] { return false; }, 800);
    screenshot(QStringLiteral("preview-files.png"));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    EXPECT_TRUE(waitUntil([] { return previewWindow().isEmpty(); }, 5000));
    EXPECT_FALSE(panelWindow().isEmpty());
}

TEST_F(DragPreviewE2ETest, WithTooLittleRoomAboveThePanelThePreviewStaysClosed)
{
    copy("no room", QStringLiteral("UTF8_STRING"), QStringLiteral("no room"));
    // A dock along the top takes 420 of the 800: the panel below leaves too little above it.
    ASSERT_TRUE(target.start(QRect(0, 0, 1280, 420)));
    // The four numbers are the space kept at the left, right, top and bottom edge, so the window
    // manager places the panel below row 420. xprop finds the window by its title, which is why
    // the target is started first.
    ASSERT_EQ(
        runProcess(QStringLiteral("xprop"),
                   {QStringLiteral("-name"), QStringLiteral("Pellorin drop target"), QStringLiteral("-f"),
                    QStringLiteral("_NET_WM_STRUT"), QStringLiteral("32c"), QStringLiteral("-set"),
                    QStringLiteral("_NET_WM_STRUT"), QStringLiteral("0, 0, 420, 0")})
            .exitCode,
        0);
    waitUntil([] { return false; }, 500);
    ASSERT_TRUE(openPanelWithShortcut());
    const QRect panel = windowGeometry(panelWindow());
    // These two check the setup, not the preview: the panel must have moved below the dock with at
    // most 184 pixels between them. A top edge at 604 would just pass.
    ASSERT_GE(panel.top(), 420);
    ASSERT_LE(panel.top() - 420, 184) << "the dock must leave no room";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    // That nothing appears can't be waited for, so a preview opened by mistake gets a full second
    // to show up.
    waitUntil([] { return false; }, 1000);
    EXPECT_TRUE(previewWindow().isEmpty());
    EXPECT_FALSE(panelWindow().isEmpty());
}
