/*
 * Checks the store's schema, both newly made and reached by upgrading older files. A typical test
 * builds a file at one migration with OlderFile, fills in rows as that version held them, opens it
 * with ClipStore::open, which runs the remaining migrations, and compares columns, indexes and
 * searches with a model worked out from the texts. Several tests first interrupt one migration at
 * growing step counts, opening the file anew for each attempt and looking at what the stop left.
 * The last ones turn to Migrator itself: rollback, the foreign key check, and the steps that may
 * skip it.
 */
#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/ContentHashLookup.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinStorage/Schema.h"
#include "PellorinStorage/SearchRestriction.h"
#include "PellorinStorage/SearchFolding.h"
#include "PellorinCore/ClipQuery.h"
#include "PellorinCore/ContentHasher.h"
#include "PellorinCore/PasteboardTypes.h"

#include "StoreTestSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include <gtest/gtest.h>

using namespace Pellorin;
using namespace PellorinStorageTest;

namespace {

// Returns the first column sorted as QString sorts it, whatever order the query gave. Expected
// lists have to be written in that order, in which v10 comes before v2. Duplicates stay in.
QStringList names(ClipStore& store, const QString& sql)
{
    return ClipStoreTesting::writer(store).read([&](Connection& db) {
        QStringList result;
        db.forEachRow(sql, {}, [&](const Row& row) { result.append(row.text(0)); });
        result.sort();
        return result;
    });
}

// A database file of an older version: the migrations up to `upTo`, then the rows `fill` writes.
struct OlderFile {
    // The folder is deleted together with the struct. The tests declare their store after the
    // file, so the store is closed first.
    QTemporaryDir dir;
    // The folder that ClipStore::open is given; the database is Pellorin.sqlite inside it.
    QString data() const { return dir.filePath(QStringLiteral("Pellorin")); }

    // `fill` runs after the migrations, so its SQL has to fit the schema of `upTo`: a column added
    // later does not exist yet. The pool closes when the constructor ends, and a test then opens
    // the file afresh.
    OlderFile(const QString& upTo, const std::function<void(Connection&)>& fill)
    {
        QDir().mkpath(data());
        auto db = Database::openPool(data() + QStringLiteral("/Pellorin.sqlite"),
                                     ClipStoreTesting::configuration());
        Schema::migrator().migrate(*db, upTo);
        db->write(fill);
    }
};

// Runs the migrations up to `upTo` on the file again and again, each time stopped once a growing count of
// SQLite's steps in (from `firstSteps`), as an error there would stop them, and hands the file each stop
// left to `whenStopped`; the number of stops, the last run going through. Unlike a change of rows, an
// index statement stopped early may leave its transaction open, and the migration's own rollback must
// then get through.
int migrateStoppedOnceAtEachPoint(const OlderFile& file, const QString& upTo, int firstSteps,
                                  const std::function<void(Connection&)>& whenStopped)
{
    int stops = 0;
    // The count grows by half, rounded down: 20, 30, 45, 67, 100. `firstSteps` has to be at least
    // 2, because 1 * 3 / 2 is 1 again and the loop would stand still.
    for (int steps = firstSteps;; steps = steps * 3 / 2) {
        // A new pool for each attempt, so it starts from what the file holds and not from the
        // state of a connection that was interrupted.
        auto db = Database::openPool(file.data() + QStringLiteral("/Pellorin.sqlite"),
                                     ClipStoreTesting::configuration());
        // Stays huge while the handler is put in and taken out, since those writes run steps of
        // their own; it is lowered to `steps` just for the migration.
        int left = std::numeric_limits<int>::max();
        db->write([&](Connection& c) {
            // With a period of 1, SQLite calls the handler at about each instruction, and a result
            // other than zero interrupts the statement. Comparing with -1 makes that happen once:
            // from 20, twenty calls reach 0, the next reaches -1 and stops the work, and the one
            // after gives -2, which lets the rollback run.
            sqlite3_progress_handler(
                c.handle(), 1, [](void* counter) { return --*static_cast<int*>(counter) == -1 ? 1 : 0; },
                &left);
        });
        left = steps;
        bool stopped = false;
        try {
            Schema::migrator().migrate(*db, upTo);
        } catch (const DatabaseError&) {
            stopped = true;
        }
        // Raised before the handler is removed: a migration that got through may have left a count
        // of, say, 3, and the removal would be the thing interrupted.
        left = std::numeric_limits<int>::max();
        // The handler points at the local `left`, which goes out of scope before `db` does, so it
        // has to be off before the pool closes.
        db->write([](Connection& c) { sqlite3_progress_handler(c.handle(), 0, nullptr, nullptr); });
        if (!stopped)
            return stops;
        ++stops;
        db->read(whenStopped);
    }
}

// Names columns of the first version, so it works on a file of later versions as well; tests set
// newer columns with an UPDATE. The fixed values matter to them: title and application name take
// part in searches, and a scrubbed tombstone is expected to keep byteSize 9 and useCount 4.
void insertItem(Connection& db, const QUuid& id, const QString& kind, bool deleted = false)
{
    db.execute(
        QStringLiteral(
            "INSERT INTO clip_item (id, kind, title, previewText, contentHash, byteSize, sourceAppBundleID, "
            "sourceAppName, thumbnailHash, createdAt, modifiedAt, lastUsedAt, useCount, deviceID, deletedAt) "
            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {id, kind, "title", "preview", "hash", 9, "org.app", "App", "thumb", at(1), at(2), at(3), 4, "dev",
         deleted ? SqlValue(at(5)) : SqlValue()});
}

// Keeps the bytes in the row itself, with no blob hash. byteSize counts bytes and not characters:
// héllo gives 6.
void insertPlainText(Connection& db, const QUuid& itemID, const QByteArray& bytes)
{
    db.execute(
        QStringLiteral("INSERT INTO clip_representation (id, itemID, type, inlineData, byteSize, sortIndex) "
                       "VALUES (?,?,'public.utf8-plain-text',?,?,0)"),
        {QUuid::createUuid(), itemID, bytes, qint64(bytes.size())});
}

// A text item with its row in the search index, as the store of that version wrote them.
void insertSearchableText(Connection& db, const QUuid& id, const QString& body, const QDateTime& lastUsed)
{
    db.execute(
        QStringLiteral("INSERT INTO clip_fts (itemID, title, body, appName) VALUES (?, '', ?, 'Editor')"),
        {id, body});
    // Read before insertItem, whose own insert would replace the connection's last row number. The
    // item needs the number of the index row, as that is what links the two.
    const qint64 rowid = db.lastInsertRowId();
    insertItem(db, id, QStringLiteral("text"));
    db.execute(QStringLiteral("UPDATE clip_item SET searchRowID = ?, lastUsedAt = ? WHERE id = ?"),
               {rowid, lastUsed, id});
}

// A column name cannot be bound as a parameter, so `name` becomes part of the SQL and has to be a
// plain column name.
SqlValue column(ClipStore& store, const QString& name, const QUuid& id)
{
    return scalar(store, QStringLiteral("SELECT %1 FROM clip_item WHERE id = ?").arg(name), {id});
}

// The live searchable items that a search in order of use may need beyond the newest matches of its terms,
// and that the store must have marked: each used no earlier than a live item copied after it.
const QString outOfOrderItems = QStringLiteral(
    "SELECT hex(y.id) FROM clip_item y WHERE y.deletedAt IS NULL AND y.searchRowID IS NOT NULL AND EXISTS "
    "(SELECT 1 "
    "FROM clip_item x WHERE x.deletedAt IS NULL AND x.searchRowID > y.searchRowID AND x.lastUsedAt <= "
    "y.lastUsedAt)");

} // namespace

TEST(SchemaTest, ANewDatabaseHasExactlyTheTablesIndexesAndMigrations)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    // Filters out the tables FTS5 makes for itself. In LIKE an underscore stands for one
    // character, so clip_fts, which has nothing after it, passes the filter and is listed. SQLite
    // adds sqlite_sequence once a table uses AUTOINCREMENT.
    EXPECT_EQ(
        names(*store,
              QStringLiteral(
                  "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'clip_fts_%'")),
        (QStringList{"app_rule", "blob", "change_log", "clip_fts", "clip_item", "clip_representation",
                     "pinboard", "pinboard_entry", "sqlite_sequence", "sync_state", "vorl_migrations"}));
    // The filter drops the indexes SQLite builds by itself for primary keys and unique
    // constraints, whose names start with sqlite_.
    EXPECT_EQ(names(*store,
                    QStringLiteral(
                        "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'")),
              (QStringList{"change_log_on_changedAt", "clip_item_of_a_kind_on_kind_lastUsedAt_searchRowID",
                           "clip_item_on_contentHash", "clip_item_on_deletedAt_lastUsedAt_searchRowID",
                           "clip_item_on_searchRowID", "clip_item_on_thumbnailHash",
                           "clip_item_used_out_of_order_on_lastUsedAt_searchRowID",
                           "clip_representation_on_blobHash", "clip_representation_on_itemID",
                           "pinboard_entry_on_itemID"}));
    // Listed in text order, not in the order they are applied. A new migration has to be added
    // here as well as to the schema.
    EXPECT_EQ(names(*store, QStringLiteral("SELECT identifier FROM vorl_migrations")),
              (QStringList{"v1", "v10-content-hash-prefix-index", "v11-use-order-with-search-rows",
                           "v12-search-page-size", "v13-items-used-out-of-order",
                           "v14-search-texts-without-nul", "v15-kind-order-with-signatures", "v2-textLength",
                           "v3-search-rowid-normalization", "v4-search-rowid-index", "v5-partial-indexes",
                           "v6-search-merging", "v7-search-external-content", "v8-search-rows-without-places",
                           "v9-search-body-from-item-texts"}));
    // Counts the columns over all migrations together, so one that adds a column has to change
    // this number too.
    EXPECT_EQ(names(*store, QStringLiteral("SELECT name FROM pragma_table_info('clip_item')")).size(), 23);
    EXPECT_EQ(names(*store, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view'")),
              QStringList{QStringLiteral("clip_search")});
    EXPECT_EQ(count(*store,
                    QStringLiteral(
                        "SELECT \"notnull\" FROM pragma_table_info('clip_item') WHERE name = 'previewText'")),
              1);
    // SQLite reports a default as the SQL text of its expression, hence a string and not a number.
    EXPECT_EQ(std::get<QString>(
                  scalar(*store,
                         QStringLiteral(
                             "SELECT dflt_value FROM pragma_table_info('clip_item') WHERE name = 'useCount'"))
                      .storage()),
              QStringLiteral("1"));
}

TEST(SchemaTest, UniqueEntriesAndCascadingDeletes)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QUuid item = QUuid::createUuid(), board = QUuid::createUuid();
    // One item with a text, one board, and one entry that joins them: enough for both kinds of
    // cascade below.
    ClipStoreTesting::writer(*store).write([&](Connection& db) {
        insertItem(db, item, QStringLiteral("text"));
        insertPlainText(db, item, "abc");
        db.execute(QStringLiteral("INSERT INTO pinboard (id, name, colorHex, sortKey, zoneName, createdAt, "
                                  "modifiedAt, deviceID) "
                                  "VALUES (?, 'b', '#fff', 'a0', 'z', ?, ?, 'dev')"),
                   {board, at(1), at(1)});
        db.execute(QStringLiteral("INSERT INTO pinboard_entry (id, pinboardID, itemID, sortKey, addedAt, "
                                  "modifiedAt) VALUES (?,?,?,'a0',?,?)"),
                   {QUuid::createUuid(), board, item, at(1), at(1)});
    });
    // The second entry has a new id and another sortKey, so what is refused can only be the pair
    // of board and item.
    EXPECT_THROW(ClipStoreTesting::writer(*store).write([&](Connection& db) {
        db.execute(QStringLiteral("INSERT INTO pinboard_entry (id, pinboardID, itemID, sortKey, addedAt, "
                                  "modifiedAt) VALUES (?,?,?,'a1',?,?)"),
                   {QUuid::createUuid(), board, item, at(1), at(1)});
    }),
                 DatabaseError);

