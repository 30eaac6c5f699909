// The card strip over 10,000 loaded cards, painted offscreen: the time of one frame while it scrolls
// (thumbnails all in the cache, or still loading off the GUI thread as the cards come into view), and
// the memory the loaded cards and the thumbnail cache take above an empty strip.
#include "Panel/CardStrip.h"
#include "Panel/PanelCardResources.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "Support/IconProvider.h"
#include "Support/ThumbnailCache.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace Pellorin;

namespace {

// Length of the list `history` builds. The memory benchmark carries the number in its name, so the
// two change together.
constexpr int cardCount = 10000;

// Built at the first call and handed out again after that. `Strip` calls it before it makes its
// widget, because Qt needs a QApplication before any QWidget.
QApplication& application()
{
    // Static, because QApplication keeps references to `argc` and `argv` for as long as it lives.
    static int argc = 1;
    static char name[] = "CardStripBenchmark";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Must come before the constructor, which picks the platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Takes the VmRSS line, which the kernel gives in kB, and divides by 1024: "VmRSS: 204800 kB"
// becomes 200. Gives 0 when the file can't be opened or has no such line.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The seed sets both hues: seed 1 gives a background of hue 37 and a rectangle of hue 91. Both
// repeat after 360 seeds, so seeds 0 and 360 make the same picture.
QByteArray thumbnailPNG(int seed)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 160, 220));
    QPainter painter(&image);
    painter.fillRect(40, 40, 120, 90, QColor::fromHsv(seed * 91 % 360, 200, 120));
    // Ends the painting before the image is read for saving.
    painter.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// A history as people have it: mostly texts of every length, some links, colours, files and images.
// `distinctThumbnails` images share their thumbnails round-robin.
QList<ClipItem> history(int distinctThumbnails)
{
    QList<ClipItem> items;
    items.reserve(cardCount);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString words =
        QStringLiteral("the quick brown fox jumps over the lazy dog, then writes a report ");
    for (int i = 0; i < cardCount; ++i) {
        ClipItem item;
        item.id = QUuid::createUuid();
        // Newest first, 97 seconds apart, so the last card lies about eleven days back.
        item.lastUsedAt = now.addSecs(-i * 97);
        item.sourceAppBundleID = QStringLiteral("app%1").arg(i % 12);
        item.sourceAppName = QStringLiteral("App %1").arg(i % 12);
        // Of every 20 cards 2 are links, 1 a colour, 1 files, 3 images and 13 texts; over 10,000
        // cards that is 1,500 images and 6,500 texts.
        switch (i % 20) {
        case 0:
        case 1:
            item.kind = ClipKind::link;
            item.previewText = QStringLiteral("https://example.com/articles/%1?ref=strip").arg(i);
            break;
        case 2:
            item.kind = ClipKind::color;
            // The unsigned product wraps at 32 bits and scatters neighbouring numbers over the
            // colours; the result is padded to six hex digits. Card 2 gives #6ef39e.
            item.previewText = QStringLiteral("#%1").arg(i * 2654435761u % 0xFFFFFF, 6, 16, QLatin1Char('0'));
            break;
        case 3:
            item.kind = ClipKind::file;
            item.previewText = QStringLiteral("report-%1.pdf\nphoto-%1.jpg\nnotes-%1.txt").arg(i);
            break;
        case 4:
        case 5:
        case 6:
            item.kind = ClipKind::image;
            // The remainder stays below `distinctThumbnails`, so the name is among the payloads of
            // a `Strip` made with the same count. The count must not be zero.
            item.thumbnailHash = QStringLiteral("thumb-%1").arg(i % distinctThumbnails);
            item.imageWidth = 1920;
            item.imageHeight = 1080;
            break;
        default:
            item.kind = ClipKind::text;
            // Card 7 repeats the phrase 8 times, card 39 repeats it 40 times.
            item.previewText = words.repeated(1 + i % 40);
            if (i % 7 == 0)
                item.title = QStringLiteral("Snippet %1").arg(i);
        }
        items.append(item);
    }
    return items;
}

// A shown strip with all it depends on. Members are declared in order of dependence, so
// destruction runs from the widget back to the workspace. The cache's loader captures `this`, so
// the object must stay at its address.
struct Strip {
    Platform::FakeWorkspace workspace;
    IconProvider icons{workspace};
    // Filled before the cache exists and left unchanged afterwards, so the loader can read it from
    // another thread without a lock.
    QHash<QString, QByteArray> payloads;
    std::chrono::milliseconds loadTime{0};
    std::unique_ptr<ThumbnailCache> thumbnails;
    std::unique_ptr<PanelCardResources> resources;
    std::unique_ptr<CardStrip> strip;
    QImage frame;

