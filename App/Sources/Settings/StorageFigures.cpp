#include "Settings/StorageFigures.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace Pellorin {

StorageFigures::StorageFigures(ReadingSource source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
{
}

StorageFigures::ReadingSource
StorageFigures::statisticsOf(std::function<std::shared_ptr<ClipReading>()> currentStore)
{
    return [currentStore = std::move(currentStore)]() -> Reading {
        return [store = currentStore()] {
            ClipReading::Statistics statistics = store->statistics();
            statistics.bytesOnDisk = store->bytesOnDisk();
            return statistics;
        };
    };
}

void StorageFigures::refresh()
{
    const quint64 generation = ++m_started;
    Reading reading = m_source ? m_source() : Reading();
    QPointer<StorageFigures> guard(this);
    // The global pool, not one of our own: a pane closed during a slow reading must not wait for it.
    QThreadPool::globalInstance()->start([reading = std::move(reading), guard, generation] {
        std::optional<ClipReading::Statistics> result;
        try {
            if (reading)
                result = reading();
        } catch (...) {
            // A failed reading is not worth a message: the figures read "…" until the next one.
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, generation, result] {
                if (guard)
                    guard->deliver(generation, result);
            },
            Qt::QueuedConnection);
    });
}

void StorageFigures::deliver(quint64 generation, const std::optional<ClipReading::Statistics>& statistics)
{
    if (generation <= m_shown)
        return;
    m_shown = generation;
    m_statistics = statistics;
    emit changed();
}

} // namespace Pellorin