    // The entry has to go with its board while the item stays; SQLite carries out such cascades
    // only on connections with foreign keys switched on.
    ClipStoreTesting::writer(*store).write(
        [&](Connection& db) { db.execute(QStringLiteral("DELETE FROM pinboard WHERE id = ?"), {board}); });
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM pinboard_entry")), 0);
    // The item was left by the first delete, so its representation can go only now, with it.
    ClipStoreTesting::writer(*store).write(
        [&](Connection& db) { db.execute(QStringLiteral("DELETE FROM clip_item WHERE id = ?"), {item}); });
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_representation")), 0);
}

TEST(SchemaTest, UpgradingAVersionOneFileBackfillsTextLengthsSearchRowsAndScrubsTombstones)
{
    // Six cases: a text with an index row, an image with a plain text, a text item without one, a
    // flag emoji, and two deleted items, one of them with a plain text.
    const QUuid hello = QUuid::createUuid(), image = QUuid::createUuid(), bare = QUuid::createUuid(),
                flag = QUuid::createUuid(), dead = QUuid::createUuid(), richDeleted = QUuid::createUuid();
    OlderFile file(QStringLiteral("v1"), [&](Connection& db) {
        insertItem(db, hello, QStringLiteral("text"));
        insertPlainText(db, hello, QStringLiteral("héllo").toUtf8());
        insertItem(db, image, QStringLiteral("image"));
        insertPlainText(db, image, "name.png");
        insertItem(db, bare, QStringLiteral("text"));
        insertItem(db, flag, QStringLiteral("text"));
        // One flag made of two code points, which take four UTF-16 units and eight bytes. Only
        // counting in grapheme clusters gives 1.
        insertPlainText(db, flag, QStringLiteral("🇩🇪").toUtf8());
        insertItem(db, dead, QStringLiteral("text"), true);
        insertItem(db, richDeleted, QStringLiteral("richText"), true);
        insertPlainText(db, richDeleted, "x");
        // Written unfolded, with ё once as a single character and once as е followed by a
        // combining diaeresis. Both have to end up as a plain е.
        db.execute(QStringLiteral("INSERT INTO clip_fts (itemID, title, body, appName) VALUES (?, ?, ?, ?)"),
                   {hello, QStringLiteral("Ёж"), QStringLiteral("ёлка е\u0308"), QStringLiteral("Ёapp")});
        // A row that belongs to no item, which the upgrade has to drop: a single row is expected
        // at the end.
        db.execute(QStringLiteral(
            "INSERT INTO clip_fts (itemID, title, body, appName) VALUES (NULL, '', 'ёж', '')"));
    });
    // Opening runs the migrations after v1 in one go, so the checks below see their combined
    // result and not that of a single step.
    auto store = ClipStore::open(file.data(), QStringLiteral("dev"));

    // v2's backfill counts code points; v3 then recounts live items in grapheme clusters.
    EXPECT_EQ(column(*store, "textLength", hello), SqlValue(qint64(5)));
    // The text name.png has 8 characters.
    EXPECT_EQ(column(*store, "textLength", image), SqlValue(qint64(8))); // recount covers every live kind
    // No plain text to count, so the length stays null rather than becoming 0.
    EXPECT_TRUE(column(*store, "textLength", bare).isNull());
    // The two code points that v2 counted become one cluster in v3.
    EXPECT_EQ(column(*store, "textLength", flag), SqlValue(qint64(1)));

    // Search rows are linked and folded, and kept by the item once the index reads the items' texts
    // (padded for it); the application name is then the item's, and a row of no item is gone.
    const qint64 rowid =
        count(*store, QStringLiteral("SELECT rowid FROM clip_fts WHERE itemID = ?"), {hello});
    EXPECT_EQ(column(*store, "searchRowID", hello), SqlValue(rowid));
    // The item's preview is just the word preview, so this body shows that the indexed text was
    // kept beside the item. With the two added spaces even the last letter begins a trigram.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT body FROM clip_fts WHERE rowid = ?"), {rowid}),
              SqlValue(QStringLiteral("елка е  ")));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT title FROM clip_fts WHERE rowid = ?"), {rowid}),
              SqlValue(QStringLiteral("Еж  ")));
    // App is the name stored in the item; the Ёapp of the old index row is gone.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT appName FROM clip_fts WHERE rowid = ?"), {rowid}),
              SqlValue(QStringLiteral("App  ")));
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_fts")), 1);

    // Tombstones keep only their facts.
    for (const QUuid& id : {dead, richDeleted}) {
        // richDeleted has a plain text from which a length could be counted, so its null
        // textLength shows that deleted items are cleared in spite of it.
        for (const char* cleared :
             {"title", "textLength", "sourceAppName", "sourceAppBundleID", "thumbnailHash", "searchRowID"})
            EXPECT_TRUE(column(*store, cleared, id).isNull()) << cleared;
        // Emptied and not set to null, as previewText is declared NOT NULL.
        EXPECT_EQ(column(*store, "previewText", id), SqlValue(QString()));
        EXPECT_EQ(column(*store, "contentHash", id), SqlValue(QString()));
        EXPECT_EQ(column(*store, "useCount", id), SqlValue(qint64(4)));
        EXPECT_EQ(column(*store, "byteSize", id), SqlValue(qint64(9)));
    }
    // SQLite's own check of the file's pages and indexes; a single row saying ok means it found
    // nothing.
    EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("PRAGMA integrity_check")).storage()),
              QStringLiteral("ok"));
}

TEST(SchemaTest, UpgradingAVersionTwoFileAppliesOnlyTheLastMigration)
{
    const QUuid item = QUuid::createUuid();
    // No text of this item has 77 characters, so a backfill run again, or a recount without a
    // plain text, would show as another value.
    OlderFile file(QStringLiteral("v2-textLength"), [&](Connection& db) {
        insertItem(db, item, QStringLiteral("text"));
        db.execute(QStringLiteral("UPDATE clip_item SET textLength = 77"));
    });
    auto store = ClipStore::open(file.data(), QStringLiteral("dev"));
    // The table lists the migrations the file came with as well as those just run, so its count
    // has to equal the number registered.
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM vorl_migrations")),
              qint64(Schema::migrator().migrations().size()));
    EXPECT_EQ(column(*store, "textLength", item),
              SqlValue(qint64(77))); // no inline plain text: not recounted
}

TEST(SchemaTest, AStoreOfTheThirdVersionGetsTheSearchRowIndexAndStaysSearchable)
{
    const QUuid rare = QUuid::createUuid(), common = QUuid::createUuid();
    OlderFile file(QStringLiteral("v3-search-rowid-normalization"), [&](Connection& db) {
        // Indexed with its capitals, as files of that version may hold it; the searches below use
        // other cases.
        insertSearchableText(db, rare, QStringLiteral("quarterly Invoice Ω"), at(10));
        insertSearchableText(db, common, QStringLiteral("an invoice draft"), at(20));
        // The fillers are used later than the two items searched for, so a match cannot come first
        // merely by being the newest.
        for (int i = 0; i < 40; ++i)
            insertSearchableText(db, QUuid::createUuid(), QStringLiteral("filler %1").arg(i), at(30 + i));
    });
    auto store = ClipStore::open(file.data(), QStringLiteral("dev"));
    EXPECT_EQ(names(*store,
                    QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'clip_item_on_searchRowID'")),
              QStringList{QStringLiteral("clip_item_on_searchRowID")});
    // Gives the ids in the order the store returns them, the last used first.
    const auto ids = [&](const QString& text) {
        QList<QUuid> result;
        for (const ClipItem& item : store->items(ClipQuery(text, {}, 50)))
            result.append(item.id);
        return result;
    };
    EXPECT_EQ(ids(QStringLiteral("quarterly")), QList<QUuid>{rare});
    // Both texts hold the word; common was used at 20 and rare at 10, so common leads.
    EXPECT_EQ(ids(QStringLiteral("INVOICE")), (QList<QUuid>{common, rare}));
    // One letter, and then two, are less than a trigram, yet they have to be found too.
    EXPECT_EQ(ids(QStringLiteral("ω")), QList<QUuid>{rare});
    EXPECT_EQ(ids(QStringLiteral("dr")), QList<QUuid>{common});
    EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("PRAGMA integrity_check")).storage()),
              QStringLiteral("ok"));
}

