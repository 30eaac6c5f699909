#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/Chunked.h"
#include "PellorinStorage/Records.h"
#include "PellorinStorage/SearchQuery.h"
#include "PellorinStorage/SearchRestriction.h"
#include "PellorinCore/ClipClassifier.h"
#include "PellorinCore/ClipQuery.h"
#include "PellorinCore/Log.h"
#include "PellorinCore/TextUtils.h"
#include "PellorinCore/PasteboardTypes.h"

#include <algorithm>

namespace Pellorin {

namespace {

QList<SqlValue> idValues(const QList<QUuid>& ids)
{
    QList<SqlValue> values;
    values.reserve(ids.size());
    for (const QUuid& id : ids)
        values.append(id);
    return values;
}

QList<ClipItem> itemsOf(const QList<ItemRecord>& records)
{
    QList<ClipItem> items;
    items.reserve(records.size());
    for (const ItemRecord& record : records) {
        if (auto item = record.item())
            items.append(std::move(*item));
    }
    return items;
}

QList<RepresentationRecord> representationRows(Connection& db, const QString& sql,
                                               const QList<SqlValue>& arguments)
{
    QList<RepresentationRecord> rows;
    db.forEachRow(sql, arguments, [&](const Row& row) { rows.append(RepresentationRecord::fromRow(row)); });
    return rows;
}

// The tables the history query reads, so that only commits that touch them run it again.
QSet<QString> tablesOf(const ClipQuery& query)
{
    QSet<QString> tables{QStringLiteral("clip_item")};
    if (query.pinboardID)
        tables.insert(QStringLiteral("pinboard_entry"));
    if (SearchQuery::build(query.trimmedSearch()))
        tables.insert(QStringLiteral("clip_fts"));
    return tables;
}

} // namespace

QList<ClipItem> ClipStore::fetchItems(Connection& db, const ClipQuery& query)
{
    const bool oneKind = query.kinds.size() == 1 && *query.kinds.cbegin() != ClipKind::text;
    const auto order = query.pinboardID ? SearchRestriction::Order::byOther
                       : oneKind        ? SearchRestriction::Order::byUseOfOneKind
                                        : SearchRestriction::Order::byUse;
    const auto condition = SearchQuery::build(query.trimmedSearch());
    std::optional<SearchRestriction> search;
    if (condition) {
        search = SearchRestriction::choose(db, *condition, query.limit, order);
        if (search->matchesNothing)
            return {};
    }

    // The page is chosen and ordered by its keys alone, and its items read after: SQLite keeps the rows of
    // an ordered page with a limit in a table of its own, and an item's row holds up to 2,000 characters
    // of preview that every row tested would otherwise be copied there with.
    QString sql = query.pinboardID
                      ? QStringLiteral("SELECT clip_item.rowid AS pageRow, pe.sortKey AS firstKey, pe.id AS "
                                       "secondKey FROM clip_item")
                      : QStringLiteral("SELECT clip_item.rowid AS pageRow, clip_item.lastUsedAt AS firstKey, "
                                       "clip_item.id AS secondKey FROM clip_item");
    QList<SqlValue> arguments;
    if (query.pinboardID) {
        sql += QStringLiteral(" JOIN pinboard_entry pe ON pe.itemID = clip_item.id AND pe.pinboardID = ? AND "
                              "pe.deletedAt IS NULL");
        arguments.append(*query.pinboardID);
    }
    // The search's index hint goes right after the table, its condition among the others.
    const qsizetype hintAt = sql.size();
    sql += QStringLiteral(" WHERE clip_item.deletedAt IS NULL");
    if (!query.kinds.isEmpty()) {
        QStringList names;
        for (const ClipKind kind : query.kinds)
            names.append(ClipKinds::rawValue(kind));
        names.sort();
        sql += QStringLiteral(" AND clip_item.kind IN (") + placeholders(names.size()) + u')';
        for (const QString& name : names)
            arguments.append(name);
    }
    if (query.sourceAppBundleID) {
        sql += QStringLiteral(" AND clip_item.sourceAppBundleID = ?");
        arguments.append(*query.sourceAppBundleID);
    }
    const QString ordering =
        query.pinboardID ? QStringLiteral(" ORDER BY pe.sortKey ASC, pe.id ASC LIMIT ?")
                         : QStringLiteral(" ORDER BY clip_item.lastUsedAt DESC, clip_item.id ASC LIMIT ?");
    const QString pageOrdering = query.pinboardID
                                     ? QStringLiteral(" ORDER BY page.firstKey ASC, page.secondKey ASC")
                                     : QStringLiteral(" ORDER BY page.firstKey DESC, page.secondKey ASC");

    QList<ItemRecord> records;
    for (;;) {
        QString statement = sql;
        QList<SqlValue> values = arguments;
        if (!search && order == SearchRestriction::Order::byUseOfOneKind) {
            // The index of the kind's items in order of use stops at the page's end, where the whole
            // history's reads every item until it has met enough of the kind.
            statement.insert(hintAt, QStringLiteral(" INDEXED BY ") + SearchRestriction::oneKindIndex);
            statement += QStringLiteral(" AND clip_item.kind <> 'text'");
        }
        if (search) {
            if (!query.pinboardID)
                statement.insert(hintAt, search->indexHint);
            // Items are joined to their search rows by searchRowID, the rowid the trigram index hands out
            // directly, rather than by the itemID column, which would cost a lookup in the full-text
            // content for every match.
            statement += search->sql;
            values.append(search->arguments);
        }
        statement = QStringLiteral("SELECT ") + ItemRecord::itemColumns() + QStringLiteral(" FROM (") +
                    statement + ordering +
                    QStringLiteral(") AS page CROSS JOIN clip_item ON clip_item.rowid = page.pageRow") +
                    pageOrdering;
        const qint64 missing = query.limit - records.size();
        values.append(missing);
        const qsizetype before = records.size();
        db.forEachRow(statement, values, [&](const Row& row) { records.append(ItemRecord::fromRow(row)); });
        // Matches among the most recently used items only, of which the other tests refused too many for
        // the page: the walk goes on below them, for as many matches as the rest of the page needs at the
        // share the tests kept so far, and the page with the items it finds there, all used earlier.
        if (!search || search->wanted == 0 || records.size() >= query.limit)
            break;
        const qint64 kept = records.size() - before;
        const qint64 rest = query.limit - records.size();
        const qint64 wanted = kept > 0 ? rest * search->listed / kept + rest / 4 + 16 : search->listed * 4;
        search = SearchRestriction::choose(db, *condition, rest, order, wanted, search->walkedTo);
        if (search->matchesNothing)
            break;
    }
    return itemsOf(records);
}

std::optional<ClipItem> ClipStore::item(const QUuid& id) const
{
    const auto record = database()->read([&](Connection& db) { return ItemRecord::fetch(db, id); });
    return record ? record->item() : std::nullopt;
}

QList<ClipItem> ClipStore::items(const ClipQuery& query) const
{
    return database()->read([&](Connection& db) { return fetchItems(db, query); });
}

std::unique_ptr<Observation> ClipStore::itemsStream(const ClipQuery& query, QObject* receiver,
                                                    ValueHandler<QList<ClipItem>> onValue,
                                                    ErrorHandler onError) const
{
    return observe<QList<ClipItem>>(
        tablesOf(query), [query](Connection& db) { return fetchItems(db, query); }, receiver,
        std::move(onValue), std::move(onError));
}

std::optional<QByteArray> ClipStore::payload(const RepresentationRecord& record) const
{
    if (record.inlineData)
        return record.inlineData;
    if (!record.blobHash)
        return std::nullopt;
    auto data = blobStore().read(*record.blobHash);
    if (!data) {
        PellorinLog::storage().error(QStringLiteral("Blob file missing for a %1 flavor").arg(record.type));
        return std::nullopt;
    }
    // A payload file is written whole and never changed, so another size means it was damaged; handing
    // out part of a payload would paste something the user never copied.
    if (data->size() != record.byteSize) {
        PellorinLog::storage().error(QStringLiteral("Blob file of a %1 flavor has %2 of %3 bytes")
                                         .arg(record.type)
                                         .arg(data->size())
                                         .arg(record.byteSize));
        return std::nullopt;
    }
    return data;
}

QList<ClipRepresentation> ClipStore::representations(const QUuid& itemID) const
{
    const auto rows = database()->read([&](Connection& db) {
        return representationRows(
            db, QStringLiteral("SELECT * FROM clip_representation WHERE itemID = ? ORDER BY sortIndex"),
            {itemID});
    });
    QList<ClipRepresentation> result;
    for (const RepresentationRecord& row : rows) {
        if (auto data = payload(row))
            result.append({row.id, row.itemID, row.type, std::move(*data), row.entryIndex, row.sortIndex});
    }
    return result;
}

std::optional<ClipRepresentation> ClipStore::representation(const QUuid& itemID,
                                                            const QStringList& preferring) const
{
    if (preferring.isEmpty())
        return std::nullopt;
    QList<SqlValue> arguments{itemID};
    for (const QString& type : preferring)
        arguments.append(type);
    const auto rows = database()->read([&](Connection& db) {
        return representationRows(
            db,
            QStringLiteral("SELECT * FROM clip_representation WHERE itemID = ? AND type IN (") +
                placeholders(preferring.size()) + QStringLiteral(") ORDER BY sortIndex"),
            arguments);
    });
    for (const QString& type : preferring) {
        const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                      [&](const RepresentationRecord& r) { return r.type == type; });
        if (row == rows.cend())
            continue;
        if (auto data = payload(*row))
            return ClipRepresentation{row->id,          row->itemID,     row->type,
                                      std::move(*data), row->entryIndex, row->sortIndex};
    }
    return std::nullopt;
}

