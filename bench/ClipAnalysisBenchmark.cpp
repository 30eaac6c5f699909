#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/ClipClassifier.h"
#include "PellorinCore/ClipNormalizer.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinCore/ThumbnailMaker.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

using namespace Pellorin;

namespace {

constexpr qsizetype mebibyte = 1024 * 1024;

// Prose with an accented word and an emoji in every line, built in place to exactly `size` bytes.
QByteArray prose(qsizetype size)
{
    const QByteArray line(
        "The quick brown fox jumps over the lazy dog, caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9 "
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD and a family \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"
        "\xE2\x80\x8D\xF0\x9F\x91\xA7 at the end.\n");
    QByteArray text;
    text.reserve(size);
    while (text.size() + line.size() <= size)
        text.append(line);
    text.append(QByteArray(size - text.size(), 'x'));
    return text;
}

// Resident memory now, in KiB.
long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray photoJPEG(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(240, 200, 120));
    painter.fillRect(image.rect(), gradient);
    QRandomGenerator random(7);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor::fromRgb(random.generate()));
        painter.drawEllipse(QPoint(random.bounded(size.width()), random.bounded(size.height())),
                            random.bounded(20, 300), random.bounded(20, 300));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

} // namespace

// The classifier on the largest text a clip can carry. Reports the extra resident memory of the first
// call beyond the clip itself, as MiB and as multiples of the text's size.
static void BM_Analyse60MiBText(benchmark::State& state)
{
    const CapturedClip clip({CapturedClip::Flavor{PasteboardTypes::plainText, prose(60 * mebibyte), 0}}, {});
    const long before = residentKiB();
    const std::optional<ClipAnalysis> first = ClipClassifier::analyse(clip);
    const double extraMiB = std::max(0L, peakResidentKiB() - before) / 1024.0;
    if (!first || first->kind != ClipKind::text) {
        state.SkipWithError("the text was not analysed as text");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipClassifier::analyse(clip));
    state.counters["peak_extra_MiB"] = extraMiB;
    state.counters["peak_extra_x_text"] = extraMiB / 60.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 60 * mebibyte);
}
BENCHMARK(BM_Analyse60MiBText)->Unit(benchmark::kMillisecond);

// The normaliser and classifier on an ordinary copied paragraph: the cost paid on every copy.
static void BM_NormaliseAndAnalyseParagraph(benchmark::State& state)
{
    const CapturedClip clip({CapturedClip::Flavor{PasteboardTypes::plainText, prose(600), 0},
                             CapturedClip::Flavor{PasteboardTypes::html, "<p>" + prose(600) + "</p>", 0}},
                            {});
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipClassifier::analyse(ClipNormalizer::normalize(clip, false)));
}
BENCHMARK(BM_NormaliseAndAnalyseParagraph)->Unit(benchmark::kMicrosecond);

// A card thumbnail of a 12-megapixel photo: decoded at reduced size, never at full size.
static void BM_Thumbnail4000x3000JPEG(benchmark::State& state)
{
    const QByteArray jpeg = photoJPEG(QSize(4000, 3000));
    for (auto _ : state) {
        const std::optional<ThumbnailMaker::Result> result = ThumbnailMaker::thumbnail(jpeg, 720);
        if (!result || result->originalWidth != 4000) {
            state.SkipWithError("no thumbnail");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["jpeg_MiB"] = jpeg.size() / double(mebibyte);
}
BENCHMARK(BM_Thumbnail4000x3000JPEG)->Unit(benchmark::kMillisecond);