TEST(SchemaTest, AStoreOfTheFourthVersionGetsPartialIndexesThatItsLookupsStillUse)
{
    const QUuid live = QUuid::createUuid(), dead = QUuid::createUuid(), plain = QUuid::createUuid();
    OlderFile file(QStringLiteral("v4-search-rowid-index"), [&](Connection& db) {
        // Has both hashes from insertItem and, further down, a representation kept as a blob, so
        // it belongs in all three indexes.
        insertItem(db, live, QStringLiteral("image"));
        insertItem(db, dead, QStringLiteral("text"), true);
        // Gives the deleted item the cleared hashes of a scrubbed tombstone; the partial indexes
        // have to leave it out.
        db.execute(QStringLiteral("UPDATE clip_item SET contentHash = '', thumbnailHash = NULL WHERE id = ?"),
                   {dead});
        insertItem(db, plain, QStringLiteral("text"));
        // Live, but without a thumbnail, and its representation is stored inline. It counts for
        // the content-hash index alone.
        db.execute(
            QStringLiteral("UPDATE clip_item SET contentHash = 'other', thumbnailHash = NULL WHERE id = ?"),
            {plain});
        insertPlainText(db, plain, "inline");
        db.execute(QStringLiteral(
                       "INSERT INTO clip_representation (id, itemID, type, blobHash, byteSize, sortIndex) "
                       "VALUES (?, ?, 'public.png', 'payload', 70000, 1)"),
                   {QUuid::createUuid(), live});
    });
    auto store = ClipStore::open(file.data(), QStringLiteral("dev"));
    EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("PRAGMA integrity_check")).storage()),
              QStringLiteral("ok"));

    // A lookup takes one bound value. The loop binds x, which need not exist in the table, because
    // the statement is only explained and not run.
    struct Case {
        const char* index;
        QString lookup;          // must be answered through the index
        const char* indexedRows; // counts the rows the index holds
        qint64 expectedRows;
    };
    // Expected rows: live and plain have a content hash and are not deleted, so 2; only live has a
    // thumbnail, so 1; only its payload has a blob hash, so 1. INDEXED BY makes SQLite refuse the
    // statement if the index cannot answer it, so the counts cannot come from a scan of the table.
    const QList<Case> cases = {
        {"clip_item_on_contentHash",
         QStringLiteral("SELECT * FROM clip_item INDEXED BY clip_item_on_contentHash WHERE ") +
             ContentHashLookup::liveItemsWithHash(),
         "SELECT COUNT(*) FROM clip_item INDEXED BY clip_item_on_contentHash WHERE deletedAt IS NULL", 2},
        {"clip_item_on_thumbnailHash",
         "SELECT 1 FROM clip_item i WHERE i.thumbnailHash = ? AND i.deletedAt IS NULL",
         "SELECT COUNT(*) FROM clip_item INDEXED BY clip_item_on_thumbnailHash WHERE thumbnailHash IS NOT "
         "NULL",
         1},
        {"clip_representation_on_blobHash", "SELECT 1 FROM clip_representation r WHERE r.blobHash = ?",
         "SELECT COUNT(*) FROM clip_representation INDEXED BY clip_representation_on_blobHash WHERE blobHash "
         "IS NOT NULL",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // An index is partial when its stored CREATE statement has a WHERE clause.
        EXPECT_TRUE(
            std::get<QString>(scalar(*store, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"),
                                     {QString::fromUtf8(c.index)})
                                  .storage())
                .contains(QStringLiteral(" WHERE ")));
        const QStringList plan = ClipStoreTesting::writer(*store).read([&](Connection& db) {
            QStringList details;
            // Column 3 of EXPLAIN QUERY PLAN is the description of the step, which names the index
            // it uses.
            db.forEachRow(QStringLiteral("EXPLAIN QUERY PLAN ") + c.lookup, {QStringLiteral("x")},
                          [&](const Row& row) { details.append(row.text(3)); });
            return details;
        });
        EXPECT_TRUE(plan.join(u'\n').contains(QString::fromUtf8(c.index))) << plan.join(u'\n').toStdString();
        EXPECT_EQ(count(*store, QString::fromUtf8(c.indexedRows)), c.expectedRows);
    }
}

TEST(SchemaTest, AStoreOfTheFifthVersionMergesItsSearchSegmentsWiderAndFindsWhatItFoundBefore)
{
    QList<QUuid> invoices;
    OlderFile file(QStringLiteral("v5-partial-indexes"), [&](Connection& db) {
        // The multiples of 3 are invoices, 20 of the 60. They are prepended, so the list runs from
        // the last used, i = 57, down to i = 0, just as a search returns them.
        for (int i = 0; i < 60; ++i) {
            const QUuid id = QUuid::createUuid();
            const QString body =
                i % 3 == 0 ? QStringLiteral("invoice %1").arg(i) : QStringLiteral("note %1").arg(i);
            insertSearchableText(db, id, body, at(100 + i));
            if (i % 3 == 0)
                invoices.prepend(id);
        }
    });
    auto store = ClipStore::open(file.data(), QStringLiteral("dev"));
    // FTS5 keeps its settings in a table of its own, clip_fts_config, as pairs of k and v.
    const auto setting = [&](const char* key) {
        return scalar(*store, QStringLiteral("SELECT v FROM clip_fts_config WHERE k = ?"),
                      {QString::fromUtf8(key)});
    };
    EXPECT_EQ(setting("automerge"), SqlValue(qint64(Schema::searchAutomerge)));
    EXPECT_EQ(setting("crisismerge"), SqlValue(qint64(Schema::searchCrisismerge)));
    // Merging only ever starts below the point where a level is merged whole at once.
    EXPECT_LT(Schema::searchAutomerge, Schema::searchCrisismerge);

    // Copies after the upgrade land in the same index and are found beside the older rows.
    const auto fresh = store->ingest(
        CapturedClip({{PasteboardTypes::plainText, QByteArray("Invoice 1000"), 0}}, at(500)), false);
    ASSERT_TRUE(fresh);
    QList<QUuid> found;
    for (const ClipItem& item : store->items(ClipQuery(QStringLiteral("invoice"), {}, 50)))
        found.append(item.id);
    EXPECT_EQ(found, QList<QUuid>{fresh->itemID()} + invoices);
    EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("PRAGMA integrity_check")).storage()),
              QStringLiteral("ok"));
}

// A store of the third version, whose full-text table kept its own copy of every text, has it replaced
// by the items' texts: nothing is lost, every search finds what it found before, and a migration stopped
// at any point leaves the store as it was, to be upgraded whole at the next opening.
TEST(SchemaTest, AStoreOfTheThirdVersionReadsItsSearchTextsFromTheItemsAndLosesNothingWhenStopped)
{
    // The model of what a search should find: body and title folded as the index holds them, and
    // the application's name as written.
    struct Stored {
        QUuid id;
        QString body;
        QString title;
        QString appName;
        bool live;
    };
    QList<Stored> stored;
    // 3011 characters, of which the preview takes the first 2000: qend stands in the indexed body
    // alone.
    const QString longText = QStringLiteral("start ") + QString(3000, u'x') + QStringLiteral(" qend");
    const auto fill = [&](Connection& db) {
        // Builds an item the way the third version stored one: the index row first, then the item
        // that points to it. `body` is what goes into the index and may differ from the preview.
        const auto add = [&](const QString& preview, const QString& body, const QString& title,
                             const QString& appName, bool live) {
            const QUuid id = QUuid::createUuid();
            db.execute(
                QStringLiteral("INSERT INTO clip_fts (itemID, title, body, appName) VALUES (?, ?, ?, ?)"),
                {id, SearchFolding::normalize(title), body, appName});
            const qint64 rowid = db.lastInsertRowId();
            insertItem(db, id, QStringLiteral("text"), !live);
            // at(100 + stored.size()) is read before the append, so the items are used one second
            // apart in the order they are added.
            db.execute(QStringLiteral("UPDATE clip_item SET previewText = ?, title = ?, sourceAppName = ?, "
                                      "searchRowID = ?, lastUsedAt = ? WHERE id = ?"),
                       {preview, title.isEmpty() ? SqlValue() : SqlValue(title), appName,
                        live ? SqlValue(rowid) : SqlValue(), at(100 + stored.size()), id});
            // A deleted item has no index row and no link to one, so its text must not turn up in
            // a search.
            if (!live)
                db.execute(QStringLiteral("DELETE FROM clip_fts WHERE rowid = ?"), {rowid});
            stored.append(
                {id, SearchFolding::normalize(body), SearchFolding::normalize(title), appName, live});
        };
        for (int i = 0; i < 30; ++i)
            add(QStringLiteral("note %1 ab").arg(i), QStringLiteral("note %1 ab").arg(i), {}, "Editor", true);
        add(longText.left(2000), longText, {}, "Editor", true);                    // beyond the preview
        add(QStringLiteral("ёлка"), QStringLiteral("елка"), {}, "Терминал", true); // folded body
        add(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("Ёж title"), "Mail",
            true);                                                   // folded title
        add(QStringLiteral("a"), QStringLiteral("a"), {}, "", true); // shorter than a trigram
        add(QStringLiteral("gone zq"), QStringLiteral("gone zq"), {}, "Editor", false);
    };
    OlderFile file(QStringLiteral("v3-search-rowid-normalization"), fill);
    // A live item whose search row was lost was found by no search before, nor one that a damaged file
    // linked to another item's row.
    const QUuid unindexed = QUuid::createUuid(), sharing = QUuid::createUuid();
    {
        // Added outside `stored`, because the model must not expect these two; the item counts
        // below therefore add 2.
        auto db = Database::openPool(file.data() + QStringLiteral("/Pellorin.sqlite"),
                                     ClipStoreTesting::configuration());
        db->write([&](Connection& c) {
            insertItem(c, sharing, QStringLiteral("text"));
            // Takes over the row number of note 3 ab, so two live items claim one index row.
            c.execute(
                QStringLiteral("UPDATE clip_item SET previewText = 'zq shared', searchRowID = (SELECT "
                               "searchRowID FROM clip_item WHERE previewText = 'note 3 ab') WHERE id = ?"),
                {sharing});
            insertItem(c, unindexed, QStringLiteral("text"));
            // No index row has the number 9999, so this link leads nowhere.
            c.execute(QStringLiteral(
                          "UPDATE clip_item SET previewText = 'zq orphan', searchRowID = 9999 WHERE id = ?"),
                      {unindexed});
        });
    }

    // Stopped at ever later points of its work until it gets through: each time, what it had done of
    // the last migration is gone, and every item is there.
    int stops = 0;
    // Works like migrateStoppedOnceAtEachPoint, starting at 50: 50, 75, 112 and on, until an
    // attempt gets through.
    for (int steps = 50;; steps = steps * 3 / 2) {
        auto db = Database::openPool(file.data() + QStringLiteral("/Pellorin.sqlite"),
                                     ClipStoreTesting::configuration());
        int left = std::numeric_limits<int>::max();
        db->write([&](Connection& c) {
            // Once the count is below zero, this handler goes on returning 1, so statements run
            // during the failure are interrupted too, until `left` is raised again.
            sqlite3_progress_handler(
                c.handle(), 1, [](void* counter) { return --*static_cast<int*>(counter) < 0 ? 1 : 0; },
                &left);
        });
        left = steps;
        bool stopped = false;
        try {
            Schema::migrator().migrate(*db, QStringLiteral("v7-search-external-content"));
        } catch (const DatabaseError&) {
            stopped = true;
        }
        // Raised first, or the write that removes the handler would itself be interrupted.
        left = std::numeric_limits<int>::max();
        db->write([](Connection& c) { sqlite3_progress_handler(c.handle(), 0, nullptr, nullptr); });
        if (!stopped)
            break;
        ++stops;
        // clip_fts_content is where FTS5 keeps its own copy of the texts. It has to be there after
        // each stop and gone once the migration is through.
        db->read([&](Connection& c) {
            EXPECT_FALSE(
                Migrator::appliedIdentifiers(c).contains(QStringLiteral("v7-search-external-content")));
            EXPECT_TRUE(c.fetchValue(
                QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'clip_fts_content'")));
            EXPECT_EQ(c.fetchValue(QStringLiteral("SELECT COUNT(*) FROM clip_item")),
                      SqlValue(qint64(stored.size() + 2)));
        });
    }
    // Guards the test itself: a migration that got through at once would leave the checks in the
    // loop without a single run.
    EXPECT_GT(stops, 5);

    auto store = ClipStore::open(file.data(), QStringLiteral("dev"));
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_item")), stored.size() + 2);
    EXPECT_EQ(
        count(*store, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'clip_fts_content'")),
        0);
    // Only the texts that the item's own do not give, folded, are kept beside it: the long text, whose
    // plain text this store never held.
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_item WHERE searchBody IS NOT NULL")),
              1);
    // Ёж title reads differently once folded, so its folded form is kept. The other items in
    // `stored` have no title.
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_item WHERE searchTitle IS NOT NULL")),
              1);
    // A link to a row that does not exist is cleared and not filled in, so the item stays as
    // unfindable as it was.
    EXPECT_TRUE(column(*store, "searchRowID", unindexed).isNull());
    // The shared row stays with note 3, which the model still expects to be found.
    EXPECT_TRUE(column(*store, "searchRowID", sharing).isNull());

    const auto ids = [&](const QString& text) {
        QList<QUuid> result;
        for (const ClipItem& item : store->items(ClipQuery(text, {}, 100)))
            result.append(item.id);
        return result;
    };
    // An item matches if each term occurs in its body, title or application name, and different
    // terms may be found in different places. `stored` runs from oldest to newest, so prepending
    // gives the order of a search. The term 7 ab, for example, splits in two and finds notes 27,
    // 17 and 7.
    const auto expected = [&](const QString& text) {
        QList<QUuid> result;
        const QStringList terms = SearchFolding::normalize(text).split(u' ', Qt::SkipEmptyParts);
        for (const Stored& s : stored) {
            const bool all = std::ranges::all_of(terms, [&](const QString& term) {
                return s.body.contains(term, Qt::CaseInsensitive) ||
                       s.title.contains(term, Qt::CaseInsensitive) ||
                       s.appName.contains(term, Qt::CaseInsensitive);
            });
            if (s.live && all)
                result.prepend(s.id);
        }
        return result;
    };
    // Mixes terms of one, two and more letters, folded and unfolded spellings, and words found in
    // names. zq, gone and orphan stand only in the deleted item and the two with bad links, so
    // those have to find nothing.
    for (const char* search : {"note", "ab", "b", "a", "7 ab", "qend", "q", "x", " елка", "ёлка", "еж", "ж",
                               "терм", "mail", "zq", "gone", "orphan", "edi"}) {
        const QString text = QString::fromUtf8(search);
        EXPECT_EQ(ids(text), expected(text)) << search;
    }
    EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("PRAGMA integrity_check")).storage()),
              QStringLiteral("ok"));
    // Asks the index directly: not and ote are the two trigrams of note, so the 30 notes match. In
    // lower case, not is a term and no operator.
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM clip_fts WHERE clip_fts "
                                           "MATCH 'not AND ote')")),
              30);
}