    explicit Strip(int distinctThumbnails, std::chrono::milliseconds load)
        : loadTime(load)
    {
        application();
        for (int i = 0; i < distinctThumbnails; ++i)
            payloads.insert(QStringLiteral("thumb-%1").arg(i), thumbnailPNG(i));
        thumbnails =
            std::make_unique<ThumbnailCache>([this](const QString& hash) -> std::optional<QByteArray> {
                // Stands for a slow read; a load time of zero skips the sleep.
                if (loadTime.count() > 0)
                    QThread::msleep(loadTime.count());
                // An unknown hash gives an empty array inside the optional, not nullopt.
                return payloads.value(hash);
            });
        resources = std::make_unique<PanelCardResources>(icons, *thumbnails);
        strip = std::make_unique<CardStrip>(*resources);
        strip->setReduceMotion([] { return true; });
        strip->resize(1280, 300);
        strip->show();
        QObject::connect(resources.get(), &PanelCardResources::thumbnailArrived, strip.get(),
                         &CardStrip::thumbnailArrived);
        // Taken after the resize and show, so that the frame has the size of the laid-out
        // viewport.
        frame = QImage(strip->view()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    void paintFrame()
    {
        // `render` draws over what is there, so the last frame is cleared first.
        frame.fill(Qt::transparent);
        strip->view()->viewport()->render(&frame);
    }

    // One step of a scroll: 60 points, round again at the end.
    void step()
    {
        QScrollBar* bar = strip->view()->horizontalScrollBar();
        // With a maximum of 1000 the bar goes 0, 60, up to 960, then back to 0, since 1020 would
        // pass the end.
        bar->setValue(bar->value() + 60 > bar->maximum() ? 0 : bar->value() + 60);
        paintFrame();
        // Delivers what finished loads have queued for the GUI thread. It runs after the paint, so
        // a thumbnail arriving here shows in a later frame, and its handling counts in the step's
        // time.
        QCoreApplication::processEvents();
    }
};

void BM_StripFrameThumbnailsCached(benchmark::State& state)
{
    Strip strip(40, std::chrono::milliseconds(0));
    strip.strip->setItems(history(40));
    // Every thumbnail in memory first.
    for (int i = 0; i < 40; ++i)
        strip.thumbnails->request(QStringLiteral("thumb-%1").arg(i));
    strip.thumbnails->waitForLoads();
    // The loads are done, but their queued notices are not yet delivered; handled here, they stay
    // out of the first timed frame.
    QCoreApplication::processEvents();
    for (auto _ : state)
        strip.step();
}
BENCHMARK(BM_StripFrameThumbnailsCached)->Unit(benchmark::kMillisecond)->Iterations(2000);

void BM_StripFrameThumbnailsLoading(benchmark::State& state)
{
    // Every image card its own thumbnail, each read taking 15 ms off the GUI thread.
    Strip strip(1500, std::chrono::milliseconds(15));
    strip.strip->setItems(history(1500));
    // Nothing waits for the loads, so frames are timed while reads are still pending.
    for (auto _ : state)
        strip.step();
    state.counters["loads_started"] = strip.thumbnails->loadsStarted();
}
BENCHMARK(BM_StripFrameThumbnailsLoading)->Unit(benchmark::kMillisecond)->Iterations(2000);

void BM_StripMemoryOf10000Cards(benchmark::State& state)
{
    for (auto _ : state) {
        Strip strip(1500, std::chrono::milliseconds(0));
        // Painting the empty strip first puts the memory of a first paint into `before`, along
        // with the PNG payloads the constructor made.
        strip.paintFrame();
        QCoreApplication::processEvents();
        const double before = residentMegabytes();
        strip.strip->setItems(history(1500));
        // Scrolled through to the end and back, so that every card was painted and every thumbnail
        // loaded (the cache keeps what its budget allows).
        QScrollBar* bar = strip.strip->view()->horizontalScrollBar();
        // One viewport width a step, so neighbouring stops leave no gap between them.
        for (int value = 0; value <= bar->maximum(); value += strip.strip->view()->viewport()->width()) {
            bar->setValue(value);
            strip.paintFrame();
            QCoreApplication::processEvents();
        }
        // Loads still running would be missing from both figures below.
        strip.thumbnails->waitForLoads();
        QCoreApplication::processEvents();
        const double after = residentMegabytes();
        state.counters["rss_above_empty_mb"] = after - before;
        state.counters["thumbnail_cache_mb"] = double(strip.thumbnails->totalCost()) / (1024 * 1024);
    }
}
// A single round, as memory freed by an earlier one could stay resident and raise `before`.
BENCHMARK(BM_StripMemoryOf10000Cards)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
