/*
 * Moves records between SQLite rows and C++ structs, and between those structs and the model
 * types. One table object per record type pairs each column name with a member, and the SQL as
 * well as the reading and binding of values follow from that list. A row is read through Columns,
 * which checks how each value is stored and throws when it does not fit the member. Writing goes
 * the other way: each member becomes an SqlValue, bound in the order the SQL names its column. The
 * tables are built on first use and stay constant afterwards. Stored kinds and actions that are
 * unknown do not throw; the conversion to the model type answers nothing for them.
 */
#include "PellorinStorage/Records.h"

#include "PellorinStorage/Database/Connection.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinStorage/Database/Statement.h"
#include "PellorinCore/Log.h"

#include <sqlite3.h>

#include <functional>
#include <type_traits>
#include <vector>

namespace Pellorin {

namespace {

// Reads the columns of one row for one table, each where the statement answers it, throwing
// RowDecodingError with the table and column on anything that is not the field's type.
class Columns {
public:
    // A column of the table: its name, and where the statement answers it (-1: nowhere).
    struct Field {
        // A reference, so a Field must not outlive the string it was made from; it is meant to be
        // built in place for one call.
        const QString& name;
        int position;
    };

    Columns(const Row& row, const QString& table)
        : m_row(row)
        , m_table(table)
    {
    }

    // A column the statement does not answer and one that holds NULL look the same here. So a
    // SELECT that names fewer columns leaves optional members empty, while the others throw in
    // required.
    std::optional<int> present(const Field& field) const
    {
        if (field.position < 0 || m_row.isNull(field.position))
            return std::nullopt;
        return field.position;
    }
    // Stands in front of each getter for a member that is not optional, so those never see NULL.
    int required(const Field& field) const
    {
        const auto index = present(field);
        if (!index)
            fail(field.name, QStringLiteral("missing or NULL"));
        return *index;
    }
    // Never returns, which is why callers may dereference their optional right after the check.
    [[noreturn]] void fail(const QString& name, const QString& problem) const
    {
        throw RowDecodingError(m_table, name, problem);
    }

    // Accepts an identifier stored as a blob or as text. Another storage class leaves id empty and
    // ends in the same error as a value that does not decode.
    QUuid uuid(const Field& field) const
    {
        const int i = required(field);
        std::optional<QUuid> id;
        if (m_row.storageClass(i) == SQLITE_BLOB)
            id = SqlValue::decodeUuid(m_row.blob(i));
        else if (m_row.storageClass(i) == SQLITE_TEXT)
            id = SqlValue::decodeUuidText(m_row.text(i));
        if (!id)
            fail(field.name, QStringLiteral("not an identifier"));
        return *id;
    }
    QString text(const Field& field) const { return textAt(field.name, required(field)); }
    // Only NULL or an unanswered column gives an absent value; something stored that is not text
    // still throws.
    std::optional<QString> optionalText(const Field& field) const
    {
        const auto i = present(field);
        return i ? std::optional(textAt(field.name, *i)) : std::nullopt;
    }
    qint64 integer(const Field& field) const { return integerAt(field.name, required(field)); }
    std::optional<qint64> optionalInteger(const Field& field) const
    {
        const auto i = present(field);
        return i ? std::optional(integerAt(field.name, *i)) : std::nullopt;
    }
    QDateTime date(const Field& field) const { return dateAt(field.name, required(field)); }
    std::optional<QDateTime> optionalDate(const Field& field) const
    {
        const auto i = present(field);
        return i ? std::optional(dateAt(field.name, *i)) : std::nullopt;
    }
    // Raises no type error of its own: text is answered as its UTF-8 bytes, and whatever else is
    // stored is read as a blob.
    std::optional<QByteArray> optionalBytes(const Field& field) const
    {
        const auto i = present(field);
        if (!i)
            return std::nullopt;
        return m_row.storageClass(*i) == SQLITE_TEXT ? m_row.text(*i).toUtf8() : m_row.blob(*i);
    }
    // Any integer but 0 is true; NULL or another storage class throws in integer.
    bool boolean(const Field& field) const { return integer(field) != 0; }