// A store of the seventh version, whose index kept the place of every trigram, has its index built again
// without them: it shrinks to a fraction, and every search finds what the index with places found.
TEST(SchemaTest, AStoreOfTheSeventhVersionKeepsNoPlacesInItsIndexAndFindsWhatItFoundBefore)
{
    // The second text holds abc and bcd, which are the trigrams of abcd, but not abcd itself. An
    // index without places cannot tell the difference, so the search has to look at the text as
    // well.
    const QStringList texts{
        QStringLiteral("The quick brown fox jumps over the lazy dog"),
        QStringLiteral("abcxbcd and more words to hold many trigrams"),
        QStringLiteral("Ёлка ΣΟΦΙΑ straße İstanbul"),
        QStringLiteral("https://www.example.org/a/very/long/path?with=query&and=more"),
        QStringLiteral("zz"),
    };
    QList<QUuid> items;
    OlderFile file(QStringLiteral("v7-search-external-content"), [&](Connection& db) {
        for (int round = 0; round < 40; ++round) {
            for (const QString& text : texts) {
                const QUuid id = QUuid::createUuid();
                insertItem(db, id, QStringLiteral("text"));
                // The title is set to null because insertItem gives each item the same one. The
                // preview is stored folded, with the round's number to tell the copies apart.
                db.execute(
                    QStringLiteral("UPDATE clip_item SET title = NULL, previewText = ?, searchRowID = ?, "
                                   "lastUsedAt = ? WHERE id = ?"),
                    {SearchFolding::normalize(text) + QStringLiteral(" %1").arg(round),
                     qint64(items.size() + 1), at(items.size()), id});
                // From v7 on the index reads its texts through the view clip_search, so a row goes
                // in with exactly the values the view shows. That has to come after the UPDATE the
                // view depends on.
                db.execute(QStringLiteral("INSERT INTO clip_fts (rowid, itemID, title, body, appName) SELECT "
                                          "searchRowID, itemID, title, body, appName FROM clip_search WHERE "
                                          "searchRowID = ?"),
                           {qint64(items.size() + 1)});
                items.prepend(id);
            }
        }
    });
    // Covers two terms, the abcd case, scripts whose folding matters, punctuation, the
    // application's name, and zzz, which no text holds.
    const QStringList searches{QStringLiteral("quick fox"),
                               QStringLiteral("abcd"),
                               QStringLiteral("bcd"),
                               QStringLiteral("елка"),
                               QStringLiteral("σοφια"),
                               QStringLiteral("STRASSE"),
                               QStringLiteral("straße İstanbul"),
                               QStringLiteral("example.org/a"),
                               QStringLiteral("app"),
                               QStringLiteral("zzz")};
    QHash<QString, QList<QUuid>> before;
    qint64 placedBytes = 0;
    {
        // Has to run before ClipStore::open, which would rebuild the index. The old index is the
        // yardstick for both results and size.
        auto db = Database::openPool(file.data() + QStringLiteral("/Pellorin.sqlite"),
                                     ClipStoreTesting::configuration());
        db->read([&](Connection& c) {
            placedBytes = std::get<qint64>(
                c.fetchValue(QStringLiteral("SELECT sum(length(block)) FROM clip_fts_data"))->storage());
            for (const QString& search : searches) {
                QStringList phrases;
                // The quotes keep points and slashes from being read as query syntax. In an index
                // with places, a quoted term has to stand in the text as one piece.
                for (const QString& term : search.split(u' '))
                    phrases.append(u'"' + SearchFolding::normalize(term) + u'"');
                QSet<qint64> rows;
                c.forEachRow(QStringLiteral("SELECT rowid FROM clip_fts WHERE clip_fts MATCH ?"),
                             {phrases.join(QStringLiteral(" AND "))},
                             [&](const Row& row) { rows.insert(row.int64(0)); });
                // The items were prepended, so with 200 of them items[0] has row 200 and
                // items[199] has row 1. Walking the list gives the matches from the last used on.
                for (qsizetype i = 0; i < items.size(); ++i) {
                    if (rows.contains(items.size() - i))
                        before[search].append(items[i]);
                }
            }
        });
    }
    // Confirms that the yardstick is exact: the text with abc and bcd apart does not count as
    // abcd.
    EXPECT_EQ(before[QStringLiteral("abcd")].size(), 0);
    // One matching text in each of 40 rounds.
    EXPECT_EQ(before[QStringLiteral("quick fox")].size(), 40);

    auto store = ClipStore::open(file.data(), QStringLiteral("dev"));
    // With detail = none, FTS5 keeps just the row numbers for a term, without its columns or
    // places.
    EXPECT_TRUE(
        std::get<QString>(
            scalar(*store, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'clip_fts'")).storage())
            .contains(QStringLiteral("detail = none")));
    for (const QString& search : searches) {
        QList<QUuid> found;
        for (const ClipItem& item : store->items(ClipQuery(search, {}, 1000)))
            found.append(item.id);
        // A search without matches has no entry in `before`; the lookup then gives an empty list,
        // which is what should be found.
        EXPECT_EQ(found, before[search]) << search.toStdString();
    }
    // Compares the bytes in the index's blocks and not the file's size, which need not shrink when
    // pages are freed.
    EXPECT_LT(count(*store, QStringLiteral("SELECT sum(length(block)) FROM clip_fts_data")), placedBytes / 2);
    EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("PRAGMA integrity_check")).storage()),
              QStringLiteral("ok"));
}

