#include "StoreTestSupport.h"

#include <QFile>

using namespace Pellorin;

namespace PellorinStorageTest {

QDateTime at(qint64 secondsSinceEpoch, int msec)
{
    return QDateTime::fromMSecsSinceEpoch(secondsSinceEpoch * 1000 + msec, Qt::UTC);
}

CapturedLog::CapturedLog()
    : log(std::make_shared<Platform::FakeSystemLog>())
{
    Platform::SystemLog::setShared(log);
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
    store = ClipStore::open(dataPath(), QStringLiteral("device-1"));
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

SqlValue scalar(ClipStore& store, const QString& sql, const QList<SqlValue>& args)
{
    return store.writer().read([&](Connection& db) { return db.fetchValue(sql, args).value_or(SqlValue()); });
}

qint64 count(ClipStore& store, const QString& sql, const QList<SqlValue>& args)
{
    const SqlValue value = scalar(store, sql, args);
    const auto* number = std::get_if<qint64>(&value.storage());
    return number ? *number : -1;
}

} // namespace PellorinStorageTest
