#pragma once

#include "PellorinStorage/Database/ValueObservation.h"
#include "PellorinCore/ClipItem.h"
#include "PellorinCore/ClipRepresentation.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace Pellorin {

struct ClipQuery;

// What showing, searching and pasting the history read of it: items, their formats and texts, live
// queries, and the store's size. A view of the one store; nothing here writes.
class ClipReading {
public:
    template <typename T>
    using ValueHandler = std::function<void(const T&)>;
    using ErrorHandler = std::function<void(const Velmor::Error&)>;

    struct Statistics {
        qint64 itemCount = 0;  // live items
        qint64 totalBytes = 0; // sum of their byteSize
        // The store's files as they take up space (bytesOnDisk()); statistics() leaves it 0, since it walks
        // the payload folder.
        qint64 bytesOnDisk = 0;
        bool operator==(const Statistics&) const = default;
    };

    // The item with that identifier, live or tombstoned.
    virtual std::optional<ClipItem> item(const QUuid& id) const = 0;
    virtual QList<ClipItem> items(const ClipQuery& query) const = 0;
    // The live result of the query: first value, then each changed one, on receiver's thread.
    virtual std::unique_ptr<Observation> itemsStream(const ClipQuery& query, QObject* receiver,
                                                     ValueHandler<QList<ClipItem>> onValue,
                                                     ErrorHandler onError = {}) const = 0;
    virtual QList<ClipRepresentation> representations(const QUuid& itemID) const = 0;
    virtual std::optional<ClipRepresentation> representation(const QUuid& itemID,
                                                             const QStringList& preferring) const = 0;
    virtual std::optional<QString> plainText(const QUuid& itemID) const = 0;
    virtual QString joinedPlainText(const QList<QUuid>& itemIDs) const = 0;
    virtual QStringList representationTypes(const QUuid& itemID) const = 0;
    virtual QList<QUrl> fileURLs(const QUuid& itemID) const = 0;
    virtual QList<ClipItem> recentlyDeleted(const QDateTime& since) const = 0;
    // The bytes of a payload file by name; absent for any failure, silently.
    virtual std::optional<QByteArray> blobData(const QString& name) const = 0;

    virtual Statistics statistics() const = 0;
    // What the store takes up on disk: the database file, its write-ahead log and shared-memory file, and
    // the payload folder (of a store in memory, the payload folder alone).
    virtual qint64 bytesOnDisk() const = 0;

protected:
    ClipReading() = default;
    ClipReading(const ClipReading&) = default;
    ClipReading& operator=(const ClipReading&) = default;
    ~ClipReading() = default;
};

} // namespace Pellorin