// A store of the eighth version kept a folded copy of every text that folding changes or that is longer
// than its preview. Those the view now makes from the item's own texts go; every indexed row shows the body
// it showed before, so the index agrees with the items without being built again, every search finds what it
// found before, and a migration stopped at any point leaves the store as it was.
TEST(SchemaTest, AStoreOfTheEighthVersionDropsTheBodiesItsTextsGiveAndLosesNothingWhenStopped)
{
    // `body` is what the view has to show after the upgrade. `keepsBody` tells whether the item
    // needs a copy of it because its other texts do not give it.
    struct Stored {
        QUuid id;
        QString body; // as indexed
        bool keepsBody;
    };
    QList<Stored> stored;
    // 2500 characters, so what follows the filler lies beyond a preview of 2000.
    const QString filler = QStringLiteral("word ").repeated(500);
    OlderFile file(QStringLiteral("v8-search-rows-without-places"), [&](Connection& db) {
        // previewText, searchBody as that version wrote it, the plain text held in the row, textLength
        const auto add = [&](const QString& preview, const std::optional<QString>& searchBody,
                             const std::optional<QByteArray>& plain, qint64 length, bool keeps) {
            const QUuid id = QUuid::createUuid();
            insertItem(db, id, QStringLiteral("text"));
            db.execute(QStringLiteral("UPDATE clip_item SET title = NULL, previewText = ?, searchBody = ?, "
                                      "textLength = ?, searchRowID = ?, lastUsedAt = ? WHERE id = ?"),
                       {preview, searchBody ? SqlValue(*searchBody) : SqlValue(), length,
                        qint64(stored.size() + 1), at(100 + stored.size()), id});
            if (plain)
                insertPlainText(db, id, *plain);
            // Indexes the row through the view as v8 defined it, so the index holds what that
            // version would have written.
            db.execute(QStringLiteral("INSERT INTO clip_fts (rowid, itemID, title, body, appName) SELECT "
                                      "searchRowID, itemID, title, body, appName FROM clip_search WHERE "
                                      "searchRowID = ?"),
                       {qint64(stored.size() + 1)});
            // The version showed searchBody where there was one and the preview otherwise; the
            // upgrade may not change what is shown.
            stored.append({id, searchBody.value_or(preview), keeps});
        };
        for (int i = 0; i < 20; ++i)
            add(QStringLiteral("note %1 ab").arg(i), {}, QStringLiteral("note %1 ab").arg(i).toUtf8(), 10,
                false);
        // No plain text is held in the row, but the folded preview is the body, so the copy can
        // go.
        add(QStringLiteral("ёлка note"), QStringLiteral("елка note"), {}, 9, false);
        // The copy can go here as well, because folding the plain text held in the row gives the
        // same body.
        const QString longText = filler + QStringLiteral("ёжик tail");
        add(longText.left(2000), SearchFolding::normalize(longText), longText.toUtf8(), longText.size(),
            false);
        // Folding changes nothing in this one; it had a copy only because it is longer than its
        // preview.
        const QString plainLong = filler + QStringLiteral("tailmark");
        add(plainLong.left(2000), plainLong, plainLong.toUtf8(), plainLong.size(), false);
        // Its plain text is in a payload file; the paths of files; a row whose preview the folding changes
        // although it kept no body, as a damaged or much older store may hold.
        add(plainLong.left(2000), filler + QStringLiteral("farend"), {}, 3000, true);
        // The body is a path, which cannot be made from the preview a.txt, so it has to stay.
        add(QStringLiteral("a.txt"), QStringLiteral("/home/u/a.txt"), {}, 1, true);
        // The index holds this text with its ё, while a body made by folding the preview would
        // have е. The upgrade has to write the text as a body of its own, or index and view would
        // differ.
        add(QStringLiteral("Ёж unfolded"), {}, {}, 11, true);
    });

    int stops = 0;
    for (int steps = 20;; steps = steps * 3 / 2) {
        auto db = Database::openPool(file.data() + QStringLiteral("/Pellorin.sqlite"),
                                     ClipStoreTesting::configuration());
        int left = std::numeric_limits<int>::max();
        db->write([&](Connection& c) {
            // Returns 1 for as long as the count is below zero, until `left` is raised after the
            // attempt.
            sqlite3_progress_handler(
                c.handle(), 1, [](void* counter) { return --*static_cast<int*>(counter) < 0 ? 1 : 0; },
                &left);
        });
        left = steps;
        bool stopped = false;
        try {
            Schema::migrator().migrate(*db, QStringLiteral("v9-search-body-from-item-texts"));
        } catch (const DatabaseError&) {
            stopped = true;
        }
        left = std::numeric_limits<int>::max();
        db->write([](Connection& c) { sqlite3_progress_handler(c.handle(), 0, nullptr, nullptr); });
        if (!stopped)
            break;
        ++stops;
        db->read([&](Connection& c) {
            EXPECT_FALSE(
                Migrator::appliedIdentifiers(c).contains(QStringLiteral("v9-search-body-from-item-texts")));
            // Five rows start with a body: the ёлка note, the two long texts held in the row, the
            // one ending in farend, and the path. A stop halfway must bring back the ones already
            // cleared.
            EXPECT_EQ(
                c.fetchValue(QStringLiteral("SELECT COUNT(*) FROM clip_item WHERE searchBody IS NOT NULL")),
                SqlValue(qint64(5)));
        });
    }
    EXPECT_GT(stops, 5);

    auto store = ClipStore::open(file.data(), QStringLiteral("dev"));
    for (const Stored& s : stored) {
        EXPECT_EQ(column(*store, "searchBody", s.id).isNull(), !s.keepsBody)
            << s.body.right(20).toStdString();
        // The view adds two spaces to the body, so that the last letters begin trigrams too.
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT body FROM clip_search WHERE itemID = ?"), {s.id}),
                  SqlValue(s.body + QStringLiteral("  ")))
            << s.body.right(20).toStdString();
    }
    // With rank 1, FTS5 compares the index with the texts of the view as well and fails if they
    // disagree; without it, an index over outside content is checked only in itself.
    ClipStoreTesting::writer(*store).write([](Connection& db) {
        db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts, rank) VALUES ('integrity-check', 1)"));
    });
    for (const char* search : {"note", "ab", "7 ab", "елка", "ёлка", "ежик", "ж", "tailmark", "farend",
                               "home", "ёж", "Ёж", "unfolded", "zz"}) {
        const QString text = QString::fromUtf8(search);
        QList<QUuid> expected;
        const QStringList terms = SearchFolding::normalize(text).split(u' ');
        // insertItem names App as the application of each item, so the model also accepts a term
        // that is part of app.
        for (const Stored& s : stored) {
            if (std::ranges::all_of(terms, [&](const QString& t) {
                    return s.body.contains(t, Qt::CaseInsensitive) || QStringLiteral("app").contains(t);
                }))
                expected.prepend(s.id);
        }
        QList<QUuid> found;
        for (const ClipItem& item : store->items(ClipQuery(text, {}, 100)))
            found.append(item.id);
        EXPECT_EQ(found, expected) << search;
    }
}

// A store of the ninth version has its content-hash index built again on the first digits of the hash.
// A copy still finds the live item holding its content, and only that one: not a later one whose hash
// only begins alike, nor a tombstone that kept its hash; a migration stopped at any point leaves the old
// index whole.
TEST(SchemaTest, AStoreOfTheNinthVersionFindsItsItemsByTheHashsFirstDigitsAndLosesNothingWhenStopped)
{
    // The same hash a copy of this text gets at ingest, which is how the copies at the end meet
    // these rows.
    const auto hashOf = [](const QString& text) {
        return ContentHasher::hash(ClipKind::text, text.toUtf8());
    };
    const QString plain = hashOf(QStringLiteral("plain"));
    // Shares the first 16 digits with `plain` and differs from the 17th on, with 16 + 48 = 64
    // digits in all. In an index on 16 digits the two look the same.
    const QString alike = plain.left(16) + QString(48, plain[16] == u'0' ? u'1' : u'0');
    const QUuid original = QUuid::createUuid(), twin = QUuid::createUuid(), gone = QUuid::createUuid(),
                odd = QUuid::createUuid();
    QList<QUuid> fillers;
    OlderFile file(QStringLiteral("v9-search-body-from-item-texts"), [&](Connection& db) {
        const auto add = [&](const QUuid& id, const QString& hash, qint64 lastUsed, bool deleted) {
            insertItem(db, id, QStringLiteral("text"), deleted);
            db.execute(
                QStringLiteral("UPDATE clip_item SET contentHash = ?, thumbnailHash = NULL, lastUsedAt = ? "
                               "WHERE id = ?"),
                {hash, at(lastUsed), id});
        };
        // The twin is used later than the item looked for, and the tombstone later still, so a
        // lookup that took the newest match of the prefix would return the wrong one.
        add(original, plain, 10, false);
        add(twin, alike, 50, false);
        add(gone, plain, 60, true); // as a damaged or much older store may hold
        // A hash shorter than the 16 digits indexed, which has to be found all the same.
        add(odd, QStringLiteral("other"), 20, false);
        for (int i = 0; i < 40; ++i) {
            fillers.append(QUuid::createUuid());
            add(fillers.last(), hashOf(QStringLiteral("filler %1").arg(i)), 100 + i, false);
        }
    });
    // The stored CREATE statement tells the old index from the new one, as both have the same
    // name.
    const auto indexSQL = [](Connection& c) {
        return std::get<QString>(
            c.fetchValue(
                 QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'clip_item_on_contentHash'"))
                ->storage());
    };
    // The pool is closed again when this lambda returns, before the interrupted attempts open the
    // file.
    const QString before = [&] {
        auto db = Database::openPool(file.data() + QStringLiteral("/Pellorin.sqlite"),
                                     ClipStoreTesting::configuration());
        return db->read(indexSQL);
    }();

    // Each stop has to leave the old definition in place and the index full: 40 fillers plus
    // original, twin and odd make 43 live rows. The tombstone is not among them.
    EXPECT_GT(migrateStoppedOnceAtEachPoint(
                  file, QStringLiteral("v10-content-hash-prefix-index"), 20,
                  [&](Connection& c) {
                      EXPECT_FALSE(Migrator::appliedIdentifiers(c).contains(
                          QStringLiteral("v10-content-hash-prefix-index")));
                      EXPECT_EQ(indexSQL(c), before);
                      EXPECT_EQ(
                          c.fetchValue(QStringLiteral("SELECT COUNT(*) FROM clip_item INDEXED BY "
                                                      "clip_item_on_contentHash WHERE deletedAt IS NULL")),
                          SqlValue(qint64(fillers.size() + 3)));
                  }),
              5);

    auto store = ClipStore::open(file.data(), QStringLiteral("dev"));
    EXPECT_TRUE(std::get<QString>(scalar(*store, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = "
                                                                "'clip_item_on_contentHash'"))
                                      .storage())
                    .contains(QStringLiteral(R"(substr("contentHash", 1, 16))")));
    EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("PRAGMA integrity_check")).storage()),
              QStringLiteral("ok"));
    EXPECT_EQ(
        count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_item INDEXED BY clip_item_on_contentHash "
                                     "WHERE deletedAt IS NULL")),
        fillers.size() + 3);
    // One more than in the index, because the table still holds the tombstone.
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_item")), fillers.size() + 4);

    // The index offers twin as well, since its prefix is the same, so the whole hash has to
    // decide. The deleted item has that whole hash but must not be brought back.
    EXPECT_EQ(store->ingest(textClip(QStringLiteral("plain"), at(200)), false),
              ClipStore::IngestResult::updated(original));
    EXPECT_EQ(store->ingest(textClip(QStringLiteral("filler 7"), at(201)), false),
              ClipStore::IngestResult::updated(fillers[7]));
    // INDEXED BY forces the lookup through the index, which shows that its condition still fits
    // the new definition.
    EXPECT_EQ(scalar(*store,
                     QStringLiteral("SELECT id FROM clip_item INDEXED BY clip_item_on_contentHash WHERE ") +
                         ContentHashLookup::liveItemsWithHash(),
                     {QStringLiteral("other")}),
              SqlValue(odd));
}

