/*
 * Follows the preview from its smallest parts to the whole: where its window stands, what the
 * loader makes of a stored clip, what its text document refuses to fetch, and how the open panel
 * shows each kind of item. The loader tests use an in-memory store and get their result directly.
 * The panel tests build the application on a fake platform, write clips straight into its store,
 * and wait for the list and then for the content, because both arrive later through the event
 * loop. The last tests cover the title and date line alone.
 */
#include "Composition/AppShell.h"
#include "Model/AppModel.h"
#include "FakeAppEnvironment.h"
#include "Panel/PanelController.h"
#include "Panel/PanelViewModel.h"
#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"
#include "Preview/PreviewContent.h"
#include "Preview/PreviewController.h"
#include "Preview/PreviewLoader.h"
#include "Preview/PreviewTextDocument.h"
#include "Preview/PreviewView.h"

#include "TestSupport/TestHelpers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

// Encodes a real PNG, so the decoder has proper data to work on. The default red is what the pixel
// count in EachKindShowsItsBody looks for.
QByteArray png(const QSize& size, const QColor& color = Qt::red)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(PreviewFrame, StandsCentredAboveThePanelWhenThereIsRoom)
{
    // One layout: the available area of the screen, the top edge of the panel, and the frame
    // expected for the preview, or none where it must not open.
    struct Case {
        const char* name;
        QRect visible;
        int panelTop;
        std::optional<QRect> expected;
    };
    const QRect screen(0, 0, 1280, 800);
    // The height is the panel's top less a gap of 8, less a margin of 16 under the area's top, and
    // at most 560. At 185 that leaves 161, at 184 only 160, which is refused. In the narrow area
    // it is 600 - 8 - 16 - 50 = 526. The width is 820, or the area's width less 40: 800 gives 760,
    // and the left edge is 100 + 20 = 120.
    const Case cases[] = {
        // 184 between the top of the available area and the panel: 160 tall, which is no room.
        {"refused at 184", screen, 184, std::nullopt},
        {"opens at 185, 161 tall, ending 16 below the top", screen, 185, QRect(230, 16, 820, 161)},
        {"never taller than 560", QRect(0, 0, 1280, 2000), 1500, QRect(230, 1500 - 8 - 560, 820, 560)},
        {"40 narrower than a narrow area, centred on it", QRect(100, 50, 800, 700), 600,
         QRect(120, 600 - 8 - 526, 760, 526)},
        {"no room at all", screen, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        // The panel starts at x 0 even where the area starts at 100. Its centre is then 400 and
        // the area's 500; the expected frame, 760 wide from 120, has its centre at 500, so the
        // area decides.
        const QRect above(0, c.panelTop, c.visible.width(), 300);
        EXPECT_EQ(PreviewController::frame(above, c.visible), c.expected) << c.name;
    }
}

TEST(PreviewLoaderTest, CutsLongTextsAtTheLimit)
{
    const QString exact(PreviewLoader::textLimit, QLatin1Char('a'));
    // A text of exactly the limit comes back unchanged, without a marker.
    EXPECT_EQ(PreviewLoader::cut(exact), exact);
    const QString longer = exact + QLatin1Char('b');
    // One character more and the marker is added behind the full limit, so the result is slightly
    // longer than the limit itself.
    EXPECT_EQ(PreviewLoader::cut(longer), exact + QStringLiteral("\n\u2026"));
    // A character outside the basic plane across the cut is not split in half.
    const QString pair =
        QString(PreviewLoader::textLimit - 1, QLatin1Char('a')) + QString::fromUtf8("😀") + "z";
    // The emoji takes two UTF-16 units, and the limit falls between them. The cut steps back by
    // one, which drops the character whole and leaves limit - 1 letters before the marker.
    const QString cut = PreviewLoader::cut(pair);
    EXPECT_TRUE(
        cut.startsWith(QString(PreviewLoader::textLimit - 1, QLatin1Char('a')) + QStringLiteral("\n")));
    // 0xD83D is the first half of the emoji; on its own it would be invalid text.
    EXPECT_FALSE(cut.contains(QChar(0xD83D)));
}

// Gives each test an empty store and a way to fill it, so the loader can be called without panel
// or application.
class PreviewLoadTest : public testing::Test {
protected:
    void SetUp() override { store = ClipStore::inMemory(QStringLiteral("device")); }

    // Each clip is stamped a millisecond further ahead than the one before, so clips added in
    // quick succession get different times. Answers a null identifier when the store took nothing.
    QUuid add(const QList<CapturedClip::Flavor>& flavors)
    {
        const auto result =
            store->ingest(CapturedClip(flavors, QDateTime::currentDateTimeUtc().addMSecs(++clock)), false);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so fit only
        // void functions.
        EXPECT_TRUE(result.has_value());
        return result ? result->id : QUuid();
    }

    std::shared_ptr<ClipStore> store;
    int clock = 0;
};

TEST_F(PreviewLoadTest, RichTextIsRenderedFromItsHTMLOnlyWhenItWasNotCut)
{
    const QByteArray html = "<p>Hello <b>bold</b> world</p>";
    const QUuid rich =
        add({{PasteboardTypes::html, html, 0}, {PasteboardTypes::plainText, "Hello bold world", 0}});
    // The plain text is filled in as well as the HTML; the rendering is an addition, not a
    // replacement.
    LoadedContent content = PreviewLoader::load(*store, ClipKind::richText, rich, QSize(100, 100));
    EXPECT_EQ(content.text, QStringLiteral("Hello bold world"));
    ASSERT_TRUE(content.html);
    EXPECT_TRUE(content.html->contains(QStringLiteral("<b>bold</b>")));

    // Only RTF beside the text: the plain text shows.
    const QUuid rtf = add({{PasteboardTypes::rtf, "{\\rtf1 Hi}", 0}, {PasteboardTypes::plainText, "Hi", 0}});
    content = PreviewLoader::load(*store, ClipKind::richText, rtf, QSize(100, 100));
    EXPECT_EQ(content.text, QStringLiteral("Hi"));
    EXPECT_FALSE(content.html);

    // One character over the limit: the cut text, never the rendering.
    const QByteArray longText(PreviewLoader::textLimit + 1, 'x');
    // The HTML holds the same overlong text, so rendering it would bring back what the cut
    // removed.
    const QUuid cut = add(
        {{PasteboardTypes::html, "<p>" + longText + "</p>", 0}, {PasteboardTypes::plainText, longText, 0}});
    content = PreviewLoader::load(*store, ClipKind::richText, cut, QSize(100, 100));
    // Must stop the test on failure, as the next line dereferences the text.
    ASSERT_TRUE(content.text);
    EXPECT_TRUE(content.text->endsWith(PreviewLoader::cutMarker));
    EXPECT_FALSE(content.html);
}

TEST_F(PreviewLoadTest, ImagesAreDecodedFittedAndFilesListed)
{
    const QUuid picture = add({{PasteboardTypes::png, png(QSize(400, 100)), 0}});
    LoadedContent content = PreviewLoader::load(*store, ClipKind::image, picture, QSize(200, 200));
    // 400 x 100 has to fit into 200 x 200: the width decides, the factor is one half, and the
    // proportions stay.
    EXPECT_EQ(content.image.size(), QSize(200, 50));
    // A small picture is not enlarged.
    content = PreviewLoader::load(*store, ClipKind::image, picture, QSize(1000, 1000));
    EXPECT_EQ(content.image.size(), QSize(400, 100));
    // Bytes that are no picture: nothing to show (the view keeps its spinner).
    const QUuid broken = add({{PasteboardTypes::png, "\x89PNG not really", 0}});
    // The data begins like a PNG, so the failure comes from decoding it and not from a missing
    // flavor.
    content = PreviewLoader::load(*store, ClipKind::image, broken, QSize(200, 200));
    EXPECT_TRUE(content.image.isNull());

    // The last number of a flavor says which entry of the copy it belongs to. 0 and 1 make two
    // files, while the HTML and plain text above share 0 as two forms of one entry.
    const QUuid files = add({{PasteboardTypes::fileURL, "file:///tmp/a%20b.txt", 0},
                             {PasteboardTypes::fileURL, "file:///tmp/c", 1}});
    content = PreviewLoader::load(*store, ClipKind::file, files, QSize(200, 200));
    // The paths come out decoded, %20 as a space, and in the order of the copy.
    EXPECT_EQ(content.filePaths, (QStringList{QStringLiteral("/tmp/a b.txt"), QStringLiteral("/tmp/c")}));
    // An item that is not there: nothing, and no exception.
    content = PreviewLoader::load(*store, ClipKind::text, QUuid::createUuid(), QSize(200, 200));
    EXPECT_FALSE(content.text);
}

// Copied HTML may name any file on the disk. The document must answer such requests with nothing,
// or a preview would read files the user never copied.
TEST(PreviewTextDocumentTest, CopiedHTMLNeverReadsLocalFiles)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/picture.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A valid picture, so that a missing one further down can't be blamed on the file.
    file.write(png(QSize(30, 20)));
    file.close();
    const QString html = QStringLiteral("<p>x<img src=\"%1\"><img src=\"file:///dev/zero\"></p>")
                             .arg(QUrl::fromLocalFile(path).toString());

    // A plain document would load the picture from disk (and /dev/zero without end).
    QTextDocument plain;
    // The counter-check: Qt's own document does load this file, so the refusal below comes from
    // PreviewTextDocument.
    EXPECT_TRUE(plain.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(path)).isValid());

    PreviewTextDocument document;
    document.setHtml(html);
    document.setTextWidth(400);
    document.size(); // lays out, which asks for the pictures
    EXPECT_FALSE(document.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(path)).isValid());
    EXPECT_FALSE(
        document.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///dev/zero"))).isValid());
    // Shows that pictures were asked for at all. Without a request, the two checks above would say
    // nothing about the layout.
    EXPECT_GT(document.resourceRequests(), 0);
}

