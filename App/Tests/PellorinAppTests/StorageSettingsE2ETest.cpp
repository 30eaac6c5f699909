// The Storage, File Previews, Permissions and About panes of the real program, driven with the keyboard
// as a person would: a lowered item limit prunes the history at once, and each pane is photographed.
#include "PellorinProcess.h"

#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"
#include "TestSupport/X11Peers.h"
#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

using namespace PellorinTest;

namespace {

void writeSettings(PellorinProcess& app)
{
    QDir().mkpath(QFileInfo(app.settingsPath()).absolutePath());
    QSettings settings(app.settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
}

void key(const QStringList& keys)
{
    runProcess(QStringLiteral("xdotool"),
               QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120")} + keys);
}

// The settings window, which is titled by the pane it shows.
QString settingsWindow(const QString& title)
{
    return X11Peers::visibleWindowNamed(QStringLiteral("^%1$").arg(title));
}

// Opens the settings window (at "General", where a new one starts) with its sidebar focused.
QString openSettingsAtTheSidebar(PellorinProcess& app)
{
    QProcess second;
    second.setProcessEnvironment(app.environment());
    second.start(PellorinProcess::binaryPath(), {QStringLiteral("pellorin://settings")});
    second.waitForFinished(15000);
    QString window;
    if (!waitUntil([&] { return !(window = settingsWindow(QStringLiteral("General"))).isEmpty(); }, 15000))
        return {};
    runProcess(QStringLiteral("xdotool"),
               {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    // The search field has the focus; the sidebar's list is next.
    key({QStringLiteral("Tab")});
    return window;
}

QString windowName(const QString& window)
{
    return QString::fromUtf8(runProcess(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window})
                                 .standardOutput)
        .trimmed();
}

qint64 liveItems(const PellorinProcess& app)
{
    const QList<QStringList> rows =
        app.query(QStringLiteral("SELECT count(*) FROM clip_item WHERE deletedAt IS NULL"));
    return rows.isEmpty() ? -1 : rows[0].value(0).toLongLong();
}

} // namespace

TEST(StorageSettingsE2ETest, MaximumItems500WritesTheKeyAndTheNextPassKeeps500Of600)
{
    PellorinProcess app;
    writeSettings(app);
    {
        auto store = Pellorin::ClipStore::open(app.dataDirectory(), QStringLiteral("test"));
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
        QList<Pellorin::ClipStore::QueuedClip> clips;
        for (int i = 0; i < 600; ++i)
            clips.append({Pellorin::CapturedClip({{Pellorin::PasteboardTypes::plainText,
                                                   QByteArray("history item ") + QByteArray::number(i), 0}},
                                                 start.addSecs(i)),
                          false});
        store->ingest(clips);
        ASSERT_EQ(store->statistics().itemCount, 600);
    }
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    // The pass at start keeps them all: the default limit is 10,000.
    EXPECT_EQ(liveItems(app), 600);

    const QString window = openSettingsAtTheSidebar(app);
    ASSERT_FALSE(window.isEmpty()) << app.log().toStdString();
    key({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down")});
    ASSERT_TRUE(waitUntil([&] { return windowName(window) == QStringLiteral("Storage"); }, 10000))
        << windowName(window).toStdString();
    // Past the retention picker to the item limit's (the page itself is no stop): its menu lists 500
    // first. A menu that opens late on a loaded machine is closed and opened again.
    key({QStringLiteral("Tab"), QStringLiteral("Tab")});
    const auto storedLimit = [&] {
        return QSettings(app.settingsPath(), QSettings::IniFormat)
            .value(QStringLiteral("maxItems"))
            .toString();
    };
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
        key({QStringLiteral("space")});
        waitUntil([] { return false; }, 800);
        key({QStringLiteral("Down"), QStringLiteral("Return")});
        chosen = waitUntil([&] { return storedLimit() == QStringLiteral("500"); }, 5000);
        if (!chosen)
            key({QStringLiteral("Escape")});
    }
    ASSERT_TRUE(chosen) << "maxItems=" << storedLimit().toStdString();
    EXPECT_TRUE(waitUntil([&] { return liveItems(app) == 500; }, 20000)) << liveItems(app);
    // The least recently used went: the newest item is still there, the oldest not.
    EXPECT_EQ(app.query(QStringLiteral("SELECT count(*) FROM clip_item WHERE deletedAt IS NULL AND "
                                       "previewText = 'history item 599'"))
                  .value(0)
                  .value(0),
              QStringLiteral("1"));
    EXPECT_EQ(app.query(QStringLiteral("SELECT count(*) FROM clip_item WHERE deletedAt IS NULL AND "
                                       "previewText = 'history item 0'"))
                  .value(0)
                  .value(0),
              QStringLiteral("0"));
    EXPECT_FALSE(app.log().contains(QStringLiteral("Maintenance failed")));
    ASSERT_TRUE(app.stop(SIGTERM));
}

// Each pane as a person sees it. The screenshots are kept (their paths are printed) so that they can be
// looked at; the test checks that each pane drew its content, not an empty page.
TEST(StorageSettingsE2ETest, ScreenshotsOfTheStorageFilePreviewsPermissionsAndAboutPanes)
{
    PellorinProcess app;
    writeSettings(app);
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    const QString window = openSettingsAtTheSidebar(app);
    ASSERT_FALSE(window.isEmpty()) << app.log().toStdString();
    key({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down")});

    const QStringList panes{QStringLiteral("Storage"), QStringLiteral("File Previews"),
                            QStringLiteral("Permissions"), QStringLiteral("About")};
    for (const QString& pane : panes) {
        SCOPED_TRACE(pane.toStdString());
        key({QStringLiteral("Down")});
        ASSERT_TRUE(waitUntil([&] { return windowName(window) == pane; }, 10000))
            << windowName(window).toStdString();
        // Figures are read off the GUI thread.
        waitUntil([] { return false; }, 700);
        const QString shot =
            QDir::temp().filePath(QStringLiteral("pellorin-settings-%1-%2.png")
                                      .arg(QString(pane).remove(QLatin1Char(' ')).toLower(),
                                           QString::fromLocal8Bit(qgetenv("DISPLAY").mid(1))));
        const ProcessResult import =
            runProcess(QStringLiteral("import"), {QStringLiteral("-window"), window, shot}, {}, 20000);
        ASSERT_EQ(import.exitCode, 0) << import.standardError.constData();
        std::printf("%s pane screenshot: %s\n", qPrintable(pane), qPrintable(shot));

        const QImage image(shot);
        ASSERT_FALSE(image.isNull());
        // The pane's right half holds cards with text: many shades, not one flat fill.
        QSet<QRgb> shades;
        for (int y = image.height() / 8; y < image.height() / 2; y += 2)
            for (int x = image.width() / 2; x < image.width() - 10; x += 2)
                shades.insert(image.pixel(x, y));
        EXPECT_GT(shades.size(), 12);
    }
    EXPECT_FALSE(app.log().contains(QStringLiteral("[ERROR]"))) << app.log().toStdString();
    ASSERT_TRUE(app.stop(SIGTERM));
}
