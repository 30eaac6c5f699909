#include "PellorinStorage/Schema.h"

#include "PellorinStorage/Database/Connection.h"
#include "PellorinStorage/SearchIndex.h"
#include "PellorinStorage/SearchFolding.h"
#include "PellorinCore/TextUtils.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace Pellorin::Schema {

namespace {

const char* const v1Statements[] = {
    R"(CREATE TABLE "clip_item" ("id" BLOB PRIMARY KEY NOT NULL, "kind" TEXT NOT NULL, "title" TEXT,
        "previewText" TEXT NOT NULL, "contentHash" TEXT NOT NULL, "byteSize" INTEGER NOT NULL,
        "sourceAppBundleID" TEXT, "sourceAppName" TEXT, "thumbnailHash" TEXT, "imageWidth" INTEGER,
        "imageHeight" INTEGER, "createdAt" DATETIME NOT NULL, "modifiedAt" DATETIME NOT NULL,
        "lastUsedAt" DATETIME NOT NULL, "useCount" INTEGER NOT NULL DEFAULT 1, "deviceID" TEXT NOT NULL,
        "deletedAt" DATETIME))",
    R"(CREATE INDEX "clip_item_on_contentHash" ON "clip_item"("contentHash"))",
    R"(CREATE INDEX "clip_item_on_deletedAt_lastUsedAt" ON "clip_item"("deletedAt", "lastUsedAt"))",
    R"(CREATE TABLE "clip_representation" ("id" BLOB PRIMARY KEY NOT NULL,
        "itemID" BLOB NOT NULL REFERENCES "clip_item"("id") ON DELETE CASCADE, "type" TEXT NOT NULL,
        "inlineData" BLOB, "blobHash" TEXT, "byteSize" INTEGER NOT NULL, "entryIndex" INTEGER NOT NULL DEFAULT 0,
        "sortIndex" INTEGER NOT NULL))",
    R"(CREATE INDEX "clip_representation_on_itemID" ON "clip_representation"("itemID"))",
    R"(CREATE INDEX "clip_representation_on_blobHash" ON "clip_representation"("blobHash"))",
    R"(CREATE TABLE "blob" ("hash" TEXT PRIMARY KEY NOT NULL, "byteSize" INTEGER NOT NULL,
        "createdAt" DATETIME NOT NULL))",
    R"(CREATE TABLE "pinboard" ("id" BLOB PRIMARY KEY NOT NULL, "name" TEXT NOT NULL, "colorHex" TEXT NOT NULL,
        "icon" TEXT, "sortKey" TEXT NOT NULL, "zoneName" TEXT NOT NULL, "isShared" BOOLEAN NOT NULL DEFAULT 0,
        "createdAt" DATETIME NOT NULL, "modifiedAt" DATETIME NOT NULL, "deviceID" TEXT NOT NULL,
        "deletedAt" DATETIME))",
    R"(CREATE TABLE "pinboard_entry" ("id" BLOB PRIMARY KEY NOT NULL,
        "pinboardID" BLOB NOT NULL REFERENCES "pinboard"("id") ON DELETE CASCADE,
        "itemID" BLOB NOT NULL REFERENCES "clip_item"("id") ON DELETE CASCADE, "sortKey" TEXT NOT NULL,
        "addedAt" DATETIME NOT NULL, "modifiedAt" DATETIME NOT NULL, "deletedAt" DATETIME,
        UNIQUE ("pinboardID", "itemID")))",
    R"(CREATE INDEX "pinboard_entry_on_itemID" ON "pinboard_entry"("itemID"))",
    R"(CREATE TABLE "app_rule" ("bundleID" TEXT PRIMARY KEY NOT NULL, "appName" TEXT NOT NULL,
        "action" TEXT NOT NULL, "modifiedAt" DATETIME NOT NULL))",
    R"(CREATE TABLE "change_log" ("seq" INTEGER PRIMARY KEY AUTOINCREMENT, "entity" TEXT NOT NULL,
        "entityID" TEXT NOT NULL, "op" TEXT NOT NULL, "changedAt" DATETIME NOT NULL))",
    R"(CREATE TABLE "sync_state" ("key" TEXT PRIMARY KEY NOT NULL, "value" BLOB))",
    "CREATE VIRTUAL TABLE clip_fts USING fts5(\n"
    "    itemID UNINDEXED, title, body, appName,\n"
    "    tokenize = 'trigram'\n"
    ")",
};