// A store of the eleventh version has its full-text index written again in smaller pages, whether its
// rows are in several segments or in one: every search finds what it found before, and a migration
// stopped at any point leaves the old index whole.
TEST(SchemaTest, AStoreOfTheEleventhVersionKeepsItsSearchIndexInSmallerPagesAndFindsWhatItFoundBefore)
{
    for (const bool lone : {false, true}) {
        SCOPED_TRACE(lone ? "one segment" : "several segments");
        // Enough rows that the common trigrams' lists span many pages of either size, and items used again
        // out of the order they were copied in; the index in the segments its copies left, or in one.
        constexpr int rows = 3000;
        OlderFile file(QStringLiteral("v11-use-order-with-search-rows"), [&](Connection& db) {
            // Row 21 reads receipt overdue item 21: multiples of 3 are receipts, multiples of 7
            // are overdue. Both words recur often enough to give long lists in the index.
            for (int i = 0; i < rows; ++i) {
                const QString body = QStringLiteral("%1 %2 item %3")
                                         .arg(i % 3 ? QStringLiteral("invoice") : QStringLiteral("receipt"),
                                              i % 7 ? QStringLiteral("paid") : QStringLiteral("overdue"))
                                         .arg(i);
                const QUuid id = QUuid::createUuid();
                insertItem(db, id, QStringLiteral("text"));
                // Multiples of 10 are used again after the last copy: item 10 at 3010, while item
                // 2999 stays at 2999. The order of use then differs from the order of the rows.
                db.execute(
                    QStringLiteral("UPDATE clip_item SET title = NULL, previewText = ?, textLength = ?, "
                                   "searchRowID = ?, lastUsedAt = ? WHERE id = ?"),
                    {body, qint64(body.size()), qint64(i + 1), at(i % 10 ? i : rows + i), id});
                db.execute(QStringLiteral("INSERT INTO clip_fts (rowid, itemID, title, body, appName) SELECT "
                                          "searchRowID, itemID, title, body, appName FROM clip_search WHERE "
                                          "searchRowID = ?"),
                           {qint64(i + 1)});
            }
            // The optimize command merges the segments of the index into one.
            if (lone)
                db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts) VALUES ('optimize')"));
        });
        // ov and 7 are shorter than a trigram, and zzq stands in no text, so the last search has
        // to come back empty.
        const QStringList searches{"invoice paid", "receipt overdue", "overdue", "item 29", "rec", "ov", "7",
                                   "invoice zzq"};
        const auto largestPage = [](Connection& c) {
            // The index's own rows below 10 are its structure and settings, not pages of rows.
            return c.fetchValue(QStringLiteral("SELECT max(length(block)) FROM clip_fts_data WHERE id > 10"));
        };
        // Measured before the first attempt, so that each stop can be compared with it.
        const SqlValue pageBefore = Database::openPool(file.data() + QStringLiteral("/Pellorin.sqlite"),
                                                       ClipStoreTesting::configuration())
                                        ->read(largestPage)
                                        .value();

        EXPECT_GT(migrateStoppedOnceAtEachPoint(file, QStringLiteral("v12-search-page-size"), 200,
                                                [&](Connection& c) {
                                                    EXPECT_FALSE(Migrator::appliedIdentifiers(c).contains(
                                                        QStringLiteral("v12-search-page-size")));
                                                    // Without a pgsz entry FTS5 uses its default page
                                                    // size, so the entry may appear only with the
                                                    // finished migration.
                                                    EXPECT_FALSE(c.fetchValue(QStringLiteral(
                                                        "SELECT v FROM clip_fts_config WHERE k = 'pgsz'")));
                                                    EXPECT_EQ(largestPage(c), pageBefore);
                                                }),
                  5);

        auto store = ClipStore::open(file.data(), QStringLiteral("dev"));
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT v FROM clip_fts_config WHERE k = 'pgsz'")),
                  SqlValue(qint64(Schema::searchPageSize)));
        const qint64 largest =
            std::get<qint64>(ClipStoreTesting::writer(*store).read(largestPage)->storage());
        // The limit is twice the wanted size, which leaves room for a page somewhat over it. The
        // old largest page has to lie above the limit, or the comparison would prove nothing.
        EXPECT_GT(std::get<qint64>(pageBefore.storage()), 2 * Schema::searchPageSize);
        EXPECT_LT(largest, 2 * Schema::searchPageSize);
        // Rank 1 has the rewritten index compared with the items' texts and not just with itself.
        ClipStoreTesting::writer(*store).write([](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts, rank) VALUES ('integrity-check', 1)"));
        });

        // The model of the texts: the newest 50 items used that hold every term.
        for (const QString& search : searches) {
            QList<QUuid> expected;
            const QStringList terms = search.split(u' ');
            ClipStoreTesting::writer(*store).read([&](Connection& c) {
                // Items used at the same moment are ordered by id, so that model and store agree
                // on ties.
                c.forEachRow(
                    QStringLiteral("SELECT id, previewText FROM clip_item ORDER BY lastUsedAt DESC, id"), {},
                    [&](const Row& row) {
                        // The name of the application can be searched too, so the model adds it to
                        // the text.
                        const QString text = row.text(1) + QStringLiteral(" App");
                        if (expected.size() < 50 && std::ranges::all_of(terms, [&](const QString& t) {
                                return text.contains(t, Qt::CaseInsensitive);
                            }))
                            expected.append(QUuid::fromRfc4122(row.blob(0)));
                    });
                return 0;
            });
            QList<QUuid> found;
            for (const ClipItem& item : store->items(ClipQuery(search, {}, 50)))
                found.append(item.id);
            EXPECT_EQ(found, expected) << search.toStdString();
            // Two empty lists would be equal, so apart from the search for zzq each one has to
            // find something.
            EXPECT_FALSE(found.isEmpty() && search != QStringLiteral("invoice zzq")) << search.toStdString();
        }
    }
}

// Whatever writes an item's time of use (a copy, a copy of a text held already, a paste, typed text, an
// edit, a rename) and whatever the clock says, every item used no earlier than one copied after it is
// marked; a history copied in order and never used again marks nothing.
TEST(SchemaTest, EveryItemUsedNoEarlierThanOneCopiedAfterItIsMarkedWhateverWritesItsTimeOfUse)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    // Lists the items that ought to be marked and are not. Marks beyond those are allowed, because
    // a mark too many costs work while one too few would lose a match.
    const auto missing = [&] {
        return names(*store, outOfOrderItems + QStringLiteral(" AND y.usedOutOfOrder = 0"));
    };
    const auto marked = [&] {
        return count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_item WHERE usedOutOfOrder = 1 AND "
                                            "deletedAt IS NULL AND searchRowID IS NOT NULL"));
    };
    QList<QUuid> ids;
    qint64 clock = 100000;
    // Each copy is a second later than the one before, so no item is used as late as one copied
    // after it.
    for (int i = 0; i < 50; ++i) {
        const auto result = store->ingest(textClip(QStringLiteral("in order %1").arg(i), at(clock++)), false);
        ASSERT_TRUE(result);
        ids.append(result->itemID());
    }
    EXPECT_EQ(marked(), 0);

    // A fixed seed gives the same 400 steps in each run, so a failing step can be met again by its
    // number.
    QRandomGenerator random(7);
    int serial = 0;
    for (int step = 0; step < 400; ++step) {
        // Mostly forwards a second; at times the same moment again, or set back by up to a minute.
        const int roll = random.bounded(100);
        // Out of 100 rolls about 70 go forward, 15 stay and 15 go back by 1 to 59 seconds, the
        // upper bound being left out.
        clock += roll < 70 ? 1 : roll < 85 ? 0 : -qint64(random.bounded(1, 60));
        // Ids stay in the list after a deletion, so the actions below also meet items that are
        // deleted.
        const QUuid any = ids[random.bounded(int(ids.size()))];
        // Copying takes two of the seven numbers, which keeps the history growing although one of
        // the others deletes.
        const int action = random.bounded(7);
        SCOPED_TRACE(testing::Message() << "step " << step << ", action " << action);
        if (action <= 1) {
            const auto result =
                store->ingest(textClip(QStringLiteral("copied %1").arg(serial++), at(clock)), false);
            ASSERT_TRUE(result);
            ids.append(result->itemID());
        } else if (action == 2) {
            // Copying a text the store already holds gives an existing item a new time of use
            // without adding a new search row for a new item.
            const auto text = store->plainText(any);
            if (text)
                store->ingest(textClip(*text, at(clock)), false);
        } else if (action == 3) {
            store->markUsed(any, at(clock));
        } else if (action == 4) {
            if (const auto id = store->addText(QStringLiteral("typed %1").arg(serial++), std::nullopt,
                                               std::nullopt, at(clock)))
                ids.append(*id);
        } else if (action == 5) {
            if (random.bounded(2))
                store->updateText(any, QStringLiteral("edited %1").arg(serial++), at(clock));
            else
                store->rename(any, QStringLiteral("title %1").arg(serial++), at(clock));
        } else {
            // A deletion can take away the later copy that put an item out of order; its mark may
            // then outlast the reason.
            store->deleteItems({any}, at(clock));
        }
        // Checked after each step and fatal, so the trace names the first action that left an item
        // unmarked.
        ASSERT_EQ(missing(), QStringList());
    }
    // Not everything: the marked are about the items the clock or a use put out of order.
    const qint64 live = count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_item WHERE deletedAt IS NULL "
                                                     "AND searchRowID IS NOT NULL"));
    // Makes sure the random steps did put items out of order, or the loop would have proved
    // nothing.
    EXPECT_GT(names(*store, outOfOrderItems).size(), 20);
    // Marking all items would also satisfy the check in the loop, so the number has to stay below
    // that of the live ones.
    EXPECT_LT(marked(), live);

    // A clock set back before the whole history puts every item out of order with one copy.
    ASSERT_TRUE(store->ingest(textClip(QStringLiteral("copied in 1970"), at(1)), false));
    EXPECT_EQ(missing(), QStringList());
    // `live` was counted before this copy. The new item is not marked, having none copied after
    // it, so the marks equal the older count.
    EXPECT_EQ(marked(), live);
}