QHash<QUuid, QString> ClipStore::plainTexts(const QList<QUuid>& itemIDs) const
{
    QHash<QUuid, QString> texts;
    if (itemIDs.isEmpty())
        return texts;
    const auto rows = database()->read([&](Connection& db) {
        QList<RepresentationRecord> all;
        for (const QList<QUuid>& chunk : chunked(itemIDs, inListChunkSize)) {
            QList<SqlValue> arguments{PasteboardTypes::plainText};
            arguments.append(idValues(chunk));
            all.append(representationRows(
                db,
                QStringLiteral("SELECT * FROM clip_representation WHERE type = ? AND itemID IN (") +
                    placeholders(chunk.size()) + QStringLiteral(") ORDER BY sortIndex"),
                arguments));
        }
        return all;
    });
    for (const RepresentationRecord& row : rows) {
        if (const auto data = payload(row))
            texts.insert(row.itemID, TextUtils::decodeUTF8(*data));
    }
    return texts;
}

std::optional<QString> ClipStore::plainText(const QUuid& itemID) const
{
    const auto texts = plainTexts({itemID});
    const auto it = texts.constFind(itemID);
    if (it == texts.cend())
        return std::nullopt;
    return *it;
}

QString ClipStore::joinedPlainText(const QList<QUuid>& itemIDs) const
{
    const auto texts = plainTexts(itemIDs);
    QList<QUuid> missing;
    for (const QUuid& id : itemIDs) {
        if (!texts.contains(id))
            missing.append(id);
    }
    QHash<QUuid, QString> previews;
    if (!missing.isEmpty()) {
        previews = database()->read([&](Connection& db) {
            QHash<QUuid, QString> result;
            for (const QList<QUuid>& chunk : chunked(missing, inListChunkSize)) {
                db.forEachRow(QStringLiteral("SELECT * FROM clip_item WHERE id IN (") +
                                  placeholders(chunk.size()) + u')',
                              idValues(chunk), [&](const Row& row) {
                                  const ItemRecord record = ItemRecord::fromRow(row);
                                  result.insert(record.id, record.previewText);
                              });
            }
            return result;
        });
    }
    QStringList parts;
    for (const QUuid& id : itemIDs) {
        if (const auto text = texts.constFind(id); text != texts.cend())
            parts.append(*text);
        else if (const auto preview = previews.constFind(id);
                 preview != previews.cend() && !preview->isEmpty())
            parts.append(*preview);
    }
    return parts.join(u'\n');
}