void v1(Connection& db)
{
    for (const char* statement : v1Statements)
        db.execute(QString::fromUtf8(statement));
}

void v2TextLength(Connection& db)
{
    db.execute(QStringLiteral(R"(ALTER TABLE "clip_item" ADD COLUMN "textLength" INTEGER)"));
    db.execute(QStringLiteral("UPDATE clip_item SET textLength = (\n"
                              "    SELECT length(CAST(r.inlineData AS TEXT)) FROM clip_representation r\n"
                              "    WHERE r.itemID = clip_item.id AND r.type = 'public.utf8-plain-text' AND "
                              "r.inlineData IS NOT NULL\n"
                              "    LIMIT 1\n"
                              ")\n"
                              "WHERE kind IN ('text', 'richText', 'link', 'color')"));
}

std::optional<QUuid> identifier(const SqlValue& value)
{
    if (const auto* blob = std::get_if<QByteArray>(&value.storage()))
        return SqlValue::decodeUuid(*blob);
    if (const auto* text = std::get_if<QString>(&value.storage()))
        return SqlValue::decodeUuidText(*text);
    return std::nullopt;
}

QString textOrEmpty(const SqlValue& value)
{
    if (const auto* text = std::get_if<QString>(&value.storage()))
        return *text;
    if (const auto* blob = std::get_if<QByteArray>(&value.storage()))
        return TextUtils::decodeUTF8(*blob);
    return {};
}

qint64 graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint64 count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

void v3SearchRowIDNormalization(Connection& db)
{
    db.execute(QStringLiteral(R"(ALTER TABLE "clip_item" ADD COLUMN "searchRowID" INTEGER)"));
    db.execute(
        QStringLiteral(R"(CREATE INDEX "clip_item_on_thumbnailHash" ON "clip_item"("thumbnailHash"))"));
    db.execute(QStringLiteral(R"(CREATE INDEX "change_log_on_changedAt" ON "change_log"("changedAt"))"));

    // Link and re-normalise the search rows.
    QList<std::pair<qint64, SqlValue>> searchRows;
    db.forEachRow(QStringLiteral("SELECT rowid, itemID FROM clip_fts"), {}, [&](const Row& row) {
        searchRows.append({row.int64(0), row.value(1)});
    });
    for (const auto& [rowid, itemValue] : searchRows) {
        const auto itemID = identifier(itemValue);
        if (!itemID)
            continue;
        std::optional<std::pair<QString, QString>> texts;
        db.forEachRow(QStringLiteral("SELECT title, body FROM clip_fts WHERE rowid = ?"), {rowid},
                      [&](const Row& row) {
                          if (!texts)
                              texts = {textOrEmpty(row.value(0)), textOrEmpty(row.value(1))};
                      });
        if (texts)
            db.execute(
                QStringLiteral("UPDATE clip_fts SET title = ?, body = ? WHERE rowid = ?"),
                {SearchFolding::normalize(texts->first), SearchFolding::normalize(texts->second), rowid});
        db.execute(QStringLiteral("UPDATE clip_item SET searchRowID = ? WHERE id = ?"), {rowid, *itemID});
    }

    // Recount the text lengths of live texts in user-perceived characters.
    QList<SqlValue> textItems;
    db.forEachRow(
        QStringLiteral(
            "SELECT r.itemID FROM clip_representation r JOIN clip_item i ON i.id = r.itemID\n"
            "WHERE r.type = 'public.utf8-plain-text' AND r.inlineData IS NOT NULL AND i.deletedAt IS NULL"),
        {}, [&](const Row& row) { textItems.append(row.value(0)); });
    for (const SqlValue& itemValue : textItems) {
        const auto itemID = identifier(itemValue);
        if (!itemID)
            continue;
        const auto data = db.fetchValue(QStringLiteral("SELECT inlineData FROM clip_representation WHERE "
                                                       "itemID = ? AND type = 'public.utf8-plain-text'"),
                                        {*itemID});
        if (!data || data->isNull())
            continue;
        QByteArray bytes;
        if (const auto* blob = std::get_if<QByteArray>(&data->storage()))
            bytes = *blob;
        else if (const auto* text = std::get_if<QString>(&data->storage()))
            bytes = text->toUtf8();
        db.execute(QStringLiteral("UPDATE clip_item SET textLength = ? WHERE id = ?"),
                   {graphemeCount(TextUtils::decodeUTF8(bytes)), *itemID});
    }

    db.execute(QStringLiteral(
        "UPDATE clip_item SET title = NULL, previewText = '', contentHash = '', textLength = NULL,\n"
        "    sourceAppName = NULL, sourceAppBundleID = NULL, thumbnailHash = NULL, searchRowID = NULL\n"
        "WHERE deletedAt IS NOT NULL"));
}