// Runs model, shell, panel and preview together on fake platform services. Members are destroyed
// in reverse order, so the shell goes before the model it refers to, and both go before the folder
// and the platform they use.
class PreviewPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before model and shell are built, so they find this screen from the start.
        setScreen(QRect(0, 0, 1280, 800));
        AppModel::Environment environment = PellorinTest::fakeAppEnvironment(platform);
        environment.settingsFile = dir.path() + QStringLiteral("/config/Pellorin.conf");
        environment.dataDirectory = dir.path() + QStringLiteral("/data/Pellorin");
        environment.alert = [](const QString&, const QString&) {};
        environment.toast = [](const QString&, const QString&, bool) {};
        // Counted, because a beep is the only answer the user gets when the preview can't open.
        environment.beep = [this] { ++beeps; };
        environment.playSound = [](const QString&) {};
        app = std::make_unique<AppModel>(std::move(environment));
        shell = std::make_unique<AppShell>(*app, PellorinTest::fakeShellDesktop(platform));
    }

    // Both rectangles of the screen are the same, so nothing is taken off for desktop bars. The
    // mouse is put in the middle to keep it on the screen in use.
    void setScreen(const QRect& frame)
    {
        const Platform::ScreenInfo screen{frame, frame};
        platform.screens->screenList = {screen};
        platform.screens->main = screen;
        platform.screens->mouse = frame.center();
    }

    // The rising offset makes the clip added last the newest, which the panel lists first and
    // selects.
    QUuid add(const QList<CapturedClip::Flavor>& flavors)
    {
        const CapturedClip clip(flavors, QDateTime::currentDateTimeUtc().addMSecs(++clock));
        return app->store().ingest(clip, false)->itemID();
    }
    QUuid addText(const QString& text) { return add({{PasteboardTypes::plainText, text.toUtf8(), 0}}); }

    PanelController& panel() { return shell->panel(); }
    PanelViewModel& model() { return panel().viewModel(); }

    // The count must be the exact number of items in the store, since the list fills after show()
    // has returned. A failed ASSERT leaves only this helper, and the calling test goes on.
    void showPanelWith(qsizetype count)
    {
        panel().show(false);
        ASSERT_TRUE(PellorinTest::waitUntil([&] { return model().items().size() == count; }));
    }

    // Ask again after each change of selection: the preview puts a new object in place for another
    // item, and the old one may be gone. Null is possible, so the tests check before they use it.
    PreviewContent* shownContent() { return panel().preview().view().content(); }

    PellorinTest::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<AppShell> shell;
    int beeps = 0;
    int clock = 0;
};