// A store of the twelfth version marks its items used out of the order they were copied in, exactly those,
// and a migration stopped at any point leaves the store as it was; afterwards a page in order of use of
// matches far apart is the same as a model of the texts gives.
TEST(SchemaTest, AStoreOfTheTwelfthVersionMarksItsItemsUsedOutOfOrderAndFindsWhatItFoundBefore)
{
    // Matches of "rare" are far enough apart, and more than a page's first read of them, that the page is
    // found from the newest matches and the items marked.
    constexpr int rows = 4000;
    QRandomGenerator random(11);
    OlderFile file(QStringLiteral("v12-search-page-size"), [&](Connection& db) {
        for (int i = 0; i < rows; ++i) {
            // "rare" in one item of 40; copied a second apart, some at the same moment as the one before,
            // a few while the clock stood a minute behind, and some used again later.
            const QString body = QStringLiteral("entry %1%2").arg(i).arg(i % 40 == 3 ? " rare" : "");
            // Item 9 gets 10008, the same moment as item 8. Items 3220 to 3229 fall back a minute,
            // behind copies made before them.
            qint64 used = 10000 + i - (i % 9 == 0 ? 1 : 0) - (i >= 3220 && i < 3230 ? 60 : 0);
            // 123 and 403 both leave 3 when divided by 40, so two rare items are among those used
            // again. Their times, from 20000, lie beyond the last copy at 13999.
            if (i % 97 == 0 || i == 123 || i == 403)
                used = 20000 + random.bounded(500);
            const QUuid id = QUuid::createUuid();
            insertItem(db, id, QStringLiteral("text"), i % 50 == 7);
            // The 80 deleted items, those with i % 50 == 7, get no search row. Their numbers end
            // in 7 and the rare ones in 3, so no rare item is lost.
            db.execute(QStringLiteral("UPDATE clip_item SET title = NULL, previewText = ?, textLength = ?, "
                                      "searchRowID = ?, lastUsedAt = ? WHERE id = ?"),
                       {body, qint64(body.size()), i % 50 == 7 ? SqlValue() : SqlValue(qint64(i + 1)),
                        at(used), id});
            if (i % 50 != 7)
                db.execute(QStringLiteral("INSERT INTO clip_fts (rowid, itemID, title, body, appName) SELECT "
                                          "searchRowID, itemID, title, body, appName FROM clip_search WHERE "
                                          "searchRowID = ?"),
                           {qint64(i + 1)});
        }
    });

    // Neither the column nor its index may be there after a stop, because a later attempt has to
    // add both again.
    EXPECT_GT(migrateStoppedOnceAtEachPoint(
                  file, QStringLiteral("v13-items-used-out-of-order"), 200,
                  [&](Connection& c) {
                      EXPECT_FALSE(Migrator::appliedIdentifiers(c).contains(
                          QStringLiteral("v13-items-used-out-of-order")));
                      EXPECT_FALSE(c.fetchValue(QStringLiteral(
                          "SELECT 1 FROM pragma_table_info('clip_item') WHERE name = 'usedOutOfOrder'")));
                      EXPECT_FALSE(c.fetchValue(
                          QStringLiteral("SELECT 1 FROM sqlite_master WHERE name LIKE '%out_of_order%'")));
                  }),
              3);

    auto store = ClipStore::open(file.data(), QStringLiteral("dev"));
    const QStringList outOfOrder = names(*store, outOfOrderItems);
    // Equal times count as out of order: item 8 and item 9 share 10008, so 8 has to be marked.
    // With one such pair in nine rows this gives several hundred.
    EXPECT_GT(outOfOrder.size(), 400);
    // Exact in both directions, unlike the check after random actions: here there are no marks
    // left over from earlier states.
    EXPECT_EQ(names(*store, QStringLiteral("SELECT hex(id) FROM clip_item WHERE usedOutOfOrder = 1")),
              outOfOrder);

    // The model: the newest items used that hold every term, at a few page sizes.
    for (const QString& search :
         {QStringLiteral("rare"), QStringLiteral("rare entry"), QStringLiteral("entry 1")}) {
        // There are 100 rare items, so even the largest page is cut short, and the order decides
        // what is on it.
        for (const qint64 limit : {1, 10, 30}) {
            QList<QUuid> expected;
            ClipStoreTesting::writer(*store).read([&](Connection& c) {
                c.forEachRow(QStringLiteral("SELECT id, previewText FROM clip_item WHERE deletedAt IS NULL "
                                            "ORDER BY lastUsedAt DESC, id"),
                             {}, [&](const Row& row) {
                                 const QStringList terms = search.split(u' ');
                                 // The model leaves out the application's name, as none of these
                                 // terms occurs in App.
                                 if (expected.size() < limit &&
                                     std::ranges::all_of(
                                         terms, [&](const QString& t) { return row.text(1).contains(t); }))
                                     expected.append(QUuid::fromRfc4122(row.blob(0)));
                             });
                return 0;
            });
            QList<QUuid> found;
            for (const ClipItem& item : store->items(ClipQuery(search, {}, limit)))
                found.append(item.id);
            EXPECT_EQ(found, expected) << search.toStdString() << " " << limit;
        }
    }
}

// A store of the thirteenth version indexed a text only up to a nul it held. Its items holding one, in a
// body, past a long text's preview, in a title or in a body of their own, are indexed again whole: the
// index agrees with its texts, and every part of them is found.
TEST(SchemaTest, AStoreOfTheThirteenthVersionFindsTheTextsPastANul)
{
    const QChar nul(0);
    // The filler takes 2800 characters, so both the nul and the words after it lie beyond a
    // preview of 2000.
    const QString longText = QStringLiteral("filler ").repeated(400) + nul + QStringLiteral("tailword zk");
    // `whole` is empty when the preview is the entire text. The id is made with the struct, so a
    // test can ask for an item by its place in the list.
    struct Old {
        QString preview;
        std::optional<QString> title;
        std::optional<QString> searchBody;
        QString whole;
        QUuid id = QUuid::createUuid();
    };
    // The nul stands in turn in the body, beyond the preview, in the title, and in a body of its
    // own; the last item has none and serves as a comparison.
    QList<Old> items{
        {QStringLiteral("olden-qx") + nul + QStringLiteral("ending here"), {}, {}, {}},
        {longText.left(2000), {}, {}, longText},
        {QStringLiteral("plain"), QStringLiteral("ti") + nul + QStringLiteral("tlemark"), {}, {}},
        {QStringLiteral("file list"), {}, QStringLiteral("paths") + nul + QStringLiteral("more zq"), {}},
        {QStringLiteral("ordinary words"), {}, {}, {}},
    };
    OlderFile file(QStringLiteral("v13-items-used-out-of-order"), [&](Connection& db) {
        qint64 row = 0;
        for (const Old& item : items) {
            ++row;
            insertItem(db, item.id, QStringLiteral("text"));
            const QString text = item.whole.isEmpty() ? item.preview : item.whole;
            insertPlainText(db, item.id, text.toUtf8());
            // title and searchBody are set only where the case needs them, so the upgrade has to
            // work out for itself which texts need a folded copy.
            db.execute(QStringLiteral("UPDATE clip_item SET title = ?, previewText = ?, searchBody = ?, "
                                      "textLength = ?, searchRowID = ?, lastUsedAt = ? WHERE id = ?"),
                       {item.title ? SqlValue(*item.title) : SqlValue(), item.preview,
                        item.searchBody ? SqlValue(*item.searchBody) : SqlValue(), qint64(text.size()), row,
                        at(100 + row), item.id});
            // As that version's index read them: its folding kept a nul.
            db.execute(QStringLiteral("INSERT INTO clip_fts (rowid, itemID, title, body, appName) VALUES "
                                      "(?, ?, ?, ?, 'App  ')"),
                       {row, item.id, item.title.value_or(QString()) + QStringLiteral("  "),
                        item.searchBody.value_or(text) + QStringLiteral("  ")});
        }
        // Whole in itself; against its texts it could only be checked with that version's folding.
        db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts) VALUES ('integrity-check')"));
    });

    auto store = ClipStore::open(file.data(), QStringLiteral("dev"));
    ASSERT_TRUE(store);
    // The upgrade has to leave the index in agreement with what the view now shows; rank 1 makes
    // FTS5 compare the two.
    EXPECT_NO_THROW(ClipStoreTesting::writer(*store).write([](Connection& db) {
        db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts, rank) VALUES ('integrity-check', 1)"));
    }));
    // Pairs a search with the place of the item it has to find. Words from both sides of a nul are
    // asked for: qx stands before it in item 0, and ending after it.
    const std::vector<std::pair<const char*, qsizetype>> searches{
        {"qx", 0},      {"ending", 0}, {"end", 0}, {"zk", 1},   {"tailword", 1},
        {"tlemark", 2}, {"ti", 2},     {"zq", 3},  {"more", 3}, {"ordinary", 4},
    };
    for (const auto& [search, index] : searches) {
        // Compares the whole result, so a search that also finds another item fails.
        EXPECT_EQ(ids(store->items(ClipQuery(QString::fromUtf8(search), {}, 50))),
                  QList<QUuid>{items[index].id})
            << search;
    }
    // The nul has become a space in the folded copy, so the part after it can be indexed.
    EXPECT_EQ(column(*store, QStringLiteral("searchTitle"), items[2].id),
              SqlValue(QStringLiteral("ti tlemark")));
    EXPECT_EQ(column(*store, QStringLiteral("searchBody"), items[3].id),
              SqlValue(QStringLiteral("paths more zq")));
}