QStringList ClipStore::representationTypes(const QUuid& itemID) const
{
    return database()->read([&](Connection& db) {
        QStringList types;
        db.forEachRow(
            QStringLiteral("SELECT type FROM clip_representation WHERE itemID = ? ORDER BY sortIndex"),
            {itemID}, [&](const Row& row) { types.append(row.text(0)); });
        return types;
    });
}

QList<QUrl> ClipStore::fileURLs(const QUuid& itemID) const
{
    const auto rows = database()->read([&](Connection& db) {
        return representationRows(
            db,
            QStringLiteral(
                "SELECT * FROM clip_representation WHERE itemID = ? AND type = ? ORDER BY sortIndex"),
            {itemID, PasteboardTypes::fileURL});
    });
    QList<QUrl> urls;
    for (const RepresentationRecord& row : rows) {
        const auto data = payload(row);
        if (!data)
            continue;
        // By the classifier's own rule, so what it took for a file (a raw space in a path, say) is read
        // back as one, and nothing else is: another scheme's path is no path on this machine.
        if (std::optional<QUrl> url = ClipClassifier::fileURL(*data))
            urls.append(std::move(*url));
    }
    return urls;
}

QList<ClipItem> ClipStore::recentlyDeleted(const QDateTime& since) const
{
    const auto records = database()->read([&](Connection& db) {
        QList<ItemRecord> rows;
        db.forEachRow(QStringLiteral("SELECT * FROM clip_item WHERE deletedAt > ? ORDER BY deletedAt ASC"),
                      {since}, [&](const Row& row) { rows.append(ItemRecord::fromRow(row)); });
        return rows;
    });
    return itemsOf(records);
}

std::optional<QByteArray> ClipStore::blobData(const QString& name) const
{
    if (!BlobStore::isValidDigest(name))
        return std::nullopt; // silently: a caller may ask for anything
    return blobStore().read(name);
}

} // namespace Pellorin
