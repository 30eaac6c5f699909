#include "PellorinStorage/Records.h"

#include "PellorinStorage/Database/Connection.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinStorage/Database/Statement.h"
#include "PellorinCore/Log.h"

#include <sqlite3.h>

namespace Pellorin {

namespace {

// Reads the columns of one row by name for one table, throwing RowDecodingError with the table and
// column on anything that is not the field's type.
class Columns {
public:
    Columns(const Row& row, const char* table)
        : m_row(row)
        , m_table(QString::fromLatin1(table))
    {
    }

    std::optional<int> present(const QString& name) const
    {
        const auto index = m_row.index(name);
        if (!index || m_row.isNull(*index))
            return std::nullopt;
        return index;
    }
    int required(const QString& name) const
    {
        const auto index = present(name);
        if (!index)
            fail(name, QStringLiteral("missing or NULL"));
        return *index;
    }
    [[noreturn]] void fail(const QString& name, const QString& problem) const
    {
        throw RowDecodingError(m_table, name, problem);
    }

    QUuid uuid(const QString& name) const
    {
        const int i = required(name);
        std::optional<QUuid> id;
        if (m_row.storageClass(i) == SQLITE_BLOB)
            id = SqlValue::decodeUuid(m_row.blob(i));
        else if (m_row.storageClass(i) == SQLITE_TEXT)
            id = SqlValue::decodeUuidText(m_row.text(i));
        if (!id)
            fail(name, QStringLiteral("not an identifier"));
        return *id;
    }
    QString text(const QString& name) const { return textAt(name, required(name)); }
    std::optional<QString> optionalText(const QString& name) const
    {
        const auto i = present(name);
        return i ? std::optional(textAt(name, *i)) : std::nullopt;
    }
    qint64 integer(const QString& name) const { return integerAt(name, required(name)); }
    std::optional<qint64> optionalInteger(const QString& name) const
    {
        const auto i = present(name);
        return i ? std::optional(integerAt(name, *i)) : std::nullopt;
    }
    QDateTime date(const QString& name) const { return dateAt(name, required(name)); }
    std::optional<QDateTime> optionalDate(const QString& name) const
    {
        const auto i = present(name);
        return i ? std::optional(dateAt(name, *i)) : std::nullopt;
    }
    std::optional<QByteArray> optionalBytes(const QString& name) const
    {
        const auto i = present(name);
        if (!i)
            return std::nullopt;
        return m_row.storageClass(*i) == SQLITE_TEXT ? m_row.text(*i).toUtf8() : m_row.blob(*i);
    }
    bool boolean(const QString& name) const { return integer(name) != 0; }

private:
    QString textAt(const QString& name, int i) const
    {
        const int type = m_row.storageClass(i);
        if (type != SQLITE_TEXT && type != SQLITE_BLOB)
            fail(name, QStringLiteral("not text"));
        return m_row.text(i);
    }
    qint64 integerAt(const QString& name, int i) const
    {
        if (m_row.storageClass(i) != SQLITE_INTEGER)
            fail(name, QStringLiteral("not an integer"));
        return m_row.int64(i);
    }
    QDateTime dateAt(const QString& name, int i) const
    {
        const auto date =
            m_row.storageClass(i) == SQLITE_TEXT ? SqlValue::decodeDate(m_row.text(i)) : std::nullopt;
        if (!date)
            fail(name, QStringLiteral("not a date"));
        return *date;
    }