    // The column decoded as the field type T.
    template <typename T>
    T get(const Field& field) const
    {
        // Chosen at compile time from the member's exact type, so declaring a member optional is
        // what lets its column be NULL. A type without a branch, such as a plain int, stops the
        // build at the last one, whose condition depends on T so that it is judged only when
        // reached.
        if constexpr (std::is_same_v<T, QUuid>)
            return uuid(field);
        else if constexpr (std::is_same_v<T, QString>)
            return text(field);
        else if constexpr (std::is_same_v<T, std::optional<QString>>)
            return optionalText(field);
        else if constexpr (std::is_same_v<T, qint64>)
            return integer(field);
        else if constexpr (std::is_same_v<T, std::optional<qint64>>)
            return optionalInteger(field);
        else if constexpr (std::is_same_v<T, QDateTime>)
            return date(field);
        else if constexpr (std::is_same_v<T, std::optional<QDateTime>>)
            return optionalDate(field);
        else if constexpr (std::is_same_v<T, std::optional<QByteArray>>)
            return optionalBytes(field);
        else if constexpr (std::is_same_v<T, bool>)
            return boolean(field);
        else
            static_assert(sizeof(T) == 0, "no column decoding for this field type");
    }

private:
    // A blob is accepted as text too; numbers are refused rather than turned into digits.
    QString textAt(const QString& name, int i) const
    {
        const int type = m_row.storageClass(i);
        if (type != SQLITE_TEXT && type != SQLITE_BLOB)
            fail(name, QStringLiteral("not text"));
        return m_row.text(i);
    }
    // Strict about the storage class: a value stored as the real number 3.0 is refused, not
    // converted.
    qint64 integerAt(const QString& name, int i) const
    {
        if (m_row.storageClass(i) != SQLITE_INTEGER)
            fail(name, QStringLiteral("not an integer"));
        return m_row.int64(i);
    }
    // Dates are stored as text. A number takes the same way out as text that does not parse: no
    // date, then the error.
    QDateTime dateAt(const QString& name, int i) const
    {
        const auto date =
            m_row.storageClass(i) == SQLITE_TEXT ? SqlValue::decodeDate(m_row.text(i)) : std::nullopt;
        if (!date)
            fail(name, QStringLiteral("not a date"));
        return *date;
    }

    // Held by reference, so this object must not outlive the row; Table::read makes one for each
    // row it reads.
    const Row& m_row;
    QString m_table;
};

// One table's columns, each named once with the record field it maps to: reading a row, inserting and
// updating a record all follow from it. The first column is the primary key.
template <typename Record>
class Table {
public:
    // Sets the name alone; the statements stay empty until done has run.
    explicit Table(const char* name)
        : m_name(QString::fromLatin1(name))
    {
    }

    // Works on a temporary and hands it on, so the calls can be chained and the finished table
    // moved into its static variable. T is deduced from the member, and with it how the column is
    // decoded.
    template <typename T>
    Table&& column(const char* name, T Record::*field) &&
    {
        const QString column = QString::fromLatin1(name);
        // The column's place in the list. It also indexes positions, because done fills m_names in
        // the same order: a column added second gets k = 1 and reads positions[1].
        const std::size_t k = m_columns.size();
        // The first function puts a row's value into the member, the second turns the member into
        // the value to bind. They capture the member pointer, name and index by value and not the
        // table, so they stay valid when the table is moved.
        m_columns.push_back(
            {column,
             [field, column, k](Record& r, const Columns& c, const std::vector<int>& positions) {
                 r.*field = c.template get<T>({column, positions[k]});
             },
             [field](const Record& r) { return SqlValue(r.*field); }});
        return std::move(*this);
    }

