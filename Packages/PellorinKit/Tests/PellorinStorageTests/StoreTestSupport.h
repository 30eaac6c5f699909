#pragma once

#include "PellorinStorage/ClipStore.h"
#include "Platform/Fake/SystemLog/FakeSystemLog.h"

#include <QDateTime>
#include <QPair>
#include <QRgb>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace PellorinStorageTest {

// A date with whole milliseconds in UTC, as the database stores dates.
QDateTime at(qint64 secondsSinceEpoch, int msec = 0);

// Every system-log line written while it lives.
class CapturedLog {
public:
    CapturedLog();
    QStringList messages() const;
    std::shared_ptr<Platform::FakeSystemLog> log;
};

// A store on disk in a fresh temporary folder.
struct DiskStore {
    QTemporaryDir dir;
    std::shared_ptr<Pellorin::ClipStore> store;
    DiskStore();
    QString dataPath() const { return dir.filePath(QStringLiteral("Pellorin")); }
};

QByteArray fileContent(const QString& path);

// A clip of one flavor per (type, bytes) pair, all of entry 0.
Pellorin::CapturedClip clip(const QList<QPair<QString, QByteArray>>& flavors, const QDateTime& capturedAt,
                            std::optional<QString> bundleID = {}, std::optional<QString> appName = {});
Pellorin::CapturedClip textClip(const QString& text, const QDateTime& capturedAt,
                                std::optional<QString> bundleID = {}, std::optional<QString> appName = {});
// A small image of the given size, encoded in the format ("PNG", "TIFF").
QByteArray imageBytes(int width, int height, const char* format, QRgb color = 0xff3366cc);
// The id of a freshly ingested clip that must be inserted.
QUuid insertText(Pellorin::ClipStore& store, const QString& text, const QDateTime& capturedAt);

// One scalar of a query run on the store's reader side.
Pellorin::SqlValue scalar(Pellorin::ClipStore& store, const QString& sql,
                          const QList<Pellorin::SqlValue>& args = {});
qint64 count(Pellorin::ClipStore& store, const QString& sql, const QList<Pellorin::SqlValue>& args = {});

} // namespace PellorinStorageTest