// Finds an item by its search row. A search whose terms are rare starts from the few full-text rows
// that match and needs their items; without this index each of them costs a walk over the history.
void v4SearchRowIDIndex(Connection& db)
{
    db.execute(QStringLiteral(R"(CREATE INDEX "clip_item_on_searchRowID" ON "clip_item"("searchRowID"))"));
}

// Three indexes keep only the rows their lookups can ask for: the content-hash lookups are all for live
// items, the thumbnail and payload lookups all for a digest. Deleting an item then removes its entries
// instead of moving them under an empty hash or a NULL, and a store full of text clips and tombstones
// carries no entries that nothing asks for.
void v5PartialIndexes(Connection& db)
{
    const char* const statements[] = {
        R"(DROP INDEX "clip_item_on_contentHash")",
        R"(CREATE INDEX "clip_item_on_contentHash" ON "clip_item"("contentHash") WHERE "deletedAt" IS NULL)",
        R"(DROP INDEX "clip_item_on_thumbnailHash")",
        R"(CREATE INDEX "clip_item_on_thumbnailHash" ON "clip_item"("thumbnailHash") WHERE "thumbnailHash" IS NOT NULL)",
        R"(DROP INDEX "clip_representation_on_blobHash")",
        R"(CREATE INDEX "clip_representation_on_blobHash" ON "clip_representation"("blobHash") WHERE "blobHash" IS NOT NULL)",
    };
    for (const char* statement : statements)
        db.execute(QString::fromUtf8(statement));
}

// Every copy commits on its own, so the full-text index gains a one-row segment per copy, and merging
// those segments is most of the work a copy costs: with SQLite's default of merging four at a time,
// each row is rewritten once per level of a deep tree of segments. Merging more segments at a time makes
// the tree shallower. The crisis threshold stays above it, so merges keep running a little per commit
// instead of a whole level at once. Both are settings of the index, kept in its own configuration
// table; matches are the same at any setting.
void v6SearchMerging(Connection& db)
{
    db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts, rank) VALUES ('automerge', ?)"),
               {qint64(searchAutomerge)});
    db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts, rank) VALUES ('crisismerge', ?)"),
               {qint64(searchCrisismerge)});
}