    // Reads the listed columns in turn. The first one that does not fit throws, and the
    // half-filled record is lost with it, so callers never see a partial one.
    Record read(const Row& row) const
    {
        const Columns columns(row, m_name);
        // Where the statement answers each column, found by name once for all its rows.
        const std::vector<int>& positions = row.positions(this, m_names);
        // Members that are not in the column list keep what the default constructor gave them.
        Record record;
        for (const Column& column : m_columns)
            column.read(record, columns, positions);
        return record;
    }

    // "INSERT" or "INSERT OR IGNORE" of every column.
    void insert(Connection& db, const Record& record, bool ignoringExisting = false) const
    {
        // Gathered in column order, the order in which done wrote the names and the placeholders.
        QList<SqlValue> values;
        values.reserve(qsizetype(m_columns.size()));
        for (const Column& column : m_columns)
            values.append(column.value(record));
        // With OR IGNORE a row that conflicts with an existing one is skipped and the old one
        // stays; a plain INSERT fails there.
        db.execute(ignoringExisting ? m_insertOrIgnoreSql : m_insertSql, values);
    }

    // Every column but the key, by the key.
    void update(Connection& db, const Record& record) const
    {
        // The key is bound last because its placeholder stands in the WHERE clause. For columns a,
        // b and c the values go in as b, c, a, matching SET b = ?, c = ? WHERE a = ?.
        QList<SqlValue> values;
        values.reserve(qsizetype(m_columns.size()));
        for (std::size_t i = 1; i < m_columns.size(); ++i)
            values.append(m_columns[i].value(record));
        values.append(m_columns.front().value(record));
        db.execute(m_updateSql, values);
    }

    // The columns' names, each after its table's, but for those left out.
    QString qualifiedNames(const QStringList& leftOut) const
    {
        // Keeps the column order. A name in leftOut that matches no column has no effect, so a
        // misspelt one leaves its column in the result.
        QStringList names;
        for (const Column& column : m_columns) {
            if (!leftOut.contains(column.name))
                names.append(m_name + u'.' + column.name);
        }
        return names.join(QStringLiteral(", "));
    }

    // Absent when no row has the key. As the key is unique, the callback runs at most once.
    std::optional<Record> fetch(Connection& db, const SqlValue& key) const
    {
        std::optional<Record> record;
        db.forEachRow(m_fetchSql, {key}, [&](const Row& row) { record = read(row); });
        return record;
    }

    // Builds the statements once all columns are named.
    Table&& done() &&
    {
        // Has to end the chain: a column added later would be missing from the names and the SQL.
        // For the blob table it gives INSERT INTO blob (hash, byteSize, createdAt) VALUES (?, ?,
        // ?) and UPDATE blob SET byteSize = ?, createdAt = ? WHERE hash = ?.
        QStringList names;
        QStringList assignments;
        for (const Column& column : m_columns)
            names.append(column.name);
        m_names = names;
        // Starts after the key, which is never reassigned. A table therefore needs a second
        // column, or the SET list would be empty and the statement invalid.
        for (std::size_t i = 1; i < m_columns.size(); ++i)
            assignments.append(m_columns[i].name + QStringLiteral(" = ?"));
        // Spaced: the connection takes "?,?" for an IN list of varying length and does not cache it,
        // while these inserts run on every copy.
        const QString placeholders =
            QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", "));
        // Begins with a space because it is joined to either form of INSERT below.
        const QString insert = QStringLiteral(" INTO %1 (%2) VALUES (%3)")
                                   .arg(m_name, names.join(QStringLiteral(", ")), placeholders);
        m_insertSql = QStringLiteral("INSERT") + insert;
        m_insertOrIgnoreSql = QStringLiteral("INSERT OR IGNORE") + insert;
        m_updateSql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                          .arg(m_name, assignments.join(QStringLiteral(", ")), m_columns.front().name);
        // The star is enough because read finds the columns by name, so their order in the
        // database does not matter.
        m_fetchSql = QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(m_name, m_columns.front().name);
        return std::move(*this);
    }

private:
    // One column in both directions: read fills the member from a row, value gives what insert and
    // update bind.
    struct Column {
        QString name;
        std::function<void(Record&, const Columns&, const std::vector<int>&)> read;
        std::function<SqlValue(const Record&)> value;
    };
    QString m_name;
    std::vector<Column> m_columns;
    // Must keep the order of m_columns, since the index captured in column counts on it.
    QStringList m_names;
    QString m_insertSql;
    QString m_insertOrIgnoreSql;
    QString m_updateSql;
    QString m_fetchSql;
};

