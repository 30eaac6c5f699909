/*
 * Keeps pinboards and the entries that tie clip items to them. Reads go through the static fetch
 * functions, which both the one-off reads and the observed streams use. Changes run inside a write
 * transaction that also writes the matching change log line, so a record and its log line are
 * committed together. Deleting only sets deletedAt and leaves the row in place, which is why
 * queries for live data test that column and why pinning can bring an old entry back. Order comes
 * from fractional sort keys: new pinboards go to the end, newly pinned items to the front.
 */
#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/ChangeLog.h"

#include "PellorinStorage/DerivedUUID.h"
#include "PellorinStorage/Records.h"
#include "PellorinCore/FractionalIndex.h"
#include "PellorinCore/Log.h"

namespace Pellorin {

namespace {

bool exists(Connection& db, const QString& sql, const QUuid& id)
{
    // SELECT EXISTS yields 0 or 1 as an integer, which the std::get relies on; no value at all
    // counts as absent.
    const auto answer = db.fetchValue(sql, {id});
    return answer && std::get<qint64>(answer->storage()) != 0;
}

// With liveOnly false a deleted entry is found too, which pin needs in order to revive it; remove
// asks for live ones only.
std::optional<PinboardEntryRecord> fetchEntry(Connection& db, const QUuid& pinboardID, const QUuid& itemID,
                                              bool liveOnly)
{
    std::optional<PinboardEntryRecord> entry;
    db.forEachRow(
        liveOnly
            ? QStringLiteral(
                  "SELECT * FROM pinboard_entry WHERE pinboardID = ? AND itemID = ? AND deletedAt IS NULL")
            : QStringLiteral("SELECT * FROM pinboard_entry WHERE pinboardID = ? AND itemID = ?"),
        {pinboardID, itemID}, [&](const Row& row) { entry = PinboardEntryRecord::fromRow(row); });
    return entry;
}

} // namespace

// The id breaks ties between equal sort keys, so the order is stable. createPinboard relies on the
// last element having the largest key.
QList<Pinboard> ClipStore::fetchPinboards(Connection& db)
{
    QList<Pinboard> pinboards;
    db.forEachRow(QStringLiteral("SELECT * FROM pinboard WHERE deletedAt IS NULL ORDER BY sortKey, id"), {},
                  [&](const Row& row) { pinboards.append(PinboardRecord::fromRow(row).pinboard()); });
    return pinboards;
}

ClipStore::PinnedItems ClipStore::fetchPinnedItems(Connection& db)
{
    PinnedItems pinned;
    db.forEachRow(QStringLiteral("SELECT itemID, pinboardID FROM pinboard_entry WHERE deletedAt IS NULL"), {},
                  [&](const Row& row) {
                      // Columns are read by position, so these indexes must follow the order in
                      // the SELECT. A row with an unreadable identifier is logged and skipped, and
                      // the rest still load.
                      const auto itemID = SqlValue::decodeUuid(row.blob(0));
                      const auto pinboardID = SqlValue::decodeUuid(row.blob(1));
                      if (!itemID || !pinboardID) {
                          PellorinLog::storage().error(
                              QStringLiteral("Skipped a pinboard entry whose identifiers cannot be read"));
                          return;
                      }
                      pinned[*itemID].insert(*pinboardID);
                  });
    return pinned;
}

QList<Pinboard> ClipStore::pinboards() const
{
    return database()->read([](Connection& db) { return fetchPinboards(db); });
}

std::unique_ptr<Observation> ClipStore::pinboardsStream(QObject* receiver,
                                                        ValueHandler<QList<Pinboard>> onValue,
                                                        ErrorHandler onError) const
{
    return observe<QList<Pinboard>>({QStringLiteral("pinboard")}, &ClipStore::fetchPinboards, receiver,
                                    std::move(onValue), std::move(onError));
}

std::unique_ptr<Observation>
ClipStore::pinnedItemsStream(QObject* receiver, ValueHandler<PinnedItems> onValue, ErrorHandler onError) const
{
    // Watching the entries alone is enough even when a pinboard is deleted, since deletePinboard
    // marks its live entries as well.
    return observe<PinnedItems>({QStringLiteral("pinboard_entry")}, &ClipStore::fetchPinnedItems, receiver,
                                std::move(onValue), std::move(onError));
}

Pinboard ClipStore::createPinboard(const QString& name, const std::optional<QString>& colorHex,
                                   const QDateTime& at)
{
    return database()->write([&](Connection& db) {
        // Read inside the write transaction, so no other writer can add a pinboard between
        // choosing the sort key and inserting.
        const QList<Pinboard> existing = fetchPinboards(db);
        const QStringList& palette = Pinboard::palette();
        // The default colour cycles with the number of live pinboards: with 7 of them and a
        // palette of 6, 7 % 6 = 1 picks the second colour. The fallback is evaluated even when a
        // colour is given, so the palette must never be empty.
        const QString color = colorHex.value_or(palette.at(existing.size() % palette.size()));
        const std::optional<QString> last =
            existing.isEmpty() ? std::nullopt : std::optional(existing.last().sortKey);
        const Pinboard pinboard(QUuid::createUuid(), name, color, std::nullopt,
                                FractionalIndex::between(last, std::nullopt), std::nullopt, false, at, at,
                                m_deviceID, std::nullopt);
        PinboardRecord(pinboard).insert(db);
        ChangeLog::write(db, Change::pinboardUpserted, ChangeLog::idText(pinboard.id), at);
        return pinboard;
    });
}

void ClipStore::updatePinboard(const QUuid& pinboardID, const std::optional<QString>& name,
                               const std::optional<QString>& colorHex, const QDateTime& at)
{
    database()->write([&](Connection& db) {
        // A pinboard that is missing or deleted is left alone, so a late edit neither revives it
        // nor gets logged.
        auto record = PinboardRecord::fetch(db, pinboardID);
        if (!record || record->deletedAt)
            return;
        if (name)
            record->name = *name;
        if (colorHex)
            record->colorHex = *colorHex;
        record->modifiedAt = at;
        record->update(db);
        ChangeLog::write(db, Change::pinboardUpserted, ChangeLog::idText(pinboardID), at);
    });
}

void ClipStore::deletePinboard(const QUuid& pinboardID, const QDateTime& at)
{
    database()->write([&](Connection& db) {
        // The ids are collected before the updates, because afterwards no entry would match
        // deletedAt IS NULL. Entries deleted earlier keep their own deletion time and are not
        // logged again.
        QList<QUuid> entries;
        db.forEachRow(
            QStringLiteral("SELECT id FROM pinboard_entry WHERE pinboardID = ? AND deletedAt IS NULL"),
            {pinboardID}, [&](const Row& row) {
                if (const auto id = SqlValue::decodeUuid(row.blob(0)))
                    entries.append(*id);
            });
        db.execute(QStringLiteral("UPDATE pinboard SET deletedAt = ?, modifiedAt = ? WHERE id = ?"),
                   {at, at, pinboardID});
        db.execute(QStringLiteral("UPDATE pinboard_entry SET deletedAt = ?, modifiedAt = ? WHERE pinboardID "
                                  "= ? AND deletedAt IS NULL"),
                   {at, at, pinboardID});
        for (const QUuid& entry : entries)
            ChangeLog::write(db, Change::pinboardEntryDeleted, ChangeLog::idText(entry), at);
        ChangeLog::write(db, Change::pinboardDeleted, ChangeLog::idText(pinboardID), at);
    });
}

// Works on the caller's connection, so it can be part of a larger write transaction. Pinning an
// item that is already on the board moves it to the front.
void ClipStore::pin(Connection& db, const QUuid& itemID, const QUuid& pinboardID, const QDateTime& at)
{
    if (!exists(db,
                QStringLiteral("SELECT EXISTS(SELECT 1 FROM clip_item WHERE id = ? AND deletedAt IS NULL)"),
                itemID) ||
        !exists(db,
                QStringLiteral("SELECT EXISTS(SELECT 1 FROM pinboard WHERE id = ? AND deletedAt IS NULL)"),
                pinboardID))
        return;
    // MIN over no rows still returns a row, holding NULL, hence the isNull test. The item's own
    // entry is left out: with X first and Y second, pinning X again takes Y's key as the smallest
    // and places X before it.
    std::optional<QString> smallest;
    if (const auto value =
            db.fetchValue(QStringLiteral("SELECT MIN(sortKey) FROM pinboard_entry "
                                         "WHERE pinboardID = ? AND deletedAt IS NULL AND itemID != ?"),
                          {pinboardID, itemID});
        value && !value->isNull())
        smallest = std::get<QString>(value->storage());
    const QString key = FractionalIndex::between(std::nullopt, smallest);

    PinboardEntryRecord entry;
    // Any earlier entry for the pair, deleted or not, is reused with its id and addedAt.
    if (auto existing = fetchEntry(db, pinboardID, itemID, false)) {
        entry = *existing;
        entry.sortKey = key;
        entry.deletedAt = std::nullopt;
        entry.modifiedAt = at;
        entry.update(db);
    } else {
        // The id is computed from the pair, pinboard first, not drawn at random as a pinboard's
        // is.
        entry.id = UUIDs::derived({pinboardID, itemID});
        entry.pinboardID = pinboardID;
        entry.itemID = itemID;
        entry.sortKey = key;
        entry.addedAt = entry.modifiedAt = at;
        entry.insert(db);
    }
    ChangeLog::write(db, Change::pinboardEntryUpserted, ChangeLog::idText(entry.id), at);
}

void ClipStore::add(const QUuid& itemID, const QUuid& pinboardID, const QDateTime& at)
{
    database()->write([&](Connection& db) { pin(db, itemID, pinboardID, at); });
}

void ClipStore::remove(const QUuid& itemID, const QUuid& pinboardID, const QDateTime& at)
{
    database()->write([&](Connection& db) {
        // Without a live entry nothing is written or logged, so removing twice keeps the first
        // deletion time.
        auto entry = fetchEntry(db, pinboardID, itemID, true);
        if (!entry)
            return;
        entry->deletedAt = at;
        entry->modifiedAt = at;
        entry->update(db);
        ChangeLog::write(db, Change::pinboardEntryDeleted, ChangeLog::idText(entry->id), at);
    });
}

} // namespace Pellorin