TEST_F(PreviewPanelTest, SpaceOpensThePreviewAboveThePanelAndClosesIt)
{
    addText(QStringLiteral("older"));
    const QUuid newest = addText(QStringLiteral("the newest text"));
    showPanelWith(2);
    // The newest item is selected without any key press, and the preview is expected to show that
    // one.
    ASSERT_EQ(model().selectedItem()->id, newest);

    panel().togglePreview();
    ASSERT_TRUE(panel().isPreviewVisible());
    const QRect panelFrame = panel().panel().geometry();
    const QRect previewFrame = panel().preview().panel().geometry();
    // 640 is the middle of the 1280 wide screen.
    EXPECT_EQ(previewFrame.left() + previewFrame.width() / 2, 640);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. A frame at 16 that is
    // 161 tall has its bottom at 176; 177 plus a gap of 8 is 185, the top of the panel.
    EXPECT_EQ(previewFrame.bottom() + 1 + PreviewController::gapAbovePanel, panelFrame.top());
    EXPECT_EQ(beeps, 0);
    ASSERT_TRUE(shownContent());
    // The content object exists as soon as the preview opens, its text only after the load.
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return shownContent()->isLoaded(); }));
    EXPECT_EQ(shownContent()->shownText(), QStringLiteral("the newest text"));

    panel().togglePreview();
    EXPECT_FALSE(panel().isPreviewVisible());
    EXPECT_FALSE(panel().preview().panel().isVisible());
}

