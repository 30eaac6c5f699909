// The preview panel: from the preview of an item being opened to its full content shown (loaded off the
// GUI thread, applied and painted), for a 1 MB text, for a 24-megapixel picture stored as PNG and as
// JPEG, and for one copy of 10,000 files, over a store on disk. Offscreen Qt; the figure is wall time on
// the GUI thread's clock, and residentGrowthMB what the process grew by while a preview was shown.
#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"
#include "Preview/PreviewContent.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include <unistd.h>

using namespace Pellorin;

namespace {

struct Fixture {
    // The fixture goes at the process's exit, after Qt's own globals: a QApplication destroyed then
    // crashes, so it is left to the exit while the store closes and the folder is removed.
    ~Fixture() { (void)app.release(); }

    QTemporaryDir dir;
    std::unique_ptr<QApplication> app;
    std::shared_ptr<ClipStore> store;
    ClipItem text;
    ClipItem image;
    ClipItem photo;
    ClipItem files;
};

ClipItem ingest(ClipStore& store, const QList<CapturedClip::Flavor>& flavors)
{
    const auto result = store.ingest(CapturedClip(flavors, QDateTime::currentDateTimeUtc()), false);
    return *store.item(result->id);
}

Fixture& fixture()
{
    static std::unique_ptr<Fixture> f = [] {
        auto fixture = std::make_unique<Fixture>();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "PreviewBenchmark";
        static char* argv[] = {name, nullptr};
        fixture->app = std::make_unique<QApplication>(argc, argv);
        fixture->store = ClipStore::open(fixture->dir.path(), QStringLiteral("bench"));

        // 1 MB of words in lines, as a long log or document would be.
        QByteArray text;
        QRandomGenerator random(7);
        while (text.size() < 1024 * 1024) {
            text +=
                "line " + QByteArray::number(random.bounded(100000)) + " of a long copied text with words";
            text += '\n';
        }
        fixture->text = ingest(*fixture->store, {{PasteboardTypes::plainText, text, 0}});

        // A 6000 x 4000 picture with detail, as a screenshot or photo would have.
        QImage picture(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(0x30, 0x60, 0x90));
        for (int i = 0; i < 4000; ++i)
            painter.fillRect(random.bounded(6000), random.bounded(4000), 40, 30,
                             QColor::fromRgb(random.generate() | 0xff000000u));
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        fixture->image = ingest(*fixture->store, {{PasteboardTypes::png, png, 0}});
        QByteArray jpeg;
        QBuffer jpegBuffer(&jpeg);
        jpegBuffer.open(QIODevice::WriteOnly);
        picture.save(&jpegBuffer, "JPEG", 90);
        fixture->photo = ingest(*fixture->store, {{PasteboardTypes::jpeg, jpeg, 0}});

        // One copy of 10,000 files, as a selection of a whole folder in a file manager would be.
        QList<CapturedClip::Flavor> files;
        for (int i = 0; i < 10000; ++i)
            files.append({PasteboardTypes::fileURL,
                          "file:///home/user/photos/IMG_" + QByteArray::number(10000 + i) + ".jpg", i});
        fixture->files = ingest(*fixture->store, files);
        return fixture;
    }();
    return *f;
}

// The resident memory of the process now, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

void showContent(benchmark::State& state, const ClipItem& item)
{
    Fixture& f = fixture();
    PreviewServices services;
    services.store = f.store;
    services.imageBox = QSize(1640, 1120); // the largest preview at twice the pixels
    qint64 grown = 0;
    const qint64 before = residentBytes();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto content = std::make_unique<PreviewContent>(item, services);
        content->resize(820, 560);
        content->show();
        while (!content->isLoaded())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        content->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // What the shown preview holds: the most of any iteration.
        grown = std::max(grown, residentBytes() - before);
        content.reset();
        QApplication::processEvents();
    }
    state.counters["residentGrowthMB"] = double(grown) / (1024.0 * 1024.0);
}

void BM_PreviewTextOneMegabyte(benchmark::State& state)
{
    showContent(state, fixture().text);
}

void BM_PreviewImage24Megapixels(benchmark::State& state)
{
    showContent(state, fixture().image);
}

void BM_PreviewPhoto24MegapixelsJPEG(benchmark::State& state)
{
    showContent(state, fixture().photo);
}

void BM_PreviewTenThousandFiles(benchmark::State& state)
{
    showContent(state, fixture().files);
}

} // namespace

BENCHMARK(BM_PreviewTextOneMegabyte)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PreviewImage24Megapixels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_PreviewPhoto24MegapixelsJPEG)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_PreviewTenThousandFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