// A store of the fourteenth version kept no signatures. Its items of kinds other than plain text get them
// from the texts they are indexed by (an application's name, a body of their own, the whole of a text
// longer than its preview), plain texts none, and a page of one kind finds what it found before.
TEST(SchemaTest, AStoreOfTheFourteenthVersionGivesItsItemsOfOtherKindsTheirSignatures)
{
    struct Old {
        const char* kind;
        QString text;
        std::optional<QString> searchBody;
        QString appName;
        QUuid id = QUuid::createUuid();
    };
    // 2522 characters, with zq at the very end, beyond the preview: a signature made from the
    // preview alone would not know these letters.
    const QString longLink =
        QStringLiteral("https://example.org/") + QStringLiteral("a").repeated(2500) + QStringLiteral("zq");
    // These four stay last in the list, and so are the last used, when the plain texts are put in
    // front of them.
    QList<Old> items{
        {"color", QStringLiteral("#A0FF3C"), {}, QStringLiteral("Firefox")},
        {"link", longLink, {}, QStringLiteral("Web")},
        {"file", QStringLiteral("report.pdf"), QStringLiteral("/home/u/report.pdf zq"),
         QStringLiteral("Files")},
        {"text", QStringLiteral("plain words zq"), {}, QStringLiteral("Editor")},
    };
    // Plain texts holding every letter searched for, older than the rest: more than the fewest candidates,
    // so that the pages of a kind are walked for.
    for (int i = 0; i < 2 * SearchRestriction::fewestCandidates; ++i)
        items.prepend({"text", QStringLiteral("zq x a0 g filler"), {}, QStringLiteral("Editor")});
    // The place of the colour item after the prepending; link, file and text follow at first + 1,
    // + 2 and + 3.
    const qsizetype first = items.size() - 4;
    OlderFile file(QStringLiteral("v14-search-texts-without-nul"), [&](Connection& db) {
        qint64 row = 0;
        for (const Old& item : items) {
            ++row;
            insertItem(db, item.id, QString::fromUtf8(item.kind));
            insertPlainText(db, item.id, item.text.toUtf8());
            // The preview holds at most 2000 characters while textLength has the full count, which
            // is how a text longer than its preview is known.
            db.execute(QStringLiteral("UPDATE clip_item SET title = NULL, previewText = ?, searchBody = ?, "
                                      "textLength = ?, sourceAppName = ?, searchRowID = ?, lastUsedAt = ? "
                                      "WHERE id = ?"),
                       {item.text.left(2000), item.searchBody ? SqlValue(*item.searchBody) : SqlValue(),
                        qint64(item.text.size()), item.appName, row, at(100 + row), item.id});
            db.execute(QStringLiteral("INSERT INTO clip_fts (rowid, itemID, title, body, appName) SELECT "
                                      "searchRowID, itemID, title, body, appName FROM clip_search WHERE "
                                      "searchRowID = ?"),
                       {row});
        }
    });

    auto store = ClipStore::open(file.data(), QStringLiteral("dev"));
    ASSERT_TRUE(store);
    for (const Old& item : items) {
        // Comparing as QByteArray compares the letters of the kind and not two pointers.
        EXPECT_EQ(column(*store, QStringLiteral("searchSignature"), item.id).isNull(),
                  QByteArray(item.kind) == "text")
            << item.kind;
    }
    const auto page = [&](const char* search, ClipKind kind) {
        return ids(store->items(ClipQuery(QString::fromUtf8(search), {kind}, 50)));
    };
    // The colour's text has no x; the letter comes from its application, Firefox.
    EXPECT_EQ(page("x", ClipKind::color), QList<QUuid>{items[first].id});
    EXPECT_EQ(page("a0", ClipKind::color), QList<QUuid>{items[first].id});
    // The older plain texts hold a g, but neither #A0FF3C nor Firefox does, so the page of colours
    // has to be empty.
    EXPECT_EQ(page("g", ClipKind::color), QList<QUuid>{});
    // Found at the far end of the link, beyond its preview.
    EXPECT_EQ(page("zq", ClipKind::link), QList<QUuid>{items[first + 1].id});
    // The file's name has no zq; it stands in the item's own search body.
    EXPECT_EQ(page("zq", ClipKind::file), QList<QUuid>{items[first + 2].id});
    // The older plain texts match too, so only the first result is compared. value(0) gives a null
    // id for an empty list, which fails the check instead of reading past the end.
    EXPECT_EQ(page("zq", ClipKind::text).value(0), items[first + 3].id);
    // With no text to search for, the kind alone decides.
    EXPECT_EQ(page("", ClipKind::file), QList<QUuid>{items[first + 2].id});
    EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("PRAGMA integrity_check")).storage()),
              QStringLiteral("ok"));
}

TEST(SchemaTest, AFailingMigrationRollsBackAloneAndKeepsTheOnesBefore)
{
    auto db = Database::openInMemory(ClipStoreTesting::configuration());
    Migrator migrator;
    migrator.registerMigration(QStringLiteral("one"),
                               [](Connection& c) { c.execute(QStringLiteral("CREATE TABLE one (x)")); });
    // Creates its table and then fails on the second statement, because one exists since the
    // migration before. The finished half has to be undone with it.
    migrator.registerMigration(QStringLiteral("two"), [](Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE two (x)"));
        c.execute(QStringLiteral("CREATE TABLE one (x)"));
    });
    EXPECT_THROW(migrator.migrate(*db), DatabaseError);
    db->read([](Connection& c) {
        // The first migration was committed by itself, so the failure of the second leaves it
        // recorded.
        EXPECT_EQ(Migrator::appliedIdentifiers(c), QStringList{QStringLiteral("one")});
        EXPECT_FALSE(c.fetchValue(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'two'")));
        // Enforcement of references has to be on after a failed run too, or later writes would go
        // unchecked.
        EXPECT_EQ(c.fetchValue(QStringLiteral("PRAGMA foreign_keys")), SqlValue(qint64(1)));
    });

    // The database has one on record already, and migrations are known by their identifier, so an
    // empty step under that name is enough.
    Migrator violating;
    violating.registerMigration(QStringLiteral("one"), [](Connection&) {});
    violating.registerMigration(QStringLiteral("orphan"), [](Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE p (id INTEGER PRIMARY KEY)"));
        c.execute(QStringLiteral("CREATE TABLE c (pid INTEGER REFERENCES p(id))"));
        // There is no row 5 in p. The statements themselves are valid; it is the broken reference
        // they leave that has to make the migration fail.
        c.execute(QStringLiteral("INSERT INTO c (pid) VALUES (5)"));
    });
    EXPECT_THROW(violating.migrate(*db), DatabaseError);
    db->read([](Connection& c) {
        EXPECT_EQ(Migrator::appliedIdentifiers(c), QStringList{QStringLiteral("one")});
    });
}

TEST(SchemaTest, AStepThatOnlyBuildsIndexesSkipsTheReferenceCheckAndOneThatWritesRowsIsStillRefused)
{
    auto db = Database::openInMemory(ClipStoreTesting::configuration());
    // Used by both migrators, so that the second starts with the same first step the database has
    // on record.
    const auto tables = [](Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE p (id INTEGER PRIMARY KEY)"));
        c.execute(QStringLiteral("CREATE TABLE c (pid INTEGER REFERENCES p(id))"));
    };
    Migrator first;
    first.registerMigration(QStringLiteral("tables"), tables);
    first.migrate(*db);
    // A broken reference the file already holds, as an older program or a damaged file may have left it:
    // any check of the whole database finds it.
    db->writeWithoutTransaction([](Connection& c) {
        c.executeScript(QStringLiteral("PRAGMA foreign_keys = OFF"));
        c.execute(QStringLiteral("INSERT INTO c (pid) VALUES (5)"));
        c.executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
    });

    Migrator later;
    later.registerMigration(QStringLiteral("tables"), tables);
    // indexesOnly lets this step go without the check of references, so it has to succeed beside
    // the broken row.
    later.registerMigration(
        QStringLiteral("index"),
        [](Connection& c) { c.execute(QStringLiteral("CREATE INDEX c_on_pid ON c(pid)")); },
        Migrator::Changes::indexesOnly);
    // Registered without a kind of change, so it is checked. Its own row is sound; the broken one
    // already in c makes the check fail.
    later.registerMigration(QStringLiteral("rows"), [](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO p (id) VALUES (1)"));
    });
    // A try block instead of EXPECT_THROW, because the result code has to be looked at: another
    // error would not prove that the reference check refused the step.
    try {
        later.migrate(*db);
        ADD_FAILURE() << "a step that writes rows was applied beside a broken reference";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    // The index step stays on record with its index, while the row inserted into p is rolled back.
    db->read([](Connection& c) {
        EXPECT_EQ(Migrator::appliedIdentifiers(c),
                  (QStringList{QStringLiteral("tables"), QStringLiteral("index")}));
        EXPECT_TRUE(c.fetchValue(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'c_on_pid'")));
        EXPECT_EQ(c.fetchValue(QStringLiteral("SELECT COUNT(*) FROM p")), SqlValue(qint64(0)));
    });
}

// A step marked as building only indexes is not checked for broken references: it must write no row.
TEST(SchemaTest, EveryStepMarkedAsBuildingOnlyIndexesWritesNoRow)
{
    const QList<Migrator::Migration>& steps = Schema::migrator().migrations();
    int marked = 0;
    // Starts at 1, because a file is built with the migration before the one looked at.
    for (qsizetype i = 1; i < steps.size(); ++i) {
        if (steps[i].changes != Migrator::Changes::indexesOnly)
            continue;
        ++marked;
        SCOPED_TRACE(steps[i].identifier.toStdString());
        // Stops just before the marked step and holds a live item with a text and a deleted one,
        // so that a step that changes such rows has some to change.
        OlderFile file(steps[i - 1].identifier, [](Connection& db) {
            const QUuid id = QUuid::createUuid();
            insertItem(db, id, QStringLiteral("text"));
            insertPlainText(db, id, "text");
            insertItem(db, QUuid::createUuid(), QStringLiteral("text"), true);
        });
        auto db = Database::openPool(file.data() + QStringLiteral("/Pellorin.sqlite"),
                                     ClipStoreTesting::configuration());
        db->write([&](Connection& c) {
            // Counts the rows inserted, updated and deleted on this connection since it was
            // opened; building an index does not add to it.
            const sqlite3_int64 before = sqlite3_total_changes64(c.handle());
            // Called directly and not through migrate, which would record the step in a table and
            // so change a row itself.
            steps[i].step(c);
            EXPECT_EQ(sqlite3_total_changes64(c.handle()), before);
        });
    }
    // Shows that the loop did test something. Marking another migration has to raise this number.
    EXPECT_EQ(marked, 4);
}