// The fields a model item and its row share, each named once: the row's kind is the stored name of the
// item's kind, and its search fields are the store's own, so neither is among them. `each` is called with
// the item's field and then the record's, and copies in whichever direction it is written for.
template <typename Item, typename Record, typename Each>
void mirrorItemFields(Item& item, Record& record, Each each)
{
    // A field added to both types has to be listed here as well as in itemTable. Nothing fails to
    // compile when it is forgotten; the value is just not carried over.
    each(item.id, record.id);
    each(item.title, record.title);
    each(item.previewText, record.previewText);
    each(item.textLength, record.textLength);
    each(item.contentHash, record.contentHash);
    each(item.byteSize, record.byteSize);
    each(item.sourceAppBundleID, record.sourceAppBundleID);
    each(item.sourceAppName, record.sourceAppName);
    each(item.thumbnailHash, record.thumbnailHash);
    each(item.imageWidth, record.imageWidth);
    each(item.imageHeight, record.imageHeight);
    each(item.createdAt, record.createdAt);
    each(item.modifiedAt, record.modifiedAt);
    each(item.lastUsedAt, record.lastUsedAt);
    each(item.useCount, record.useCount);
    each(item.deviceID, record.deviceID);
    each(item.deletedAt, record.deletedAt);
}

// The names go into the SQL as they are, so they must match the database's columns. id has to stay
// first, since the first column is taken as the key.
const Table<ItemRecord>& itemTable()
{
    // A static inside a function is initialised once, even when several threads call it first at
    // the same time.
    static const Table<ItemRecord> table = Table<ItemRecord>("clip_item")
                                               .column("id", &ItemRecord::id)
                                               .column("kind", &ItemRecord::kind)
                                               .column("title", &ItemRecord::title)
                                               .column("previewText", &ItemRecord::previewText)
                                               .column("textLength", &ItemRecord::textLength)
                                               .column("contentHash", &ItemRecord::contentHash)
                                               .column("byteSize", &ItemRecord::byteSize)
                                               .column("sourceAppBundleID", &ItemRecord::sourceAppBundleID)
                                               .column("sourceAppName", &ItemRecord::sourceAppName)
                                               .column("thumbnailHash", &ItemRecord::thumbnailHash)
                                               .column("imageWidth", &ItemRecord::imageWidth)
                                               .column("imageHeight", &ItemRecord::imageHeight)
                                               .column("createdAt", &ItemRecord::createdAt)
                                               .column("modifiedAt", &ItemRecord::modifiedAt)
                                               .column("lastUsedAt", &ItemRecord::lastUsedAt)
                                               .column("useCount", &ItemRecord::useCount)
                                               .column("deviceID", &ItemRecord::deviceID)
                                               .column("deletedAt", &ItemRecord::deletedAt)
                                               .column("searchRowID", &ItemRecord::searchRowID)
                                               .column("searchTitle", &ItemRecord::searchTitle)
                                               .column("searchBody", &ItemRecord::searchBody)
                                               .done();
    return table;
}

// id comes first and so is the key; itemID, though it names the owning item, is an ordinary column
// here.
const Table<RepresentationRecord>& representationTable()
{
    static const Table<RepresentationRecord> table =
        Table<RepresentationRecord>("clip_representation")
            .column("id", &RepresentationRecord::id)
            .column("itemID", &RepresentationRecord::itemID)
            .column("type", &RepresentationRecord::type)
            .column("inlineData", &RepresentationRecord::inlineData)
            .column("blobHash", &RepresentationRecord::blobHash)
            .column("byteSize", &RepresentationRecord::byteSize)
            .column("entryIndex", &RepresentationRecord::entryIndex)
            .column("sortIndex", &RepresentationRecord::sortIndex)
            .done();
    return table;
}