// The full-text index reads its texts from the items instead of keeping a copy of each: an item keeps
// the folded title and body only where they differ from its own title and preview text (a long text, a
// file's paths, a title or text folded by the search normalisation), and the view clip_search shows
// them padded (see SearchIndex). The old copy is read once to fill those columns; the index is then
// built again from the view, in this transaction, so a store stopped midway keeps its old index whole.
void v7SearchExternalContent(Connection& db)
{
    const char* const statements[] = {
        R"(ALTER TABLE "clip_item" ADD COLUMN "searchTitle" TEXT)",
        R"(ALTER TABLE "clip_item" ADD COLUMN "searchBody" TEXT)",
        // An item whose search row was lost was found by no search; so it stays.
        "UPDATE clip_item SET searchRowID = NULL WHERE searchRowID IS NOT NULL AND (deletedAt IS NOT NULL OR "
        "NOT EXISTS (SELECT 1 FROM clip_fts_content c WHERE c.id = clip_item.searchRowID))",
        // A search row is one item's: should a damaged file link two items to one, the first keeps it, as
        // the index could not hold the row twice.
        "UPDATE clip_item SET searchRowID = NULL WHERE searchRowID IS NOT NULL AND rowid NOT IN "
        "(SELECT min(rowid) FROM clip_item WHERE searchRowID IS NOT NULL GROUP BY searchRowID)",
        "UPDATE clip_item SET\n"
        "    searchTitle = (SELECT nullif(CAST(c.c1 AS TEXT), coalesce(clip_item.title, '')) FROM "
        "clip_fts_content c "
        "WHERE c.id = clip_item.searchRowID),\n"
        "    searchBody = (SELECT nullif(CAST(c.c2 AS TEXT), clip_item.previewText) FROM clip_fts_content c "
        "WHERE c.id = clip_item.searchRowID)\n"
        "WHERE searchRowID IS NOT NULL",
        "DROP TABLE clip_fts",
        "CREATE VIEW clip_search AS SELECT searchRowID, id AS itemID,\n"
        "    coalesce(searchTitle, title, '') || '  ' AS title,\n"
        "    coalesce(searchBody, previewText) || '  ' AS body,\n"
        "    coalesce(sourceAppName, '') || '  ' AS appName\n"
        "FROM clip_item WHERE searchRowID IS NOT NULL",
        "CREATE VIRTUAL TABLE clip_fts USING fts5(\n"
        "    itemID UNINDEXED, title, body, appName,\n"
        "    content = 'clip_search', content_rowid = 'searchRowID', columnsize = 0,\n"
        "    tokenize = 'trigram'\n"
        ")",
        "CREATE VIRTUAL TABLE clip_fts_instances USING fts5vocab(clip_fts, instance)",
    };
    for (const char* statement : statements)
        db.execute(QString::fromUtf8(statement));
    v6SearchMerging(db);
    db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts) VALUES ('rebuild')"));
}

// The index keeps which rows hold each trigram and no longer where in them: the places were about four
// fifths of its size, and the texts are at hand to test a term on the few rows that hold all its
// trigrams (see SearchPhrases). The texts stay with the items, so the index is built again from them.
void v8SearchRowsWithoutPlaces(Connection& db)
{
    const char* const statements[] = {
        "DROP TABLE clip_fts_instances",
        "DROP TABLE clip_fts",
        "CREATE VIRTUAL TABLE clip_fts USING fts5(\n"
        "    itemID UNINDEXED, title, body, appName,\n"
        "    content = 'clip_search', content_rowid = 'searchRowID', columnsize = 0, detail = none,\n"
        "    tokenize = 'trigram'\n"
        ")",
        "CREATE VIRTUAL TABLE clip_fts_instances USING fts5vocab(clip_fts, instance)",
    };
    for (const char* statement : statements)
        db.execute(QString::fromUtf8(statement));
    v6SearchMerging(db);
    db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts) VALUES ('rebuild')"));
}

// The index reads an item's body from the item's own texts, folded as it reads them: the preview text,
// or the plain text of a text longer than its preview. An item keeps a body of its own only where that
// gives another text (a file's paths, a text kept in a payload file); the folded copies of texts that
// hold a letter the folding changes were most of what items kept. Every indexed row shows the body it
// showed before, so the index stays as it is: a row keeps its old body where the new view would differ.
void v9SearchBodyFromItemTexts(Connection& db)
{
    const char* const derived =
        "pellorin_fold(CASE WHEN clip_item.textLength > 2000 THEN (SELECT CAST(r.inlineData AS TEXT) FROM "
        "clip_representation r WHERE r.itemID = clip_item.id AND r.type = 'public.utf8-plain-text' ORDER BY "
        "r.sortIndex LIMIT 1) ELSE clip_item.previewText END)";
    db.execute(
        QStringLiteral("UPDATE clip_item SET searchBody = CASE WHEN coalesce(searchBody, previewText) IS "
                       "%1 THEN NULL ELSE coalesce(searchBody, previewText) END\n"
                       "WHERE searchRowID IS NOT NULL AND (searchBody IS NOT NULL OR previewText IS NOT %1)")
            .arg(QLatin1String(derived)));
    db.execute(QStringLiteral("DROP VIEW clip_search"));
    db.execute(QStringLiteral("CREATE VIEW clip_search AS SELECT searchRowID, id AS itemID,\n"
                              "    coalesce(searchTitle, title, '') || '  ' AS title,\n"
                              "    coalesce(searchBody, %1) || '  ' AS body,\n"
                              "    coalesce(sourceAppName, '') || '  ' AS appName\n"
                              "FROM clip_item WHERE searchRowID IS NOT NULL")
                   .arg(QLatin1String(derived)));
}