TEST_F(PreviewPanelTest, TheDesktopsReduceMotionPreferenceStopsEveryAnimation)
{
    // With a compositor the panels would fade and slide; the desktop's preference is asked each time.
    platform.screens->compositor = true;
    addText(QStringLiteral("text"));
    // Makes sure the compositor was noticed. On opaque panels a missing fade would prove nothing.
    ASSERT_TRUE(panel().panel().isTranslucent());
    EXPECT_FALSE(panel().reducesMotion());
    // Changed after the shell was built, so a value remembered at construction would fail here.
    platform.reduceMotion->set(true);
    EXPECT_TRUE(panel().reducesMotion());

    showPanelWith(1);
    panel().togglePreview();
    ASSERT_TRUE(panel().isPreviewVisible());
    // No fade: the preview stands at its place, fully opaque, the moment it opens.
    EXPECT_EQ(panel().preview().panel().windowOpacity(), 1.0);
    // Measured without waiting: a slide still under way would show as a different position.
    const QRect previewFrame = panel().preview().panel().geometry();
    EXPECT_EQ(previewFrame.bottom() + 1 + PreviewController::gapAbovePanel, panel().panel().geometry().top());

    platform.reduceMotion->set(false);
    EXPECT_FALSE(panel().reducesMotion());
}

TEST_F(PreviewPanelTest, WithoutRoomAboveThePanelItBeepsAndStaysClosed)
{
    setScreen(QRect(0, 0, 1280, 300)); // the panel takes 210 of 300: 90 left above it
    addText(QStringLiteral("text"));
    showPanelWith(1);
    // Of the 90 left, the gap of 8 and the margin of 16 leave 66, far below the 161 a preview
    // needs.
    panel().togglePreview();
    EXPECT_FALSE(panel().isPreviewVisible());
    EXPECT_EQ(beeps, 1);
}

TEST_F(PreviewPanelTest, FollowsTheSelectionAndDropsALateResultForAnotherItem)
{
    const QUuid first = addText(QStringLiteral("first"));
    const QUuid second = addText(QStringLiteral("second"));
    showPanelWith(2);
    panel().togglePreview();
    ASSERT_TRUE(panel().isPreviewVisible());
    // A QPointer turns null if the content is deleted when the selection moves; a plain pointer
    // would dangle in the checks below.
    QPointer<PreviewContent> before = shownContent();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->item().id, second);
    // Right moves to the older card before the first load can have come back.
    model().moveSelection(1);
    // No wait before this: the content for the new item must be in place at once, even though its
    // text is still to come.
    PreviewContent* after = shownContent();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->item().id, first);
    EXPECT_NE(after, before.data());
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return after->isLoaded(); }));
    // Lets a late result for the second item arrive before the text is compared, which is the case
    // this test is about.
    QCoreApplication::processEvents();
    EXPECT_EQ(after->shownText(), QStringLiteral("first"));
    // Either outcome is fine for the old content, deleted or merely hidden, as long as the user
    // can't see it.
    EXPECT_TRUE(before.isNull() || !before->isVisible());
}