    const Row& m_row;
    QString m_table;
};

} // namespace

// MARK: ItemRecord

ItemRecord::ItemRecord(const ClipItem& item, std::optional<qint64> searchRowID)
    : id(item.id)
    , kind(ClipKinds::rawValue(item.kind))
    , title(item.title)
    , previewText(item.previewText)
    , textLength(item.textLength)
    , contentHash(item.contentHash)
    , byteSize(item.byteSize)
    , sourceAppBundleID(item.sourceAppBundleID)
    , sourceAppName(item.sourceAppName)
    , thumbnailHash(item.thumbnailHash)
    , imageWidth(item.imageWidth)
    , imageHeight(item.imageHeight)
    , createdAt(item.createdAt)
    , modifiedAt(item.modifiedAt)
    , lastUsedAt(item.lastUsedAt)
    , useCount(item.useCount)
    , deviceID(item.deviceID)
    , deletedAt(item.deletedAt)
    , searchRowID(searchRowID)
{
}

ItemRecord ItemRecord::fromRow(const Row& row)
{
    const Columns c(row, "clip_item");
    ItemRecord r;
    r.id = c.uuid(QStringLiteral("id"));
    r.kind = c.text(QStringLiteral("kind"));
    r.title = c.optionalText(QStringLiteral("title"));
    r.previewText = c.text(QStringLiteral("previewText"));
    r.textLength = c.optionalInteger(QStringLiteral("textLength"));
    r.contentHash = c.text(QStringLiteral("contentHash"));
    r.byteSize = c.integer(QStringLiteral("byteSize"));
    r.sourceAppBundleID = c.optionalText(QStringLiteral("sourceAppBundleID"));
    r.sourceAppName = c.optionalText(QStringLiteral("sourceAppName"));
    r.thumbnailHash = c.optionalText(QStringLiteral("thumbnailHash"));
    r.imageWidth = c.optionalInteger(QStringLiteral("imageWidth"));
    r.imageHeight = c.optionalInteger(QStringLiteral("imageHeight"));
    r.createdAt = c.date(QStringLiteral("createdAt"));
    r.modifiedAt = c.date(QStringLiteral("modifiedAt"));
    r.lastUsedAt = c.date(QStringLiteral("lastUsedAt"));
    r.useCount = c.integer(QStringLiteral("useCount"));
    r.deviceID = c.text(QStringLiteral("deviceID"));
    r.deletedAt = c.optionalDate(QStringLiteral("deletedAt"));
    r.searchRowID = c.optionalInteger(QStringLiteral("searchRowID"));
    return r;
}

std::optional<ClipItem> ItemRecord::item() const
{
    const auto clipKind = ClipKinds::fromRawValue(kind);
    if (!clipKind) {
        PellorinLog::storage().notice(QStringLiteral("Skipping item of unknown kind %1").arg(kind));
        return std::nullopt;
    }
    ClipItem item;
    item.id = id;
    item.kind = *clipKind;
    item.title = title;
    item.previewText = previewText;
    item.textLength = textLength;
    item.contentHash = contentHash;
    item.byteSize = byteSize;
    item.sourceAppBundleID = sourceAppBundleID;
    item.sourceAppName = sourceAppName;
    item.thumbnailHash = thumbnailHash;
    item.imageWidth = imageWidth;
    item.imageHeight = imageHeight;
    item.createdAt = createdAt;
    item.modifiedAt = modifiedAt;
    item.lastUsedAt = lastUsedAt;
    item.useCount = useCount;
    item.deviceID = deviceID;
    item.deletedAt = deletedAt;
    return item;
}

void ItemRecord::insert(Connection& db) const
{
    db.execute(QStringLiteral(
                   "INSERT INTO clip_item (id, kind, title, previewText, textLength, contentHash, byteSize, "
                   "sourceAppBundleID, sourceAppName, thumbnailHash, imageWidth, imageHeight, createdAt, "
                   "modifiedAt, lastUsedAt, useCount, deviceID, deletedAt, searchRowID) "
                   "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               {id, kind, title, previewText, textLength, contentHash, byteSize, sourceAppBundleID,
                sourceAppName, thumbnailHash, imageWidth, imageHeight, createdAt, modifiedAt, lastUsedAt,
                useCount, deviceID, deletedAt, searchRowID});
}

void ItemRecord::update(Connection& db) const
{
    db.execute(
        QStringLiteral(
            "UPDATE clip_item SET kind = ?, title = ?, previewText = ?, textLength = ?, contentHash = ?, "
            "byteSize = ?, sourceAppBundleID = ?, sourceAppName = ?, thumbnailHash = ?, imageWidth = ?, "
            "imageHeight = ?, createdAt = ?, modifiedAt = ?, lastUsedAt = ?, useCount = ?, deviceID = ?, "
            "deletedAt = ?, searchRowID = ? WHERE id = ?"),
        {kind, title, previewText, textLength, contentHash, byteSize, sourceAppBundleID, sourceAppName,
         thumbnailHash, imageWidth, imageHeight, createdAt, modifiedAt, lastUsedAt, useCount, deviceID,
         deletedAt, searchRowID, id});
}

std::optional<ItemRecord> ItemRecord::fetch(Connection& db, const QUuid& id)
{
    std::optional<ItemRecord> record;
    db.forEachRow(QStringLiteral("SELECT * FROM clip_item WHERE id = ?"), {id},
                  [&](const Row& row) { record = fromRow(row); });
    return record;
}

// MARK: RepresentationRecord

RepresentationRecord RepresentationRecord::fromRow(const Row& row)
{
    const Columns c(row, "clip_representation");
    RepresentationRecord r;
    r.id = c.uuid(QStringLiteral("id"));
    r.itemID = c.uuid(QStringLiteral("itemID"));
    r.type = c.text(QStringLiteral("type"));
    r.inlineData = c.optionalBytes(QStringLiteral("inlineData"));
    r.blobHash = c.optionalText(QStringLiteral("blobHash"));
    r.byteSize = c.integer(QStringLiteral("byteSize"));
    r.entryIndex = c.integer(QStringLiteral("entryIndex"));
    r.sortIndex = c.integer(QStringLiteral("sortIndex"));
    return r;
}

void RepresentationRecord::insert(Connection& db) const
{
    db.execute(
        QStringLiteral("INSERT INTO clip_representation (id, itemID, type, inlineData, blobHash, byteSize, "
                       "entryIndex, sortIndex) VALUES (?,?,?,?,?,?,?,?)"),
        {id, itemID, type, inlineData, blobHash, byteSize, entryIndex, sortIndex});
}

// MARK: BlobRecord

BlobRecord BlobRecord::fromRow(const Row& row)
{
    const Columns c(row, "blob");
    return {c.text(QStringLiteral("hash")), c.integer(QStringLiteral("byteSize")),
            c.date(QStringLiteral("createdAt"))};
}

void BlobRecord::insertIgnoringExisting(Connection& db) const
{
    db.execute(QStringLiteral("INSERT OR IGNORE INTO blob (hash, byteSize, createdAt) VALUES (?,?,?)"),
               {hash, byteSize, createdAt});
}

// MARK: PinboardRecord

PinboardRecord::PinboardRecord(const Pinboard& p)
    : id(p.id)
    , name(p.name)
    , colorHex(p.colorHex)
    , icon(p.icon)
    , sortKey(p.sortKey)
    , zoneName(p.zoneName)
    , isShared(p.isShared)
    , createdAt(p.createdAt)
    , modifiedAt(p.modifiedAt)
    , deviceID(p.deviceID)
    , deletedAt(p.deletedAt)
{
}

PinboardRecord PinboardRecord::fromRow(const Row& row)
{
    const Columns c(row, "pinboard");
    PinboardRecord r;
    r.id = c.uuid(QStringLiteral("id"));
    r.name = c.text(QStringLiteral("name"));
    r.colorHex = c.text(QStringLiteral("colorHex"));
    r.icon = c.optionalText(QStringLiteral("icon"));
    r.sortKey = c.text(QStringLiteral("sortKey"));
    r.zoneName = c.text(QStringLiteral("zoneName"));
    r.isShared = c.boolean(QStringLiteral("isShared"));
    r.createdAt = c.date(QStringLiteral("createdAt"));
    r.modifiedAt = c.date(QStringLiteral("modifiedAt"));
    r.deviceID = c.text(QStringLiteral("deviceID"));
    r.deletedAt = c.optionalDate(QStringLiteral("deletedAt"));
    return r;
}

Pinboard PinboardRecord::pinboard() const
{
    return Pinboard(id, name, colorHex, icon, sortKey, zoneName, isShared, createdAt, modifiedAt, deviceID,
                    deletedAt);
}

void PinboardRecord::insert(Connection& db) const
{
    db.execute(
        QStringLiteral(
            "INSERT INTO pinboard (id, name, colorHex, icon, sortKey, zoneName, isShared, createdAt, "
            "modifiedAt, deviceID, deletedAt) VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
        {id, name, colorHex, icon, sortKey, zoneName, isShared, createdAt, modifiedAt, deviceID, deletedAt});
}

void PinboardRecord::update(Connection& db) const
{
    db.execute(
        QStringLiteral(
            "UPDATE pinboard SET name = ?, colorHex = ?, icon = ?, sortKey = ?, zoneName = ?, "
            "isShared = ?, createdAt = ?, modifiedAt = ?, deviceID = ?, deletedAt = ? WHERE id = ?"),
        {name, colorHex, icon, sortKey, zoneName, isShared, createdAt, modifiedAt, deviceID, deletedAt, id});
}

std::optional<PinboardRecord> PinboardRecord::fetch(Connection& db, const QUuid& id)
{
    std::optional<PinboardRecord> record;
    db.forEachRow(QStringLiteral("SELECT * FROM pinboard WHERE id = ?"), {id},
                  [&](const Row& row) { record = fromRow(row); });
    return record;
}

// MARK: PinboardEntryRecord

PinboardEntryRecord PinboardEntryRecord::fromRow(const Row& row)
{
    const Columns c(row, "pinboard_entry");
    PinboardEntryRecord r;
    r.id = c.uuid(QStringLiteral("id"));
    r.pinboardID = c.uuid(QStringLiteral("pinboardID"));
    r.itemID = c.uuid(QStringLiteral("itemID"));
    r.sortKey = c.text(QStringLiteral("sortKey"));
    r.addedAt = c.date(QStringLiteral("addedAt"));
    r.modifiedAt = c.date(QStringLiteral("modifiedAt"));
    r.deletedAt = c.optionalDate(QStringLiteral("deletedAt"));
    return r;
}

void PinboardEntryRecord::insert(Connection& db) const
{
    db.execute(
        QStringLiteral(
            "INSERT INTO pinboard_entry (id, pinboardID, itemID, sortKey, addedAt, modifiedAt, deletedAt) "
            "VALUES (?,?,?,?,?,?,?)"),
        {id, pinboardID, itemID, sortKey, addedAt, modifiedAt, deletedAt});
}

void PinboardEntryRecord::update(Connection& db) const
{
    db.execute(
        QStringLiteral("UPDATE pinboard_entry SET pinboardID = ?, itemID = ?, sortKey = ?, addedAt = ?, "
                       "modifiedAt = ?, deletedAt = ? WHERE id = ?"),
        {pinboardID, itemID, sortKey, addedAt, modifiedAt, deletedAt, id});
}

// MARK: AppRuleRecord

AppRuleRecord::AppRuleRecord(const AppRule& rule, const QDateTime& modifiedAt)
    : bundleID(rule.bundleID)
    , appName(rule.appName)
    , action(AppRuleActions::rawValue(rule.action))
    , modifiedAt(modifiedAt)
{
}

AppRuleRecord AppRuleRecord::fromRow(const Row& row)
{
    const Columns c(row, "app_rule");
    AppRuleRecord r;
    r.bundleID = c.text(QStringLiteral("bundleID"));
    r.appName = c.text(QStringLiteral("appName"));
    r.action = c.text(QStringLiteral("action"));
    r.modifiedAt = c.date(QStringLiteral("modifiedAt"));
    return r;
}

std::optional<AppRule> AppRuleRecord::rule() const
{
    const auto ruleAction = AppRuleActions::fromRawValue(action);
    if (!ruleAction) {
        PellorinLog::storage().notice(QStringLiteral("Skipping app rule with unknown action %1").arg(action));
        return std::nullopt;
    }
    return AppRule{bundleID, appName, *ruleAction};
}

} // namespace Pellorin