// The key is the hash itself and not a UUID, so the same hash always means the same row.
const Table<BlobRecord>& blobTable()
{
    static const Table<BlobRecord> table = Table<BlobRecord>("blob")
                                               .column("hash", &BlobRecord::hash)
                                               .column("byteSize", &BlobRecord::byteSize)
                                               .column("createdAt", &BlobRecord::createdAt)
                                               .done();
    return table;
}

// Every column after id is rewritten by an update, deletedAt included.
const Table<PinboardRecord>& pinboardTable()
{
    static const Table<PinboardRecord> table = Table<PinboardRecord>("pinboard")
                                                   .column("id", &PinboardRecord::id)
                                                   .column("name", &PinboardRecord::name)
                                                   .column("colorHex", &PinboardRecord::colorHex)
                                                   .column("icon", &PinboardRecord::icon)
                                                   .column("sortKey", &PinboardRecord::sortKey)
                                                   .column("zoneName", &PinboardRecord::zoneName)
                                                   .column("isShared", &PinboardRecord::isShared)
                                                   .column("createdAt", &PinboardRecord::createdAt)
                                                   .column("modifiedAt", &PinboardRecord::modifiedAt)
                                                   .column("deviceID", &PinboardRecord::deviceID)
                                                   .column("deletedAt", &PinboardRecord::deletedAt)
                                                   .done();
    return table;
}

// The entry has an id of its own, so an update can change pinboardID and itemID like any other
// column.
const Table<PinboardEntryRecord>& pinboardEntryTable()
{
    static const Table<PinboardEntryRecord> table =
        Table<PinboardEntryRecord>("pinboard_entry")
            .column("id", &PinboardEntryRecord::id)
            .column("pinboardID", &PinboardEntryRecord::pinboardID)
            .column("itemID", &PinboardEntryRecord::itemID)
            .column("sortKey", &PinboardEntryRecord::sortKey)
            .column("addedAt", &PinboardEntryRecord::addedAt)
            .column("modifiedAt", &PinboardEntryRecord::modifiedAt)
            .column("deletedAt", &PinboardEntryRecord::deletedAt)
            .done();
    return table;
}

// Keyed by bundleID. action holds the stored name of the action, which rule turns back into the
// enum value.
const Table<AppRuleRecord>& appRuleTable()
{
    static const Table<AppRuleRecord> table = Table<AppRuleRecord>("app_rule")
                                                  .column("bundleID", &AppRuleRecord::bundleID)
                                                  .column("appName", &AppRuleRecord::appName)
                                                  .column("action", &AppRuleRecord::action)
                                                  .column("modifiedAt", &AppRuleRecord::modifiedAt)
                                                  .done();
    return table;
}

} // namespace

// MARK: ItemRecord

ItemRecord::ItemRecord(const ClipItem& item, std::optional<qint64> searchRowID)
    : kind(ClipKinds::rawValue(item.kind))
    , searchRowID(searchRowID)
{
    // The item's field is passed first, so here it is the source. The kind was set above from its
    // stored name, and searchTitle and searchBody are not filled in here.
    mirrorItemFields(item, *this, [](const auto& from, auto& to) { to = from; });
}

// A statement that selects by itemColumns leaves searchTitle and searchBody unanswered, which
// reading accepts only for optional members.
ItemRecord ItemRecord::fromRow(const Row& row)
{
    return itemTable().read(row);
}

// Gives a list such as clip_item.id, clip_item.kind and so on, with the table's name in front so
// that it also works in a join where another table has an id. searchRowID stays in. The text is
// built once and the reference remains valid.
const QString& ItemRecord::itemColumns()
{
    static const QString columns =
        itemTable().qualifiedNames({QStringLiteral("searchTitle"), QStringLiteral("searchBody")});
    return columns;
}

