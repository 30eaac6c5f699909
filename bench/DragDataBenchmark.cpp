// Dragging 100 selected cards out of the panel: from the drag's start to its data ready for a drop
// target. Text cards give one joined text; a mix of text, image and file cards gives the text, the
// file list (image drag files written) and the first image as PNG. Store on disk, offscreen Qt.
#include "Panel/ClipDrag.h"
#include "Panel/ClipDragMimeData.h"
#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Pellorin;

namespace {

// Both benchmarks share one of these. Members are destroyed in reverse order, so the lists and
// this reference to the store go before the application, and the two temporary folders go last.
// Keep the folders first.
struct Fixture {
    QTemporaryDir dir;
    QTemporaryDir runtime;
    std::unique_ptr<QGuiApplication> app;
    std::shared_ptr<ClipStore> store;
    QList<ClipItem> texts;
    QList<ClipItem> mixed;
};

// Stores one card and reads it back as the item a drag takes. The result is dereferenced
// unchecked, so the flavors must be ones the store accepts. The offset n, in milliseconds, spreads
// the capture times.
ClipItem ingest(ClipStore& store, const QList<CapturedClip::Flavor>& flavors, int n)
{
    const auto result =
        store.ingest(CapturedClip(flavors, QDateTime::currentDateTimeUtc().addMSecs(n)), false);
    return *store.item(result->id);
}

// Built on the first call, which each benchmark makes before its loop, so the setup stays out of
// the timings.
Fixture& fixture()
{
    static std::unique_ptr<Fixture> f = [] {
        auto fixture = std::make_unique<Fixture>();
        // Must be set before the application is constructed, which is when Qt picks its platform
        // plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Drag files go to a runtime folder of the benchmark's own.
        qputenv("XDG_RUNTIME_DIR", fixture->runtime.path().toUtf8());
        // Static because QGuiApplication keeps referring to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "DragDataBenchmark";
        static char* argv[] = {name, nullptr};
        fixture->app = std::make_unique<QGuiApplication>(argc, argv);
        fixture->store = ClipStore::open(fixture->dir.path(), QStringLiteral("bench"));
        ClipStore& store = *fixture->store;
        for (int i = 0; i < 100; ++i) {
            const QByteArray text =
                "selected card number " + QByteArray::number(i) + " with a sentence of text";
            fixture->texts.append(ingest(store, {{PasteboardTypes::plainText, text, 0}}, i));
        }
        // Gives 34 images, 33 file URLs and 33 texts, interleaved, starting with an image.
        for (int i = 0; i < 100; ++i) {
            if (i % 3 == 0) {
                QImage picture(320, 200, QImage::Format_RGB32);
                // The unsigned product wraps, and its low 24 bits differ for each i, so no two
                // pictures are alike: i = 3 gives 0xdaa66d13, the colour a66d13.
                picture.fill(QColor::fromRgb(0xff000000u | quint32(i * 2654435761u)));
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                picture.save(&buffer, "PNG");
                fixture->mixed.append(ingest(store, {{PasteboardTypes::png, png, 0}}, 1000 + i));
            } else if (i % 3 == 1) {
                const QByteArray url = "file:///home/user/Documents/file-" + QByteArray::number(i) + ".txt";
                fixture->mixed.append(ingest(store, {{PasteboardTypes::fileURL, url, 0}}, 1000 + i));
            } else {
                // Reuses the card stored by the first loop, which must therefore run before this
                // one.
                fixture->mixed.append(fixture->texts[i]);
            }
        }
        return fixture;
    }();
    return *f;
}

void BM_DragDataHundredTextCards(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // Made anew in each pass, so building the data, reading it and destroying it are all
        // timed.
        const auto data = ClipDrag::mimeData(f.texts, f.store);
        benchmark::DoNotOptimize(data->text());
        benchmark::DoNotOptimize(data->data(QStringLiteral("app.pellorin.item-reference")));
    }
}

void BM_DragDataHundredMixedCards(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto data = ClipDrag::mimeData(f.mixed, f.store);
        benchmark::DoNotOptimize(data->text());
        benchmark::DoNotOptimize(data->urls());
        benchmark::DoNotOptimize(data->data(QStringLiteral("image/png")));
    }
}

} // namespace

BENCHMARK(BM_DragDataHundredTextCards)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DragDataHundredMixedCards)->Unit(benchmark::kMillisecond)->MinTime(1.0);