// One preview stays open throughout. Each new clip becomes the first in the list, and
// selectFirst() moves the preview on to it, so the switch between kinds is covered too.
TEST_F(PreviewPanelTest, EachKindShowsItsBody)
{
    const QUuid link = add({{PasteboardTypes::plainText, "https://example.org/path?q=1", 0}});
    showPanelWith(1);
    panel().togglePreview();
    ASSERT_TRUE(shownContent());
    // The link arrives as plain text and is recognized as one. The label shows the host alone,
    // without scheme, path or query.
    EXPECT_EQ(shownContent()->findChild<QLabel*>(QStringLiteral("previewHost"))->text(),
              QStringLiteral("example.org"));
    EXPECT_TRUE(shownContent()->findChild<QPushButton*>(QStringLiteral("previewOpen")));
    EXPECT_EQ(
        shownContent()->findChild<QLabel*>(QStringLiteral("previewFooter"))->text(),
        QStringLiteral(
            "Space \u2014 close preview \u00b7 \u2190 \u2192 \u2014 switch \u00b7 Return \u2014 paste"));
    Q_UNUSED(link);

    add({{PasteboardTypes::plainText, "#ff8000", 0}});
    // The open list picks up the new item from the store by itself, but not at once.
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return model().items().size() == 2; }));
    model().selectFirst();
    ASSERT_TRUE(shownContent());
    ASSERT_EQ(shownContent()->item().kind, ClipKind::color);
    // ff is 255, 80 is 128 and 00 is 0.
    EXPECT_EQ(shownContent()->findChild<QLabel*>(QStringLiteral("previewRGB"))->text(),
              QStringLiteral("RGB 255, 128, 0"));
    // Gives the layout a chance to run, so the sizes read next are the final ones.
    QCoreApplication::processEvents();
    const QWidget* swatch = shownContent()->findChild<QWidget*>(QStringLiteral("previewSwatch"));
    ASSERT_TRUE(swatch);
    EXPECT_EQ(swatch->width(), swatch->height()) << "the swatch is square, not a band";
    EXPECT_GE(swatch->width(), 160);

    add({{PasteboardTypes::fileURL, "file:///tmp/report.pdf", 0},
         {PasteboardTypes::fileURL, "file:///tmp/b", 1}});
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return model().items().size() == 3; }));
    model().selectFirst();
    ASSERT_TRUE(shownContent());
    ASSERT_EQ(shownContent()->item().kind, ClipKind::file);
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return shownContent()->isLoaded(); }));
    // One button for each file, in the order of the copy.
    const auto reveal = shownContent()->findChildren<QPushButton*>(QStringLiteral("previewReveal"));
    ASSERT_EQ(reveal.size(), 2);
    EXPECT_EQ(reveal[0]->text(), QStringLiteral("Show in File Manager"));
    reveal[0]->click();
    // The first button reveals its own file and leaves out the other one.
    EXPECT_EQ(platform.fileManager->requests, (QList<QStringList>{{QStringLiteral("/tmp/report.pdf")}}));

    add({{PasteboardTypes::png, png(QSize(300, 200)), 0}});
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return model().items().size() == 4; }));
    model().selectFirst();
    ASSERT_TRUE(shownContent());
    ASSERT_EQ(shownContent()->item().kind, ClipKind::image);
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return shownContent()->isLoaded(); }));
    QWidget* picture = shownContent()->findChild<QWidget*>(QStringLiteral("previewImage"));
    ASSERT_TRUE(picture);
    QCoreApplication::processEvents();
    // The widget must be larger than the picture in both directions; otherwise the picture would
    // have to shrink, and the width measured below would mean nothing.
    ASSERT_GT(picture->width(), 300);
    ASSERT_GT(picture->height(), 200);
    // A picture smaller than the space keeps its own size: 300 red pixels across its middle row.
    const QImage shown = picture->grab().toImage();
    // Counts the purely red pixels of the middle row. The grab is in device pixels, so on a
    // display with a ratio of 2 it holds 600 of them, and the division brings that back to 300.
    // The tolerance of 2 allows for the edges.
    int red = 0;
    for (int x = 0; x < shown.width(); ++x)
        red += shown.pixelColor(x, shown.height() / 2) == QColor(Qt::red);
    EXPECT_NEAR(red / shown.devicePixelRatio(), 300, 2);
}