// The content-hash index keeps the first 16 hex digits of each live item's hash instead of all 64: its
// lookups compare the whole hash on the rows it gives (see ContentHashLookup), and it shrinks to about a
// third. The column keeps the whole hash. The index is only built again, under its name.
void v10ContentHashPrefixIndex(Connection& db)
{
    db.execute(QStringLiteral(R"(DROP INDEX "clip_item_on_contentHash")"));
    db.execute(QStringLiteral(
        R"(CREATE INDEX "clip_item_on_contentHash" ON "clip_item"(substr("contentHash", 1, 16)) )"
        R"(WHERE "deletedAt" IS NULL)"));
}

// A search of common words walks the history most recently used first and needs each item's search row
// on the way: held in the index the walk reads, the walk reads no item. It replaces the index of the same
// order without the row, which is as big.
void v11UseOrderWithSearchRows(Connection& db)
{
    db.execute(QStringLiteral(R"(DROP INDEX "clip_item_on_deletedAt_lastUsedAt")"));
    db.execute(QStringLiteral(R"(CREATE INDEX "clip_item_on_deletedAt_lastUsedAt_searchRowID" ON "clip_item")"
                              R"(("deletedAt", "lastUsedAt", "searchRowID"))"));
}

// The index keeps each trigram's rows in pages, and a search reads the newest matches first: each page it
// turns to going back is read whole into a list of where each of its rows begins, grown a few entries at
// a time. Pages of a quarter of SQLite's default hold a quarter of the rows, so a search of two common
// words lists a fraction of what it did, and a copy's merges write fewer pages. The setting is the
// index's own; the index is then written again whole in pages of that size (seconds at a million
// items). What a search finds is the same at any size.
void v12SearchPageSize(Connection& db)
{
    db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts, rank) VALUES ('pgsz', ?)"),
               {qint64(searchPageSize)});
    // The index writes a segment again only when merging it with another, and one that was merged whole
    // before (by a removal's scrub, or a store's first fill) is alone: the newest row, taken out and put
    // back as a change of its item's texts would, gives it that other one.
    const auto newest = db.fetchValue(QStringLiteral("SELECT max(searchRowID) FROM clip_item"));
    if (newest && !newest->isNull()) {
        db.execute(QStringLiteral("DELETE FROM clip_fts WHERE rowid = ?"), {*newest});
        db.execute(QStringLiteral("INSERT INTO clip_fts (rowid, itemID, title, body, appName) SELECT "
                                  "searchRowID, itemID, title, body, appName FROM clip_search WHERE "
                                  "searchRowID = ?"),
                   {*newest});
    }
    db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts) VALUES ('optimize')"));
}

