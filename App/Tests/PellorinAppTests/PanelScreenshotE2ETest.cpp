#include "PellorinProcess.h"

#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestImages.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace PellorinTest;

namespace {

QByteArray pngPicture()
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(250, 170, 60));
    QPainter painter(&image);
    painter.fillRect(40, 40, 120, 90, QColor(30, 60, 160));
    painter.setBrush(QColor(240, 240, 240));
    painter.drawEllipse(QPoint(230, 110), 45, 45);
    painter.end();
    return PellorinTest::encodedImage(image);
}

qint64 liveItems(const PellorinProcess& app)
{
    const QList<QStringList> rows =
        app.query(QStringLiteral("SELECT count(*) FROM clip_item WHERE deletedAt IS NULL"));
    return rows.isEmpty() ? 0 : rows[0].value(0).toLongLong();
}

} // namespace

// The panel as a person sees it after copying one of each kind. The screenshot is kept (its path is
// printed) so that it can be looked at; the test checks the panel drew cards, not a blank window.
TEST(PanelScreenshotE2ETest, CopiesOfEveryKindShowAsCards)
{
    PellorinProcess app;
    QDir().mkpath(QFileInfo(app.settingsPath()).path());
    {
        QSettings settings(app.settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
    }
    ASSERT_TRUE(app.start()) << app.log().toStdString();

    QTemporaryDir files;
    const QString report = files.filePath(QStringLiteral("Quarterly report.pdf"));
    {
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
    }
    struct Copy {
        QByteArray data;
        QString target;
    };
    const QList<Copy> copies{
        {"Meeting notes: ship the panel, then write the release notes.\nSecond line of the text.",
         QStringLiteral("UTF8_STRING")},
        {"https://example.com/docs/getting-started", QStringLiteral("UTF8_STRING")},
        {"#3A7BD5", QStringLiteral("UTF8_STRING")},
        {pngPicture(), QStringLiteral("image/png")},
        {QUrl::fromLocalFile(report).toEncoded() + "\r\n", QStringLiteral("text/uri-list")},
    };
    for (qsizetype i = 0; i < copies.size(); ++i) {
        // The first copy may come before the program watches the clipboard: it is repeated until seen.
        ASSERT_TRUE(waitUntil(
            [&] {
                copyWithXclip(copies[i].data, copies[i].target);
                return waitUntil([&] { return liveItems(app) == i + 1; }, 3000);
            },
            20000))
            << app.log().toStdString();
    }

    ASSERT_TRUE(openPanelWithShortcut()) << app.log().toStdString();
    // The slide-in and the thumbnail's load off the GUI thread.
    waitUntil([] { return false; }, 1500);

    const QString shot =
        QDir::temp().filePath(QStringLiteral("pellorin-panel-%1.png").arg(qgetenv("DISPLAY").mid(1)));
    const ProcessResult import = runProcess(
        QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot}, {}, 20000);
    ASSERT_EQ(import.exitCode, 0) << import.standardError.constData();
    std::printf("panel screenshot: %s\n", qPrintable(shot));

    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // The panel stands on the bottom edge: its lower part holds cards in many colours (text, tints,
    // the swatch, the picture), not one flat fill.
    QSet<QRgb> colours;
    for (int y = image.height() * 3 / 4; y < image.height() - 10; y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y) & 0xF0F0F0);
    EXPECT_GT(colours.size(), 40);
    // The swatch's colour is on screen.
    bool swatch = false;
    for (int y = image.height() / 2; y < image.height() && !swatch; ++y)
        for (int x = 0; x < image.width() && !swatch; ++x)
            swatch = image.pixelColor(x, y) == QColor(0x3A, 0x7B, 0xD5);
    EXPECT_TRUE(swatch);
    EXPECT_FALSE(app.log().contains(QStringLiteral("[ERROR]"))) << app.log().toStdString();
}