TEST_F(PreviewPanelTest, ACopyOfTenThousandFilesListsTheFirstOnesAndCountsTheRest)
{
    QList<CapturedClip::Flavor> files;
    // Every file gets its own entry number, which makes this one copy of 10000 files.
    for (int i = 0; i < 10000; ++i)
        files.append(
            {PasteboardTypes::fileURL, "file:///tmp/many/file-" + QByteArray::number(i) + ".txt", i});
    add(files);
    showPanelWith(1);
    panel().togglePreview();
    ASSERT_TRUE(shownContent());
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return shownContent()->isLoaded(); }));
    // All paths are loaded, but widgets are built for the first maxFileRows only, since a row for
    // each file would make opening the preview slow.
    EXPECT_EQ(std::as_const(*shownContent()).loaded()->filePaths.size(), 10000);
    const auto rows = shownContent()->findChildren<QWidget*>(QStringLiteral("previewFileRow"));
    ASSERT_EQ(rows.size(), PreviewContent::maxFileRows);
    // The second label of a row carries the file's name without its folder.
    EXPECT_EQ(rows.first()->findChildren<QLabel*>().at(1)->text(), QStringLiteral("file-0.txt"));
    const auto* more = shownContent()->findChild<QLabel*>(QStringLiteral("previewMoreFiles"));
    ASSERT_TRUE(more);
    // The number is written with the separators of the user's locale, so the expected text is
    // built through QLocale as well.
    EXPECT_EQ(more->text(),
              QStringLiteral("and %1 more").arg(QLocale().toString(10000 - PreviewContent::maxFileRows)));

    // A copy of a few files lists them all, and says nothing more.
    add({{PasteboardTypes::fileURL, "file:///tmp/a", 0}, {PasteboardTypes::fileURL, "file:///tmp/b", 1}});
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return model().items().size() == 2; }));
    model().selectFirst();
    // Checks for null on each round, because the content may be exchanged while this waits.
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return shownContent() && shownContent()->isLoaded(); }));
    EXPECT_EQ(shownContent()->findChildren<QWidget*>(QStringLiteral("previewFileRow")).size(), 2);
    EXPECT_FALSE(shownContent()->findChild<QLabel*>(QStringLiteral("previewMoreFiles")));
}

TEST(PreviewHeader, TitleFallsBackToTheKindAndTheSubtitleJoinsItsParts)
{
    ClipItem item;
    item.kind = ClipKind::link;
    item.title = QString();
    // Without a title of its own the item is headed by the name of its kind.
    EXPECT_EQ(PreviewContent::title(item), QStringLiteral("Link"));
    item.title = QStringLiteral("Named");
    EXPECT_EQ(PreviewContent::title(item), QStringLiteral("Named"));
    item.createdAt = QDateTime(QDate(2026, 3, 4), QTime(9, 5), Qt::LocalTime);
    item.byteSize = 1500;
    item.sourceAppName = QString(); // an empty name still counts as a part
    const QStringList parts = PreviewContent::subtitle(item).split(QStringLiteral(" \u00b7 "));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_TRUE(parts[0].isEmpty());
    const QLocale locale;
    // Compares the date and the space behind it only; the time that follows also depends on the
    // locale.
    EXPECT_TRUE(parts[1].startsWith(
        locale.toString(QDate(2026, 3, 4), PreviewContent::abbreviatedDateFormat(locale)) + u' '))
        << parts[1].toStdString();
    // Sizes count in thousands: 1500 / 1000 is 1.5, with a small k.
    EXPECT_EQ(parts[2], QStringLiteral("1.5 kB"));
}

// The three locales differ in the order of day and month, in punctuation and in the month's name,
// so one fixed pattern could not satisfy them all.
TEST(PreviewHeader, TheDateFollowsTheUsersLocale)
{
    struct Case {
        QLocale locale;
        QString date;
    };
    const QList<Case> cases{
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Mar 4, 2026")},
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("4. März 2026")},
        {QLocale(QLocale::French, QLocale::France), QStringLiteral("4 mars 2026")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.locale.toString(QDate(2026, 3, 4), PreviewContent::abbreviatedDateFormat(c.locale)),
                  c.date)
            << c.locale.name().toStdString() << ": "
            << PreviewContent::abbreviatedDateFormat(c.locale).toStdString();
    }
}