// A search in order of use reads the newest matches of its terms from the index and, besides them, needs
// only the matches copied before them and used since: finding those among every item used since cost more
// than the rest of a search at a million items. They are the items used out of the order of copying, each
// used no earlier than some item copied after it: used again, or copied while the clock stood later than
// it stands now. The store marks them as it writes a time of use (see UseOrder) and keeps the live ones in
// an index of their own, which a history that seldom has an old item pasted keeps nearly empty. Here the
// items of a store of an earlier version are marked, each against the earliest use of those copied after
// it, in one pass in order of copying.
void v13ItemsUsedOutOfOrder(Connection& db)
{
    constexpr auto once = Connection::Caching::once;
    db.execute(
        QStringLiteral(R"(ALTER TABLE "clip_item" ADD COLUMN "usedOutOfOrder" INTEGER NOT NULL DEFAULT 0)"),
        {}, once);
    db.execute(
        QStringLiteral(
            "UPDATE clip_item SET usedOutOfOrder = 1 WHERE rowid IN (SELECT itemRow FROM (SELECT rowid AS "
            "itemRow, lastUsedAt, min(lastUsedAt) OVER (ORDER BY searchRowID DESC ROWS BETWEEN UNBOUNDED "
            "PRECEDING AND 1 PRECEDING) AS laterUse FROM clip_item WHERE deletedAt IS NULL AND "
            "searchRowID IS NOT NULL) WHERE lastUsedAt >= laterUse)"),
        {}, once);
    db.execute(QStringLiteral(R"(CREATE INDEX "clip_item_used_out_of_order_on_lastUsedAt_searchRowID" ON )"
                              R"("clip_item"("lastUsedAt", "searchRowID") WHERE "usedOutOfOrder" = 1 AND )"
                              R"("deletedAt" IS NULL)"),
               {}, once);
}

// A copied text may hold a nul character, where the index's tokenizer stops reading: nothing after it, nor
// the letters just before it, was found by any search. The search folding now gives a space for it (see
// SearchFolding::normalize). Each search row whose texts hold one is taken out of the index as the index
// holds it (the texts up to the nul, as the tokenizer read them), its own folded title and body are folded
// again, and it is put back as the view shows it now.
void v14SearchTextsWithoutNul(Connection& db)
{
    constexpr auto once = Connection::Caching::once;
    const QChar nul(0);
    // The text as the tokenizer read it, `folded` first where the view folded it: up to the nul, where the
    // view's padding was never reached. Folding a text up to a nul gives what it gave when it kept the nul.
    const auto asIndexed = [&](const QString& text, bool folded = false) {
        const qsizetype at = text.indexOf(nul);
        const QString read = at < 0 ? text : text.left(at);
        const QString given = folded ? SearchFolding::normalize(read) : read;
        return at < 0 ? given + QStringLiteral("  ") : given;
    };
    struct Indexed {
        qint64 searchRow;
        SqlValue itemID;
        std::optional<QString> title;
        std::optional<QString> searchTitle;
        std::optional<QString> searchBody;
        QString source;
        QString appName;
    };
    QList<Indexed> rows;
    const QString source = QStringLiteral("CASE WHEN %1 THEN %2 ELSE previewText END")
                               .arg(SearchIndex::previewIsCutExpression, SearchIndex::wholeTextExpression);
    db.forEachRow(
        QStringLiteral(
            "SELECT searchRowID, id, title, searchTitle, searchBody, %1, coalesce(sourceAppName, '') "
            "FROM clip_item WHERE searchRowID IS NOT NULL AND (instr(title, char(0)) OR "
            "instr(searchTitle, char(0)) OR instr(searchBody, char(0)) OR instr(previewText, "
            "char(0)) OR (searchBody IS NULL AND %2 AND instr(%3, char(0))))")
            .arg(source, SearchIndex::previewIsCutExpression, SearchIndex::wholeTextExpression),
        {},
        [&](const Row& row) {
            const auto optionalText = [&](int column) {
                return row.isNull(column) ? std::nullopt : std::optional<QString>(row.text(column));
            };
            rows.append({row.int64(0), row.value(1), optionalText(2), optionalText(3), optionalText(4),
                         row.text(5), row.text(6)});
        },
        once);
    for (const Indexed& row : rows) {
        const QString oldBody = row.searchBody ? asIndexed(*row.searchBody) : asIndexed(row.source, true);
        db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts, rowid, itemID, title, body, appName) "
                                  "VALUES ('delete', ?, ?, ?, ?, ?)"),
                   {row.searchRow, row.itemID,
                    asIndexed(row.searchTitle.value_or(row.title.value_or(QString()))), oldBody,
                    asIndexed(row.appName)});
        const std::optional<QString> searchTitle =
            row.searchTitle ? std::optional<QString>(SearchFolding::normalize(*row.searchTitle))
                            : SearchIndex::storedTitle(row.title);
        db.execute(
            QStringLiteral("UPDATE clip_item SET searchTitle = ?, searchBody = ? WHERE searchRowID = ?"),
            {searchTitle ? SqlValue(*searchTitle) : SqlValue(),
             row.searchBody ? SqlValue(SearchFolding::normalize(*row.searchBody)) : SqlValue(),
             row.searchRow});
        SearchIndex::addUnsigned(db, row.searchRow);
    }
}

