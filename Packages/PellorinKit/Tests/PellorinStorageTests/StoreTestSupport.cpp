/*
 * Gives the storage tests their fixtures: a store on disk in a temporary folder, a captured log,
 * clips and images built from plain values, and direct SQL reads. The clip helpers build on each
 * other: insertText makes a textClip, which encodes its text as UTF-8 and goes through clip. For
 * checks, count narrows what scalar fetched to an integer.
 */
#include "StoreTestSupport.h"
#include "PellorinStorage/ClipStoreTesting.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include "PellorinCore/PasteboardTypes.h"

#include <stdexcept>

using namespace Pellorin;

namespace PellorinStorageTest {

QDateTime at(qint64 secondsSinceEpoch, int msec)
{
    // Seconds and milliseconds are joined in integers, so nothing is rounded: at(2, 345) is 2345
    // ms after the epoch.
    return QDateTime::fromMSecsSinceEpoch(secondsSinceEpoch * 1000 + msec, Qt::UTC);
}

CapturedLog::CapturedLog()
    : log(std::make_shared<Platform::FakeSystemLog>())
{
    Platform::SystemLog::install(log);
}

QStringList CapturedLog::messages() const
{
    QStringList lines;
    for (const auto& entry : log->entries())
        lines.append(entry.message);
    return lines;
}

DiskStore::DiskStore()
{
    // The folder exists by now because dir is declared before store; on destruction the store's
    // reference is released first, then the folder goes.
    store = ClipStore::open(dataPath(), QStringLiteral("device-1"));
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

CapturedClip clip(const QList<QPair<QString, QByteArray>>& flavors, const QDateTime& capturedAt,
                  std::optional<QString> bundleID, std::optional<QString> appName)
{
    QList<CapturedClip::Flavor> list;
    for (const auto& [type, data] : flavors)
        list.append({type, data, 0});
    return CapturedClip(list, capturedAt, std::move(bundleID), std::move(appName));
}

CapturedClip textClip(const QString& text, const QDateTime& capturedAt, std::optional<QString> bundleID,
                      std::optional<QString> appName)
{
    return clip({{PasteboardTypes::plainText, text.toUtf8()}}, capturedAt, std::move(bundleID),
                std::move(appName));
}

QByteArray imageBytes(int width, int height, const char* format, QRgb color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    // One black corner pixel keeps the image from being a single flat colour, unless color is
    // itself opaque black. It needs a width and height of at least 1.
    image.setPixel(0, 0, 0xff000000);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QUuid insertText(ClipStore& store, const QString& text, const QDateTime& capturedAt)
{
    const auto result = store.ingest(textClip(text, capturedAt), false);
    // Throwing ends the test's setup here, so no test goes on with an id that isn't from a new
    // row.
    if (!result || result->kind != ClipStore::IngestResult::Kind::inserted)
        throw std::runtime_error("expected an insert");
    return result->itemID();
}

SqlValue scalar(ClipStore& store, const QString& sql, const QList<SqlValue>& args)
{
    return ClipStoreTesting::writer(store).read(
        [&](Connection& db) { return db.fetchValue(sql, args).value_or(SqlValue()); });
}

qint64 count(ClipStore& store, const QString& sql, const QList<SqlValue>& args)
{
    const SqlValue value = scalar(store, sql, args);
    const auto* number = std::get_if<qint64>(&value.storage());
    // A result not held as an integer, such as that of a query without rows, gives -1, which no
    // COUNT can return.
    return number ? *number : -1;
}

} // namespace PellorinStorageTest