// An unknown kind gives no item but leaves the row as it is, so callers must expect fewer items
// than rows.
std::optional<ClipItem> ItemRecord::item() const
{
    const auto clipKind = ClipKinds::fromRawValue(kind);
    if (!clipKind) {
        PellorinLog::storage().notice(QStringLiteral("Skipping item of unknown kind %1").arg(kind));
        return std::nullopt;
    }
    ClipItem item;
    item.kind = *clipKind;
    // The same list of fields as in the constructor with the roles swapped: the item's field,
    // still passed first, is now the target.
    mirrorItemFields(item, *this, [](auto& to, const auto& from) { to = from; });
    return item;
}

// Uses the plain INSERT, so an id that already exists is an error and not skipped.
void ItemRecord::insert(Connection& db) const
{
    itemTable().insert(db, *this);
}

// Writes the search fields too. A record read through itemColumns lacks them and would overwrite
// the stored ones, so start from a full row such as fetch gives.
void ItemRecord::update(Connection& db) const
{
    itemTable().update(db, *this);
}

// Looks at the id alone, so an item whose deletedAt is set is found as well.
std::optional<ItemRecord> ItemRecord::fetch(Connection& db, const QUuid& id)
{
    return itemTable().fetch(db, id);
}

// MARK: RepresentationRecord

RepresentationRecord RepresentationRecord::fromRow(const Row& row)
{
    return representationTable().read(row);
}

// Stores the record as it stands; itemID must already be filled in, as nothing here derives it.
void RepresentationRecord::insert(Connection& db) const
{
    representationTable().insert(db, *this);
}

// MARK: BlobRecord

BlobRecord BlobRecord::fromRow(const Row& row)
{
    return blobTable().read(row);
}

// The same content can be recorded more than once. The first row stays, with its own createdAt,
// and the later insert changes nothing.
void BlobRecord::insertIgnoringExisting(Connection& db) const
{
    blobTable().insert(db, *this, true);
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
    return pinboardTable().read(row);
}

// The arguments go by position, so their order must follow the Pinboard constructor; two of the
// same type could be swapped without a compile error.
Pinboard PinboardRecord::pinboard() const
{
    return Pinboard(id, name, colorHex, icon, sortKey, zoneName, isShared, createdAt, modifiedAt, deviceID,
                    deletedAt);
}

void PinboardRecord::insert(Connection& db) const
{
    pinboardTable().insert(db, *this);
}

// Replaces the whole row but its key, so a change to one field needs a record that carries the
// current values of the others.
void PinboardRecord::update(Connection& db) const
{
    pinboardTable().update(db, *this);
}

// Finds a board with deletedAt set too; telling those apart is up to the caller.
std::optional<PinboardRecord> PinboardRecord::fetch(Connection& db, const QUuid& id)
{
    return pinboardTable().fetch(db, id);
}

// MARK: PinboardEntryRecord

PinboardEntryRecord PinboardEntryRecord::fromRow(const Row& row)
{
    return pinboardEntryTable().read(row);
}

void PinboardEntryRecord::insert(Connection& db) const
{
    pinboardEntryTable().insert(db, *this);
}

// Matches by the entry's own id, not by the pair of pinboard and item.
void PinboardEntryRecord::update(Connection& db) const
{
    pinboardEntryTable().update(db, *this);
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
    return appRuleTable().read(row);
}

// modifiedAt is dropped because the model rule does not carry it, which is why the constructor
// takes it as a separate argument.
std::optional<AppRule> AppRuleRecord::rule() const
{
    // A stored name that matches no action skips this rule with a notice, so one such row does not
    // stop the others from being read.
    const auto ruleAction = AppRuleActions::fromRawValue(action);
    if (!ruleAction) {
        PellorinLog::storage().notice(QStringLiteral("Skipping app rule with unknown action %1").arg(action));
        return std::nullopt;
    }
    return AppRule{bundleID, appName, *ruleAction};
}

} // namespace Pellorin