// A page of one kind other than plain text in order of use, a color's say, is walked on an index of those
// items alone instead of on the whole history's. Each item there carries its SearchSignature, so that a
// search of one or two letters passes over the items lacking them without reading their rows: among a
// million items, colors lacking a letter were each read for nothing. Items of earlier versions get theirs
// here; plain texts keep none, as the index leaves them out.
void v15KindOrderWithSignatures(Connection& db)
{
    constexpr auto once = Connection::Caching::once;
    db.execute(QStringLiteral(R"(ALTER TABLE "clip_item" ADD COLUMN "searchSignature" INTEGER)"), {}, once);
    db.execute(
        QStringLiteral("UPDATE clip_item SET searchSignature = (SELECT "
                       "pellorin_search_signature(s.title, s.body, s.appName) FROM clip_search s "
                       "WHERE s.searchRowID = clip_item.searchRowID) WHERE searchRowID IS NOT NULL AND "
                       "kind <> 'text'"),
        {}, once);
    db.execute(QStringLiteral(R"(CREATE INDEX "clip_item_of_a_kind_on_kind_lastUsedAt_searchRowID" ON )"
                              R"("clip_item"("kind", "lastUsedAt", "searchRowID", "searchSignature") WHERE )"
                              R"("deletedAt" IS NULL AND "kind" <> 'text')"),
               {}, once);
}

} // namespace

const Migrator& migrator()
{
    static const Migrator instance = [] {
        // Steps that only build or drop indexes skip the whole database's check for broken references.
        constexpr auto indexesOnly = Migrator::Changes::indexesOnly;
        Migrator m;
        m.registerMigration(QStringLiteral("v1"), v1);
        m.registerMigration(QStringLiteral("v2-textLength"), v2TextLength);
        m.registerMigration(QStringLiteral("v3-search-rowid-normalization"), v3SearchRowIDNormalization);
        m.registerMigration(QStringLiteral("v4-search-rowid-index"), v4SearchRowIDIndex, indexesOnly);
        m.registerMigration(QStringLiteral("v5-partial-indexes"), v5PartialIndexes, indexesOnly);
        m.registerMigration(QStringLiteral("v6-search-merging"), v6SearchMerging);
        m.registerMigration(QStringLiteral("v7-search-external-content"), v7SearchExternalContent);
        m.registerMigration(QStringLiteral("v8-search-rows-without-places"), v8SearchRowsWithoutPlaces);
        m.registerMigration(QStringLiteral("v9-search-body-from-item-texts"), v9SearchBodyFromItemTexts);
        m.registerMigration(QStringLiteral("v10-content-hash-prefix-index"), v10ContentHashPrefixIndex,
                            indexesOnly);
        m.registerMigration(QStringLiteral("v11-use-order-with-search-rows"), v11UseOrderWithSearchRows,
                            indexesOnly);
        m.registerMigration(QStringLiteral("v12-search-page-size"), v12SearchPageSize);
        m.registerMigration(QStringLiteral("v13-items-used-out-of-order"), v13ItemsUsedOutOfOrder);
        m.registerMigration(QStringLiteral("v14-search-texts-without-nul"), v14SearchTextsWithoutNul);
        m.registerMigration(QStringLiteral("v15-kind-order-with-signatures"), v15KindOrderWithSignatures);
        return m;
    }();
    return instance;
}

} // namespace Pellorin::Schema
