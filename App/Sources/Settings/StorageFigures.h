#pragma once

#include "PellorinStorage/ClipReading.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace Pellorin {

// How many items the history holds and how much space they take, read off the GUI thread. Readings may
// overlap (the pane appearing, a limit change, a clear); a reading that finishes after a newer one was
// shown is dropped, so the figures never go back to an older state.
class StorageFigures : public QObject {
    Q_OBJECT
public:
    // Runs on a pool thread and may throw (the figures then read as unknown).
    using Reading = std::function<ClipReading::Statistics()>;
    // Called on the GUI thread at the start of each reading: what that reading runs (so a reading takes
    // the store the model has at that moment).
    using ReadingSource = std::function<Reading()>;

    explicit StorageFigures(ReadingSource source, QObject* parent = nullptr);

    // Readings of the statistics of whichever store `currentStore` gives when each reading starts.
    static ReadingSource statisticsOf(std::function<std::shared_ptr<ClipReading>()> currentStore);

    // Starts a reading in the background; changed() follows once it is the newest one that finished.
    void refresh();
    // None until a reading arrives, and after a failed one.
    const std::optional<ClipReading::Statistics>& statistics() const { return m_statistics; }

signals:
    void changed();

private:
    void deliver(quint64 generation, const std::optional<ClipReading::Statistics>& statistics);

    ReadingSource m_source;
    quint64 m_started = 0;
    quint64 m_shown = 0;
    std::optional<ClipReading::Statistics> m_statistics;
};

} // namespace Pellorin
