#include "PellorinStorage/Chunked.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/SearchFolding.h"
#include "PellorinStorage/SearchQuery.h"
#include "PellorinStorage/SearchRestriction.h"
#include "PellorinCore/ClipClassifier.h"
#include "PellorinCore/ClipQuery.h"
#include "PellorinCore/ContentHasher.h"
#include "PellorinCore/PasteboardTypes.h"

#include "StoreTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace Pellorin;
using namespace PellorinStorageTest;

namespace {

QList<QUuid> ids(const QList<ClipItem>& items)
{
    QList<QUuid> result;
    for (const ClipItem& item : items)
        result.append(item.id);
    return result;
}

ClipQuery all(qint64 limit = 100)
{
    return ClipQuery(QString(), {}, limit);
}

QUuid pinboardWith(ClipStore& store, const QList<QPair<QUuid, QString>>& entries)
{
    const QUuid board = QUuid::createUuid();
    ClipStoreTesting::writer(store).write([&](Connection& db) {
        db.execute(QStringLiteral("INSERT INTO pinboard (id, name, colorHex, sortKey, zoneName, createdAt, "
                                  "modifiedAt, deviceID) "
                                  "VALUES (?, 'b', '#fff', 'a0', 'z', ?, ?, 'dev')"),
                   {board, at(1), at(1)});
        for (const auto& [item, key] : entries)
            db.execute(QStringLiteral("INSERT INTO pinboard_entry (id, pinboardID, itemID, sortKey, addedAt, "
                                      "modifiedAt) VALUES (?,?,?,?,?,?)"),
                       {QUuid::createUuid(), board, item, key, at(1), at(1)});
    });
    return board;
}

void tombstone(ClipStore& store, const QUuid& id, const QDateTime& when)
{
    ClipStoreTesting::writer(store).write([&](Connection& db) {
        db.execute(QStringLiteral("UPDATE clip_item SET deletedAt = ?, contentHash = '' WHERE id = ?"),
                   {when, id});
        db.execute(QStringLiteral("DELETE FROM clip_representation WHERE itemID = ?"), {id});
    });
}

} // namespace

TEST(ReadingTest, HistoryIsMostRecentlyUsedFirstFilteredByKindAppAndLimit)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QUuid text = store
                           ->ingest(textClip(QStringLiteral("plain words"), at(10), QStringLiteral("org.a"),
                                             QStringLiteral("A")),
                                    false)
                           ->itemID();
    const QUuid link =
        store
            ->ingest(textClip(QStringLiteral("https://example.org/x"), at(20), QStringLiteral("org.b")),
                     false)
            ->itemID();
    const QUuid color =
        store->ingest(textClip(QStringLiteral("#ffcc00"), at(30), QStringLiteral("org.a")), false)->itemID();
    const QUuid gone = store->ingest(textClip(QStringLiteral("deleted words"), at(40)), false)->itemID();
    tombstone(*store, gone, at(41));

    EXPECT_EQ(ids(store->items(all())), (QList<QUuid>{color, link, text}));
    EXPECT_EQ(ids(store->items(all(2))), (QList<QUuid>{color, link}));
    EXPECT_TRUE(store->items(all(0)).isEmpty());
    EXPECT_EQ(store->items(all(-1)).size(), 3);
    EXPECT_EQ(ids(store->items(ClipQuery(QString(), {ClipKind::text, ClipKind::color}, 10))),
              (QList<QUuid>{color, text}));
    EXPECT_EQ(ids(store->items(ClipQuery(QString(), std::nullopt, {}, QStringLiteral("org.a"), 10))),
              (QList<QUuid>{color, text}));
    EXPECT_EQ(ids(store->items(ClipQuery(QStringLiteral(" \n "), std::nullopt, {ClipKind::link},
                                         QStringLiteral("org.b"), 10))),
              QList<QUuid>{link});

    // Equal last-use times: the smaller identifier first.
    ClipStoreTesting::writer(*store).write(
        [](Connection& db) { db.execute(QStringLiteral("UPDATE clip_item SET lastUsedAt = ?"), {at(99)}); });
    QList<QUuid> sorted{text, link, color};
    std::sort(sorted.begin(), sorted.end(),
              [](const QUuid& a, const QUuid& b) { return a.toRfc4122() < b.toRfc4122(); });
    EXPECT_EQ(ids(store->items(all())), sorted);
}

TEST(ReadingTest, SearchFindsLongAndShortTermsAndTakesAnyTextLiterally)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QUuid fox = insertText(*store, QStringLiteral("The quick brown fox"), at(1));
    const QUuid tree = insertText(*store, QStringLiteral("ёлка в лесу"), at(2));
    const QUuid code = insertText(*store, QStringLiteral("SELECT * FROM t WHERE a = \"x\" -- 100%"), at(3));
    const QUuid app = store
                          ->ingest(textClip(QStringLiteral("nothing here"), at(4), QStringLiteral("org.t"),
                                            QStringLiteral("Terminal")),
                                   false)
                          ->itemID();
    const auto search = [&](const char* text) {
        return ids(store->items(ClipQuery(QString::fromUtf8(text), {}, 10)));
    };
    EXPECT_EQ(search("QUICK fox"), QList<QUuid>{fox});
    EXPECT_EQ(search("  brown  "), QList<QUuid>{fox});
    EXPECT_EQ(search("ЕЛКА"), QList<QUuid>{tree});
    EXPECT_EQ(search("в"), QList<QUuid>{tree});
    EXPECT_EQ(search("termin"), QList<QUuid>{app});
    EXPECT_EQ(search("te"), QList<QUuid>{app});
    EXPECT_EQ(search("fr"), QList<QUuid>{code});
    EXPECT_EQ(search("%"), QList<QUuid>{code});
    EXPECT_EQ(search("\"x\""), QList<QUuid>{code});
    EXPECT_EQ(search("* FROM"), QList<QUuid>{code});
    EXPECT_EQ(search("fox zebra"), QList<QUuid>{});
    for (const char* syntax : {"\"", "NEAR(fox", "fox*", "-fox", "(((", ")", "fox OR", "\\",
                               "'; DROP TABLE clip_item; --", "^fox", "a:b"})
        EXPECT_NO_THROW(search(syntax)) << syntax;
    EXPECT_EQ(store->items(all()).size(), 4);
}

// The index keeps which rows hold a trigram, not where: a long term must still match only where its
// characters follow one another in one text, exactly as a phrase of an index that keeps places (built
// here beside the store, in the connection's temporary schema) matches it, whatever the letters.
TEST(ReadingTest, ALongTermMatchesOnlyWhereItsCharactersFollowEachOtherInOneText)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QStringList bodies{
        QStringLiteral("abcxbcd"),       // both trigrams of "abcd", apart
        QStringLiteral("abc bcd"),       // apart across a space
        QStringLiteral("xyz abcd"),      // the term itself
        QStringLiteral("ABCD upper"),    // in another case
        QStringLiteral("dcba reversed"), //
        QStringLiteral("İstanbul \u212Aelvin ÅNGSTRÖM straße"),
        QStringLiteral("ΣΟΦΙΑ σοφία ς"),
        QStringLiteral("emoji 👨‍👩‍👧 and 😀😀😀"),
        QStringLiteral("e\u0301te\u0301 decomposed"),
        QStringLiteral("aaaa aaaaaa"),
        QStringLiteral("\"quoted\" \"\"\"\""),
    };
    QList<QUuid> items;
    for (int i = 0; i < bodies.size(); ++i)
        items.append(store
                         ->ingest(textClip(bodies[i], at(i + 1), QStringLiteral("org.t"),
                                           i == 0 ? QStringLiteral("defg") : QStringLiteral("Editor")),
                                  false)
                         ->itemID());
    // The index that keeps places, holding what the store's index holds, row for row.
    ClipStoreTesting::writer(*store).write([](Connection& db) {
        db.execute(
            QStringLiteral("CREATE VIRTUAL TABLE temp.placed USING fts5(itemID UNINDEXED, title, body, "
                           "appName, tokenize = 'trigram')"));
        db.execute(
            QStringLiteral("INSERT INTO placed (rowid, itemID, title, body, appName) SELECT searchRowID, "
                           "itemID, title, body, appName FROM clip_search"));
    });
    for (const char* text : {"abcd",   "bcd",         "abc bcd",    "xbcd",
                             "cdefg",  "dcb",         "istanbul",   "i̇stanbul",
                             "kelvin", "\u212Aelvin", "ångström",   "strasse",
                             "straße", "σοφια",       "ΣΟΦΊΑ",      "👨‍👩‍👧",
                             "😀😀😀",    "😀😀😀😀",        "étÉ",        "e\u0301te",
                             "aaaaa",  "aaaaaaa",     "\"quoted\"", "\"\"\"",
                             "edi",    "zzzz"}) {
        const QString search = QString::fromUtf8(text);
        const auto condition = SearchQuery::build(SearchFolding::normalize(search));
        ASSERT_TRUE(condition && condition->shortTerms.isEmpty()) << text;
        QStringList phrases;
        for (const QString& term : condition->longTerms)
            phrases.append(u'"' + QString(term).replace(u'"', QStringLiteral("\"\"")) + u'"');
        QList<QUuid> expected;
        ClipStoreTesting::writer(*store).read([&](Connection& db) {
            db.forEachRow(QStringLiteral("SELECT itemID FROM placed WHERE placed MATCH ?"),
                          {phrases.join(QStringLiteral(" AND "))},
                          [&](const Row& row) { expected.append(*SqlValue::decodeUuid(row.blob(0))); });
        });
        std::sort(expected.begin(), expected.end(),
                  [&](const QUuid& a, const QUuid& b) { return items.indexOf(a) > items.indexOf(b); });
        EXPECT_EQ(ids(store->items(ClipQuery(search, {}, 100))), expected) << text;
    }
    const auto search = [&](const char* text) {
        return ids(store->items(ClipQuery(QString::fromUtf8(text), {}, 100)));
    };
    EXPECT_EQ(search("abcd"), (QList<QUuid>{items[3], items[2]}));
    EXPECT_EQ(search("cdefg"), QList<QUuid>{});
    EXPECT_EQ(search("aaaaaaa"), QList<QUuid>{});
    EXPECT_EQ(search("abcd xy"), QList<QUuid>{items[2]});
}

TEST(ReadingTest, APinboardListsItsLiveEntriesInItsOwnOrder)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QUuid a = insertText(*store, QStringLiteral("aaa"), at(1));
    const QUuid b = insertText(*store, QStringLiteral("bbb"), at(2));
    const QUuid c = insertText(*store, QStringLiteral("ccc"), at(3));
    const QUuid d = insertText(*store, QStringLiteral("ddd"), at(4));
    const QUuid board = pinboardWith(*store, {{a, QStringLiteral("a2")},
                                              {b, QStringLiteral("a1")},
                                              {c, QStringLiteral("a3")},
                                              {d, QStringLiteral("a0")}});
    ClipStoreTesting::writer(*store).write([&](Connection& db) {
        db.execute(QStringLiteral("UPDATE pinboard_entry SET deletedAt = ? WHERE itemID = ?"), {at(5), c});
    });
    tombstone(*store, d, at(6));
    EXPECT_EQ(ids(store->items(ClipQuery(QString(), board, {}, std::nullopt, 10))), (QList<QUuid>{b, a}));
    EXPECT_EQ(ids(store->items(ClipQuery(QStringLiteral("aa"), board, {}, std::nullopt, 10))),
              QList<QUuid>{a});
    EXPECT_TRUE(store->items(ClipQuery(QString(), QUuid::createUuid(), {}, std::nullopt, 10)).isEmpty());
}

TEST(ReadingTest, SingleItemsTombstonesAndRecentlyDeleted)
{
    CapturedLog log;
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QUuid a = insertText(*store, QStringLiteral("first"), at(1));
    const QUuid b = insertText(*store, QStringLiteral("second"), at(2));
    const QUuid c = insertText(*store, QStringLiteral("third"), at(3));
    tombstone(*store, c, at(20));
    tombstone(*store, a, at(10));
    tombstone(*store, b, at(5));
    EXPECT_EQ(store->item(a)->deletedAt, at(10));
    EXPECT_FALSE(store->item(QUuid::createUuid()));
    EXPECT_EQ(ids(store->recentlyDeleted(at(5))), (QList<QUuid>{a, c}));

    ClipStoreTesting::writer(*store).write([&](Connection& db) {
        db.execute(QStringLiteral("UPDATE clip_item SET kind = 'snippet' WHERE id = ?"), {a});
    });
    EXPECT_FALSE(store->item(a));
    EXPECT_EQ(ids(store->recentlyDeleted(at(0))), (QList<QUuid>{b, c}));
    EXPECT_EQ(log.messages().count(QStringLiteral("Skipping item of unknown kind snippet")), 2);
}

TEST(ReadingTest, RepresentationsAndPlainTextsResolvePayloads)
{
    CapturedLog log;
    DiskStore disk;
    ClipStore& store = *disk.store;
    const QByteArray large(ClipStoreTesting::inlineLimit + 100, 'L');
    const QUuid item = store
                           .ingest(clip({{PasteboardTypes::plainText, "small"},
                                         {PasteboardTypes::html, large},
                                         {PasteboardTypes::rtf, "{\\rtf1}"}},
                                        at(1)),
                                   false)
                           ->itemID();
    EXPECT_EQ(store.representation(item, {PasteboardTypes::png, PasteboardTypes::html})->data, large);
    EXPECT_EQ(store.representation(item, {PasteboardTypes::rtf, PasteboardTypes::html})->type,
              PasteboardTypes::rtf);
    EXPECT_FALSE(store.representation(item, {}));
    EXPECT_FALSE(store.representation(item, {PasteboardTypes::png}));

    // A truncated payload file and a missing one: left out, each read logged, the rest served.
    const QString path = *ClipStoreTesting::blobs(store).path(ContentHasher::hash(large));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.resize(100);
    file.close();
    EXPECT_EQ(store.representationTypes(item),
              (QStringList{PasteboardTypes::plainText, PasteboardTypes::html, PasteboardTypes::rtf}));
    EXPECT_EQ(store.representations(item).size(), 2);
    EXPECT_EQ(store.representation(item, {PasteboardTypes::html, PasteboardTypes::rtf})->type,
              PasteboardTypes::rtf);
    QFile::remove(path);
    EXPECT_EQ(store.representations(item).size(), 2);
    const QStringList lines = log.messages();
    EXPECT_EQ(lines.count(QStringLiteral("Blob file of a public.html flavor has 100 of 65636 bytes")), 2);
    EXPECT_EQ(lines.count(QStringLiteral("Blob file missing for a public.html flavor")), 1);

    // A flavor with inline bytes answers them even when it also names a (missing) file.
    ClipStoreTesting::writer(store).write([&](Connection& db) {
        db.execute(QStringLiteral(
            "UPDATE clip_representation SET inlineData = 'inline' WHERE blobHash IS NOT NULL"));
    });
    EXPECT_EQ(store.representation(item, {PasteboardTypes::html})->data, QByteArray("inline"));
    EXPECT_EQ(store.plainText(item), QStringLiteral("small"));
    EXPECT_FALSE(store.blobData(ContentHasher::hash(large)));
    EXPECT_FALSE(store.blobData(QStringLiteral("../Pellorin.sqlite")));
}

TEST(ReadingTest, JoinedPlainTextFallsBackToPreviewsInListOrder)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QUuid a = insertText(*store, QStringLiteral("alpha"), at(1));
    const QUuid b =
        store->ingest(clip({{PasteboardTypes::png, imageBytes(2, 2, "PNG")}}, at(2)), false)->itemID();
    const QUuid broken =
        store->ingest(clip({{PasteboardTypes::plainText, QByteArray("x\xffy", 3)}}, at(3)), false)->itemID();
    EXPECT_EQ(store->joinedPlainText({a, b, a}), QStringLiteral("alpha\nalpha")); // b has an empty preview
    ClipStoreTesting::writer(*store).write([&](Connection& db) {
        db.execute(QStringLiteral("UPDATE clip_item SET previewText = 'picture' WHERE id = ?"), {b});
    });
    EXPECT_EQ(store->joinedPlainText({a, b, a}), QStringLiteral("alpha\npicture\nalpha"));
    EXPECT_EQ(store->joinedPlainText({}), QString());
    EXPECT_EQ(store->joinedPlainText({QUuid::createUuid()}), QString());
    EXPECT_EQ(store->plainText(broken), QStringLiteral("x\uFFFDy"));
    EXPECT_FALSE(store->plainText(b));

    QList<QUuid> many;
    for (int i = 0; i < 1001; ++i)
        many.append(a);
    EXPECT_EQ(store->joinedPlainText(many).count(u'\n'), 1000);
}

TEST(ReadingTest, FileURLsKeepOrderAndSkipTextsThatAreNoFileURL)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    QList<CapturedClip::Flavor> flavors{{PasteboardTypes::fileURL, "file:///tmp/one.txt", 0},
                                        {PasteboardTypes::fileURL, "file:///tmp/two%20words.txt", 1}};
    const QUuid item = store->ingest(CapturedClip(flavors, at(1)), false)->itemID();
    ClipStoreTesting::writer(*store).write([&](Connection& db) {
        db.execute(QStringLiteral("INSERT INTO clip_representation (id, itemID, type, inlineData, byteSize, "
                                  "entryIndex, sortIndex) "
                                  "VALUES (?, ?, 'public.file-url', 'not a url at all', 16, 2, 5), "
                                  "(?, ?, 'public.file-url', 'https://example.org/etc/hosts', 29, 4, 6), "
                                  "(?, ?, 'public.file-url', 'file:///tmp/three', 17, 3, 7)"),
                   {QUuid::createUuid(), item, QUuid::createUuid(), item, QUuid::createUuid(), item});
    });
    // A URL of another scheme is no file, whatever flavor it came in: the classifier would not have
    // taken it for one, and its path is no path on this machine.
    EXPECT_EQ(store->fileURLs(item), (QList<QUrl>{QUrl(QStringLiteral("file:///tmp/one.txt")),
                                                  QUrl(QStringLiteral("file:///tmp/two%20words.txt")),
                                                  QUrl(QStringLiteral("file:///tmp/three"))}));
}

// What the classifier took for a file comes back as one, and text comes back exactly as the rest of the
// program decodes bytes: a leading byte order mark kept, one U+FFFD per invalid sequence.
TEST(ReadingTest, StoredTextAndFileURLsReadBackAsTheyWereTaken)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const auto file =
        store->ingest(clip({{PasteboardTypes::fileURL, "file:///tmp/raw name.txt"}}, at(1)), false);
    ASSERT_TRUE(file);
    EXPECT_EQ(store->item(file->itemID())->kind, ClipKind::file);
    ASSERT_EQ(store->fileURLs(file->itemID()).size(), 1);
    EXPECT_EQ(store->fileURLs(file->itemID()).first().toLocalFile(), QStringLiteral("/tmp/raw name.txt"));

    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    const QList<Case> cases{
        {"leading byte order mark", "\xEF\xBB\xBFhello", QStringLiteral("\uFEFFhello")},
        {"a truncated sequence is one replacement",
         "a\xE2\x82"
         "b",
         QStringLiteral("a\uFFFDb")},
        {"each stray byte is one", "\xFF\xFEz", QStringLiteral("\uFFFD\uFFFDz")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid item = insertText(*store, QStringLiteral("placeholder %1").arg(c.name), at(2));
        ClipStoreTesting::writer(*store).write([&](Connection& db) {
            db.execute(QStringLiteral(
                           "UPDATE clip_representation SET inlineData = ?, byteSize = ? WHERE itemID = ?"),
                       {c.bytes, qint64(c.bytes.size()), item});
            db.execute(QStringLiteral("UPDATE clip_item SET title = CAST(? AS TEXT) WHERE id = ?"),
                       {c.bytes, item});
        });
        EXPECT_EQ(store->plainText(item), c.text);
        EXPECT_EQ(store->item(item)->title, c.text);
    }
}

TEST(ReadingTest, ChunkedCutsListsForInConditions)
{
    QList<int> list(1001);
    const auto chunks = chunked(list, 500);
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[0].size(), 500);
    EXPECT_EQ(chunks[2].size(), 1);
    EXPECT_TRUE(chunked(QList<int>{}, 500).isEmpty());
    EXPECT_EQ(placeholders(3), QStringLiteral("?,?,?"));
}

// A search whose terms match a few rows starts from them; one whose terms match many walks the
// history in order. Both must answer exactly what filtering and sorting every item would, on both
// sides of the switch, for long and short terms, with kinds, ties, tombstones and limits.
TEST(ReadingTest, SearchesMatchingFewOrManyItemsAnswerAsAFullFilterWould)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const int threshold = SearchRestriction::fewMatches;
    const int total = threshold + 300;
    struct Stored {
        QUuid id;
        QString text;
        ClipKind kind;
        QDateTime lastUsed;
        bool live = true;
    };
    QList<Stored> stored;
    for (int i = 0; i < total; ++i) {
        QStringList words{QStringLiteral("item%1").arg(i), QStringLiteral("Common"), QStringLiteral("qz")};
        if (i < threshold)
            words.append(QStringLiteral("edgeA"));
        if (i < threshold + 1)
            words.append(QStringLiteral("edgeB"));
        if (i % 50 == 0)
            words.append({QStringLiteral("rareword"), QStringLiteral("jx")});
        if (i % 10 != 3)
            words.append(QStringLiteral("vw"));
        const bool link = i % 3 == 0;
        const QString text =
            link ? QStringLiteral("https://example.org/") + words.join(u'-') : words.join(u' ');
        // A permutation of the insertion order, with pairs of equal times.
        const QDateTime when = at(1000 + (i * 7919 % total) / 2);
        const auto result = store->ingest(textClip(text, when), false);
        ASSERT_TRUE(result && result->kind == ClipStore::IngestResult::Kind::inserted) << i;
        stored.append({result->itemID(), text, link ? ClipKind::link : ClipKind::text, when});
    }
    for (int i = 0; i < total; i += 97) {
        tombstone(*store, stored[i].id, at(5000));
        stored[i].live = false;
    }
    ClipStoreTesting::writer(*store).write([](Connection& db) {
        db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts) VALUES ('integrity-check')"));
    });

    const auto expected = [&](const QStringList& terms, const QSet<ClipKind>& kinds, qint64 limit) {
        QList<Stored> matches;
        for (const Stored& s : stored) {
            const bool all = std::all_of(terms.cbegin(), terms.cend(), [&](const QString& t) {
                return s.text.contains(t, Qt::CaseInsensitive);
            });
            if (s.live && all && (kinds.isEmpty() || kinds.contains(s.kind)))
                matches.append(s);
        }
        std::sort(matches.begin(), matches.end(), [](const Stored& a, const Stored& b) {
            return a.lastUsed != b.lastUsed ? a.lastUsed > b.lastUsed : a.id.toRfc4122() < b.id.toRfc4122();
        });
        QList<QUuid> result;
        for (const Stored& s : matches.first(std::min<qsizetype>(limit, matches.size())))
            result.append(s.id);
        return result;
    };
    struct Case {
        const char* search;
        QSet<ClipKind> kinds;
        qint64 limit;
    };
    const std::vector<Case> cases{
        {"common", {}, 50},
        {"COMMON", {ClipKind::link}, 50},
        {"edgea", {}, 50},
        {"edgeb", {}, 50},
        {"edgeb", {ClipKind::text}, 5000},
        {"edgea", {}, 5000},
        {"rareword", {}, 50},
        {"rareword", {ClipKind::link}, 3},
        {"qz", {}, 50},
        {"qz", {ClipKind::link}, 5000},
        {"jx", {}, 50},
        // Pages small enough to be filled from the newest of a short term's candidates, one where the
        // kind refuses most of them.
        {"jx", {}, 3},
        {"jx", {ClipKind::link}, 7},
        {"jx rareword", {}, 50},
        {"qz common", {}, 7},
        {"item12", {}, 50},
        {"nothing-like-it", {}, 50},
        {"xq", {}, 50},
        {"vw", {}, 50},
        {"vw", {ClipKind::text}, 5000},
        {"vw edgeb", {}, 5000},
        // Pages too long for the walk to test the texts of every row it meets.
        {"common", {}, 100000},
        {"vw", {ClipKind::link}, 100000},
        {"edgeb common", {}, 100000},
    };
    for (const Case& c : cases) {
        const QString search = QString::fromUtf8(c.search);
        const QStringList terms = search.split(u' ');
        EXPECT_EQ(ids(store->items(ClipQuery(search, c.kinds, c.limit))), expected(terms, c.kinds, c.limit))
            << c.search << " limit " << c.limit;
    }
}

// A big history allows a short term many candidates, and reads them only where the newest texts say the
// walk would not fill the page soon: terms held by most texts, by one in ten, one in a hundred and one in
// a thousand (some only among the oldest, some only among the newest), alone and together, and none,
// each answer exactly what a test of every item gives.
TEST(ReadingTest, ShortTermsOfABigHistoryAnswerAsAFullFilterWould)
{
    const qint64 total = SearchRestriction::fewestCandidates * SearchRestriction::candidateShare * 5 / 4;
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    QStringList texts;
    QList<QUuid> stored;
    QList<ClipStore::QueuedClip> burst;
    const auto flush = [&] {
        for (const ClipStore::QueuedResult& queued : store->ingest(burst)) {
            ASSERT_TRUE(queued.result);
            stored.append(queued.result->itemID());
        }
        burst.clear();
    };
    for (qint64 i = 0; i < total; ++i) {
        QStringList words{QStringLiteral("n%1").arg(i)};
        if (i % 5 != 0)
            words.append(QStringLiteral("mostly"));
        if (i % 10 == 3)
            words.append(QStringLiteral("Tenth"));
        if (i % 100 == 7)
            words.append(QStringLiteral("hundredth-ZQ"));
        if (i % 1000 == 11)
            words.append(QStringLiteral("jx"));
        if (i < total / 3 && i % 10 == 1)
            words.append(QStringLiteral("olden-vk"));
        if (i > total - 400 && i % 3 == 0)
            words.append(QStringLiteral("fresh-wq"));
        // Outside bytes: a nul, where the index's tokenizer would stop reading.
        if (i < total / 3 && i % 10 == 2)
            words.append(QStringLiteral("olden-qx") + QChar(0) + QStringLiteral("end"));
        // The index's query language quotes with these.
        if (i < total / 3 && i % 10 == 4)
            words.append(QStringLiteral("olden-\"q\""));
        // A letter that begins more trigrams than a term the newest texts hold now and then may be read by.
        if (i < total / 3 && i % 10 == 6) {
            words.append(QStringLiteral("olden-ψ") + QChar(char16_t(0x100 + i / 10 % 97)) +
                         QChar(char16_t(0x100 + i / 970 % 3)));
        }
        // Held by eight of the newest texts and by many old ones, each followed by one of some hundred
        // letters.
        if ((i < total / 3 && i % 10 == 8) || (i >= total - 200 && i % 25 == 0)) {
            words.append(QStringLiteral("olden-ω") + QChar(char16_t(0x100 + i / 10 % 97)) +
                         QChar(char16_t(0x100 + i / 970 % 3)));
        }
        // Common among the newest, rare further back, and a few more than the fewest candidates.
        if ((i >= total - 200 && i % 16 == 0) || (i < total - 200 && i % 330 == 5))
            words.append(QStringLiteral("kv"));
        // A link now and then, a kind few items have; it holds a common term.
        if (i % 150 == 9 && i < total - 400)
            words = QStringList{QStringLiteral("https://example.org/mo-%1").arg(i)};
        texts.append(words.join(u' '));
        burst.append({textClip(texts.last(), at(1000 + i)), false});
        if (burst.size() == 2000)
            flush();
    }
    flush();
    ASSERT_EQ(stored.size(), total);

    const auto expected = [&](const QStringList& terms, qint64 limit) {
        QList<QUuid> found;
        for (qint64 i = total - 1; i >= 0 && found.size() < limit; --i) {
            if (std::all_of(terms.cbegin(), terms.cend(),
                            [&](const QString& t) { return texts[i].contains(t, Qt::CaseInsensitive); }))
                found.append(stored[i]);
        }
        return found;
    };
    for (const char* search : {"y", "mo", "te", "zq", "jx", "vk", "wq", "kv", "qx", "q\"", "\"q", "ψ", "ω",
                               "mo te", "te zq", "vk y", "qj"}) {
        for (const qint64 limit : {50, 300}) {
            const QStringList terms = QString::fromUtf8(search).split(u' ');
            EXPECT_EQ(ids(store->items(ClipQuery(QString::fromUtf8(search), {}, limit))),
                      expected(terms, limit))
                << search << " limit " << limit;
        }
    }
    // The newest texts hold "kv" often enough to send the page to the walk, the older ones seldom: the walk
    // must not go on through the whole history for the rest of the page, which its candidates give. "vk"
    // has more candidates than the history allows, all of them old: the page must not be walked for
    // through the history down to them either, but found among its newest candidates; so too for the
    // quote of the index's query language, for the letters before a nul, and for a letter that begins
    // more trigrams than a term read so is allowed where the newest texts hold it now and then.
    for (const char* search : {"kv", "vk", "q\"", "qx", "ψ", "ω"}) {
        const auto condition = SearchQuery::build(QString::fromUtf8(search));
        ASSERT_TRUE(condition);
        const SearchRestriction restriction = ClipStoreTesting::writer(*store).read([&](Connection& db) {
            return SearchRestriction::choose(db, *condition, 50, SearchRestriction::Order::byUse);
        });
        EXPECT_TRUE(!restriction.indexHint.isEmpty() || !restriction.walkedTo.isEmpty())
            << search << ": " << restriction.sql.toStdString();
    }
    // Links holding a common term lie a few in each stretch the walk goes through for the term: a page of
    // them goes on round after round, each walking no further than the first, down to the oldest; not from
    // the term's candidates, whose trigrams (hundreds, for a common letter) would be looked up every round.
    for (const qint64 limit : {50, 300}) {
        QList<QUuid> links;
        for (qint64 i = total - 1; i >= 0 && links.size() < limit; --i) {
            if (texts[i].startsWith(QStringLiteral("https://")))
                links.append(stored[i]);
        }
        EXPECT_EQ(ids(store->items(ClipQuery(QStringLiteral("mo"), {ClipKind::link}, limit))), links)
            << limit;
    }
    const auto mo = SearchQuery::build(QStringLiteral("mo"));
    ASSERT_TRUE(mo);
    ClipStoreTesting::writer(*store).read([&](Connection& db) {
        const auto first = SearchRestriction::choose(db, *mo, 50, SearchRestriction::Order::byUse);
        ASSERT_FALSE(first.walkedTo.isEmpty()) << first.sql.toStdString();
        const auto rest =
            SearchRestriction::choose(db, *mo, 40, SearchRestriction::Order::byUse, 0, first.walkedTo);
        EXPECT_TRUE(rest.indexHint.isEmpty()) << rest.sql.toStdString();
        EXPECT_FALSE(rest.walkedTo.isEmpty()) << rest.sql.toStdString();
        EXPECT_LT(rest.walkedTo, first.walkedTo);
    });
    // Old items used again, one holding "vk" and one not: the first comes first, the second not at all.
    const qint64 olden = 1;
    const qint64 other = 2;
    store->markUsed(stored[olden], at(1000 + total + 5));
    store->markUsed(stored[other], at(1000 + total + 6));
    QList<QUuid> page{stored[olden]};
    for (const QUuid& id : expected({QStringLiteral("vk")}, 50)) {
        if (id != stored[olden] && page.size() < 50)
            page.append(id);
    }
    EXPECT_EQ(ids(store->items(ClipQuery(QStringLiteral("vk"), {}, 50))), page);
}

// A page ordered by use is filled by walking the history most recently used first beside the newest
// matches the index lists, or, where those are far apart, from their own items and the items used again
// since. Items used again long after they were copied are far below those matches: they are asked of the
// index alone, and the index's whole list is read instead once that takes too many questions. Every way
// must give the page a test of every item would.
TEST(ReadingTest, APageOfCommonWordsIsTheMostRecentlyUsedMatchesWhenOldItemsWereUsedAgain)
{
    const int total = 3000;
    // A few hundred old items used again are asked about alone; a thousand are too many to ask about.
    for (const int usedAgain : {400, 1000}) {
        auto store = ClipStore::inMemory(QStringLiteral("dev"));
        QList<QUuid> ids;
        QStringList texts;
        for (int i = 0; i < total; ++i) {
            // "sparse" is in one item of 50, further apart than the walk is taken for; "spa rse" holds its
            // trigrams only, so the text test refuses a share of the index's matches.
            const QString text = QStringLiteral("common words %1%2%3%4")
                                     .arg(i)
                                     .arg(i % 4 == 0 ? " odd" : "")
                                     .arg(i % 50 == 0 ? " sparse" : "")
                                     .arg(i % 50 == 5 ? " spa rse" : "");
            // A hundred items share each moment of copying, two sparse ones among them; fifty were copied
            // while the clock stood two seconds behind, after a hundred used later than them.
            const auto result =
                store->ingest(textClip(text, at(10000 + i / 100 - (i >= 2900 && i < 2950 ? 2 : 0))), false);
            ASSERT_TRUE(result);
            ids.append(result->itemID());
            texts.append(text);
        }
        // The oldest are used again, the oldest of them last; some of the newest sparse ones at one moment
        // with an old one.
        for (int i = usedAgain - 1; i >= 0; --i)
            store->markUsed(ids[i], at(20000 + (usedAgain - 1 - i)));
        for (const int i : {total - 50, total - 100, total - 1000, 50})
            store->markUsed(ids[i], at(30000));
        QList<int> inUseOrder;
        for (const ClipItem& item : store->items(ClipQuery(QString(), {}, total)))
            inUseOrder.append(int(ids.indexOf(item.id)));
        ASSERT_EQ(inUseOrder.size(), total);
        const std::vector<std::pair<const char*, qint64>> searches{
            {"common", 300}, {"common", 700}, {"common odd", 300}, {"words", 2000},      {"odd", 5000},
            {"sparse", 1},   {"sparse", 3},   {"sparse", 50},      {"sparse words", 60}, {"sparse odd", 20}};
        for (const auto& [search, limit] : searches) {
            const QStringList terms = QString::fromLatin1(search).split(u' ');
            QList<QUuid> expected;
            for (const int i : inUseOrder) {
                if (std::ranges::all_of(terms, [&](const QString& t) { return texts[i].contains(t); }) &&
                    expected.size() < limit)
                    expected.append(ids[i]);
            }
            QList<QUuid> found;
            for (const ClipItem& item : store->items(ClipQuery(QString::fromLatin1(search), {}, limit)))
                found.append(item.id);
            EXPECT_EQ(found, expected) << usedAgain << " " << search << " " << limit;
        }
    }
}

namespace {

// A history of items copied a second apart, some of which hold a term (`needles`, by number of copying).
struct HistoryWithNeedles {
    std::shared_ptr<ClipStore> store = ClipStore::inMemory(QStringLiteral("dev"));
    QList<QUuid> stored;
    QList<int> needles;

    // `total` items: the text `needle` gives, or one without the term where it gives none.
    void fill(int total, const std::function<std::optional<QString>(int)>& needle)
    {
        QList<ClipStore::QueuedClip> burst;
        for (int i = 0; i < total; ++i) {
            const std::optional<QString> text = needle(i);
            burst.append({textClip(text.value_or(QStringLiteral("hay %1").arg(i)), at(10000 + i)), false});
            if (text)
                needles.append(i);
            if (burst.size() == 2000 || i == total - 1) {
                for (const ClipStore::QueuedResult& queued : store->ingest(burst)) {
                    ASSERT_TRUE(queued.result);
                    stored.append(queued.result->itemID());
                }
                burst.clear();
            }
        }
    }

    // Each page of `limits` for `term` is the items holding it most recently used first, as a walk of
    // the whole history would give.
    void checkPages(const QString& term, const QList<qint64>& limits, const std::string& step) const
    {
        QList<QUuid> inUseOrder;
        for (const ClipItem& item : store->items(ClipQuery(QString(), {}, stored.size() + 1))) {
            if (needles.contains(int(stored.indexOf(item.id))))
                inUseOrder.append(item.id);
        }
        ASSERT_EQ(inUseOrder.size(), needles.size());
        for (const qint64 limit : limits) {
            EXPECT_EQ(ids(store->items(ClipQuery(term, {}, limit))), inUseOrder.mid(0, limit))
                << term.toStdString() << " " << step << " " << limit;
        }
    }

    // A copy made while the clock stood far back marks every item as used out of order.
    void copyWhileTheClockStandsFarBack() const
    {
        ASSERT_TRUE(store->ingest(textClip(QStringLiteral("hay late"), at(1)), false));
        ASSERT_EQ(count(*store, QStringLiteral("SELECT count(*) FROM clip_item WHERE usedOutOfOrder = 0")),
                  1);
    }
};

// A page of matches far apart is found from the newest matches and the items used out of the order of
// copying: whichever of the newest was used again, an old match used again before it still comes between
// them and the other newest matches, as a walk of the whole history would have it. One item in `every`
// holds `word`; each step uses an old match again (`old`, counted from the oldest), then one of the newest
// (counted back from the newest), and checks pages of each `limits`, in a history of `total` items.
void checkPagesOfMatchesFarApart(const QString& word, int every,
                                 const std::vector<std::pair<int, int>>& steps, const QList<qint64>& limits,
                                 int total = 2000)
{
    HistoryWithNeedles history;
    history.fill(total, [&](int i) {
        return i % every == 0 ? std::optional<QString>(word + QStringLiteral(" %1").arg(i)) : std::nullopt;
    });
    const int newest = int(history.needles.size()) - 1;
    qint64 moment = 50000;
    for (const auto& [old, recent] : steps) {
        history.store->markUsed(history.stored[history.needles[old]], at(moment++));
        history.store->markUsed(history.stored[history.needles[newest - recent]], at(moment++));
        history.checkPages(word, limits, std::to_string(old) + " " + std::to_string(recent));
    }
    history.copyWhileTheClockStandsFarBack();
    history.checkPages(word, limits, "clock set back");
}

} // namespace

// A page of `limit` reads about limit + limit / 4 + 16 of the newest matches: the newest used again
// are at about the far end of what one page reads.
TEST(ReadingTest, APageOfMatchesFarApartHoldsTheOldMatchesUsedAgainWhicheverOfTheNewestWasUsedAgainToo)
{
    checkPagesOfMatchesFarApart(QStringLiteral("needle"), 25, {{3, 16}, {5, 27}, {40, 52}, {7, 17}, {1, 0}},
                                {1, 10, 30});
}

// A short term has no list of matches in the index but candidates read whole, of which a page in order of
// use needs the same few.
TEST(ReadingTest, APageOfAShortTermsCandidatesHoldsTheOldOnesUsedAgainWhicheverOfTheNewestWasUsedAgainToo)
{
    ASSERT_LE(2000 / 40, SearchRestriction::fewestCandidates);
    checkPagesOfMatchesFarApart(QStringLiteral("nq"), 40, {{3, 16}, {5, 27}, {20, 45}, {7, 17}, {1, 0}},
                                {1, 10, 25});
}

// In a big history, a short term with more candidates than the few read at once, that the newest texts
// seldom hold, has its newest candidates named by the trigram index; items used again are tested alone.
TEST(ReadingTest, APageOfAShortTermsNewestCandidatesInABigHistoryHoldsTheOldOnesUsedAgain)
{
    const int total = int(SearchRestriction::fewestCandidates * SearchRestriction::candidateShare * 5 / 4);
    const int every = 250;
    ASSERT_GT(total / every, SearchRestriction::fewestCandidates);
    checkPagesOfMatchesFarApart(QStringLiteral("zk"), every, {{3, 16}, {5, 27}, {40, 52}, {7, 17}, {1, 0}},
                                {10, 25, 40}, total);
}

// A short term with more candidates than a big history allows, which begins more trigrams than are read
// for a term the newest texts hold now and then, and which they hold only now and then: the walk stops
// where it does for a common term, and the rest of the page comes from the newest candidates below it and
// the items used again in between, never from a walk down to the oldest matches. Eight of the newest 200
// hold it, too few for the walk to fill a page of 50 soon.
TEST(ReadingTest, APageOfAShortTermTheNewestTextsSeldomHoldGoesOnBelowABoundedWalk)
{
    const int total = int(SearchRestriction::fewestCandidates * SearchRestriction::candidateShare * 5 / 4);
    const int every = 200;
    ASSERT_GT(total / every, total / SearchRestriction::candidateShare);
    ASSERT_GT(97, SearchRestriction::trigramsOfATermOnlyOlderTextsHold / 8);
    HistoryWithNeedles history;
    history.fill(total, [&](int i) -> std::optional<QString> {
        if (i % every != 0 && (i < total - 200 || i % 25 != 0))
            return std::nullopt;
        // Followed by one of 97 characters without case, so "zq" begins as many trigrams.
        return QStringLiteral("zq") + QChar(char16_t(0x4E00 + i / every % 97)) + QStringLiteral(" %1").arg(i);
    });
    // Used again: an old match and an old text without the term at moments below where the walk stops,
    // another old match above it.
    const QList<QUuid>& stored = history.stored;
    history.store->markUsed(stored[history.needles[2]], at(10000 + total / 2, 500));
    history.store->markUsed(stored[7], at(10000 + total / 2 + 1, 500));
    history.store->markUsed(stored[history.needles[4]], at(10000 + total - 10, 500));
    const QList<qint64> limits{10, 25, 40, 60};
    history.checkPages(QStringLiteral("zq"), limits, "in order");
    const auto condition = SearchQuery::build(QStringLiteral("zq"));
    ASSERT_TRUE(condition);
    ClipStoreTesting::writer(*history.store).read([&](Connection& db) {
        const auto first = SearchRestriction::choose(db, *condition, 60, SearchRestriction::Order::byUse);
        ASSERT_FALSE(first.walkedTo.isEmpty()) << first.sql.toStdString();
        const auto rest =
            SearchRestriction::choose(db, *condition, 40, SearchRestriction::Order::byUse, 0, first.walkedTo);
        EXPECT_FALSE(rest.indexHint.isEmpty()) << rest.sql.toStdString();
    });
    history.copyWhileTheClockStandsFarBack();
    history.checkPages(QStringLiteral("zq"), limits, "clock set back");
}

// Where the kinds asked for refuse the newest candidates of a short term, the page goes on with the
// candidates used before them, and never shows an item twice.
TEST(ReadingTest, APageOfAShortTermWhoseNewestCandidatesAreRefusedGoesOnWithTheOlderOnes)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const int total = 2000;
    QList<QUuid> stored;
    QList<ClipKind> kinds;
    QStringList texts;
    for (int i = 0; i < total; ++i) {
        // One in 40 holds the term; of those, the newest 30 are links.
        const bool holds = i % 40 == 0;
        const bool link = holds && i >= total - 30 * 40;
        const QString text = link    ? QStringLiteral("https://example.org/nq-%1").arg(i)
                             : holds ? QStringLiteral("nq %1").arg(i)
                                     : QStringLiteral("hay %1").arg(i);
        const auto result = store->ingest(textClip(text, at(10000 + i)), false);
        ASSERT_TRUE(result);
        stored.append(result->itemID());
        kinds.append(link ? ClipKind::link : ClipKind::text);
        texts.append(text);
    }
    // Two old ones used again: one holds the term, one does not.
    store->markUsed(stored[80], at(50000));
    store->markUsed(stored[81], at(50001));
    QList<int> inUseOrder;
    for (const ClipItem& item : store->items(ClipQuery(QString(), {}, total)))
        inUseOrder.append(int(stored.indexOf(item.id)));
    for (const QSet<ClipKind>& asked : {QSet<ClipKind>{ClipKind::text}, QSet<ClipKind>{ClipKind::link}}) {
        for (const qint64 limit : {1, 10, 25, 100}) {
            QList<QUuid> expected;
            for (const int i : inUseOrder) {
                if (texts[i].contains(QStringLiteral("nq")) && asked.contains(kinds[i]) &&
                    expected.size() < limit)
                    expected.append(stored[i]);
            }
            EXPECT_EQ(ids(store->items(ClipQuery(QStringLiteral("nq"), asked, limit))), expected) << limit;
        }
    }
}

// Where the page's other tests refuse most of the matches the index lists (texts that hold a term's
// trigrams but not the term), the walk goes on below the items already walked, as many times as the page
// needs: the page is still the most recently used matches, items used at the same moment all in or all
// out, whatever round of the walk reaches them.
TEST(ReadingTest, APageWhoseTextTestsRefuseMostMatchesGoesOnBelowTheItemsWalked)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const int total = 3000;
    QList<QUuid> ids;
    QSet<QUuid> matching;
    for (int i = 0; i < total; ++i) {
        // One in five holds the word; the others hold its trigrams only. Three items share each moment.
        const bool holds = i % 5 == 0;
        const QString text =
            holds ? QStringLiteral("a four %1").arg(i) : QStringLiteral("your fou %1").arg(i);
        const auto result = store->ingest(textClip(text, at(10000 + i / 3)), false);
        ASSERT_TRUE(result);
        ids.append(result->itemID());
        if (holds)
            matching.insert(result->itemID());
    }
    // Some old items used again, a few of them at one moment.
    for (int i = 0; i < 60; ++i)
        store->markUsed(ids[i * 7], at(20000 + i / 4));
    QList<QUuid> inOrder;
    for (const ClipItem& item : store->items(ClipQuery(QString(), {}, total))) {
        if (matching.contains(item.id))
            inOrder.append(item.id);
    }
    ASSERT_EQ(inOrder.size(), matching.size());
    for (const qint64 limit : {1, 50, 300, 599, 600, 601, 5000}) {
        QList<QUuid> found;
        for (const ClipItem& item : store->items(ClipQuery(QStringLiteral("four"), {}, limit)))
            found.append(item.id);
        EXPECT_EQ(found, inOrder.mid(0, limit)) << limit;
    }
}

// A copied text may hold a nul, where the index's tokenizer stops reading: the text on both sides of it, in
// a body, in the part of a long text past its preview and in a title, is found by terms of every length,
// and the index takes the items out again as it put them in.
TEST(ReadingTest, ATextHoldingANulIsFoundOnBothSidesOfIt)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QChar nul(0);
    const auto body = store->ingest(
        textClip(QStringLiteral("olden-qx") + nul + QStringLiteral("ending here"), at(100)), false);
    const auto longText = store->ingest(
        textClip(QStringLiteral("filler ").repeated(400) + nul + QStringLiteral("tailword zk"), at(101)),
        false);
    const auto titled = store->ingest(textClip(QStringLiteral("plain"), at(102)), false);
    ASSERT_TRUE(body && longText && titled);
    store->rename(titled->itemID(), QStringLiteral("ti") + nul + QStringLiteral("tlemark"), at(103));
    const std::vector<std::pair<const char*, QUuid>> searches{
        {"qx", body->itemID()},           {"x", body->itemID()},         {"-qx", body->itemID()},
        {"ending", body->itemID()},       {"end", body->itemID()},       {"zk", longText->itemID()},
        {"tailword", longText->itemID()}, {"tlemark", titled->itemID()}, {"ti", titled->itemID()},
    };
    for (const auto& [search, id] : searches)
        EXPECT_EQ(ids(store->items(ClipQuery(QString::fromUtf8(search), {}, 50))), QList<QUuid>{id})
            << search;
    const auto indexIsWhole = [&] {
        ClipStoreTesting::writer(*store).write([](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts, rank) VALUES ('integrity-check', 1)"));
        });
    };
    EXPECT_NO_THROW(indexIsWhole());
    store->deleteItems({body->itemID(), longText->itemID(), titled->itemID()}, at(200));
    EXPECT_NO_THROW(indexIsWhole());
    EXPECT_TRUE(store->items(ClipQuery(QStringLiteral("qx"), {}, 50)).isEmpty());
}

// Terms of one or two letters are looked up through the trigrams that begin with them, which the index
// folds by its own case tables: letters whose lower case differs from the index's folding, letters at the
// end of a text, texts shorter than a trigram, titles and application names must all be found exactly as a
// test of every text would find them.
TEST(ReadingTest, ShortTermsFindEveryLetterWhereverItStandsInWhateverCase)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    struct Stored {
        QUuid id;
        QString texts; // body, title and application name, each lowered, joined by a line feed
    };
    QList<Stored> stored;
    const struct {
        const char* body;
        const char* title;
        const char* app;
    } rows[] = {
        {"İstanbul", nullptr, "Maps"},    {"KELVIN \u212A sign", nullptr, nullptr},
        {"ab", nullptr, nullptr},         {"x", "Zq", nullptr},
        {"ends in q", nullptr, "Editor"}, {"Straße ǅ ΣΑΣ", nullptr, "Ÿ"},
        {"ёж", nullptr, nullptr},         {"plain words", "Titled", "Qt"},
    };
    int n = 0;
    for (const auto& row : rows) {
        const auto result =
            store->ingest(textClip(QString::fromUtf8(row.body), at(100 + n++), QStringLiteral("org.app"),
                                   row.app ? std::optional(QString::fromUtf8(row.app)) : std::nullopt),
                          false);
        ASSERT_TRUE(result);
        if (row.title)
            store->rename(result->itemID(), QString::fromUtf8(row.title), at(100 + n));
        const QString title = row.title ? QString::fromUtf8(row.title) : QString();
        stored.prepend({result->itemID(), SearchFolding::normalize(QString::fromUtf8(row.body)).toLower() +
                                              u'\n' + SearchFolding::normalize(title).toLower() + u'\n' +
                                              QString::fromUtf8(row.app ? row.app : "").toLower()});
    }
    for (const char* search :
         {"i", "i\u0307", "\u0307", "k",  "\u212A", "K", "q",    "ab", "b",           "a",
          "x", "zq",      "ß",      "SS", "ǆ",      "ǅ", "σ",    "Σ",  "ÿ",           "Ÿ",
          "е", "ё",       "ж",      "ed", "qt",     "t", "ed q", "jj", "\u00FF\u00FF"}) {
        const QString text = QString::fromUtf8(search);
        QList<QUuid> expected;
        for (const Stored& s : stored) {
            const QStringList terms =
                SearchFolding::normalize(text).toLower().split(u' ', Qt::SkipEmptyParts);
            const QStringList texts = s.texts.split(u'\n');
            if (std::all_of(terms.cbegin(), terms.cend(), [&](const QString& term) {
                    return std::any_of(texts.cbegin(), texts.cend(),
                                       [&](const QString& t) { return t.contains(term); });
                }))
                expected.append(s.id);
        }
        EXPECT_EQ(ids(store->items(ClipQuery(text, {}, 50))), expected) << search;
    }
}

// A search of one or two letters looks a letter up only in the forms the index can hold it in, and the
// index lowers the capitals of the Latin and Cyrillic blocks by its own tables: each of those capitals,
// in a title or a text, at the start or the end, is found by its lower case alone and with a letter
// beside it.
TEST(ReadingTest, EveryLatinAndCyrillicCapitalIsFoundByItsLowerCase)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    QHash<char32_t, QUuid> items;
    for (char32_t c = 0x41; c < 0x500; ++c) {
        if (QChar::toLower(c) == c || c == 0x130 || QChar::category(c) == QChar::Other_NotAssigned)
            continue;
        const QString capital = QString::fromUcs4(&c, 1);
        const auto result =
            store->ingest(textClip(QStringLiteral("ж") + capital + QStringLiteral("q"), at(c)), false);
        ASSERT_TRUE(result);
        items.insert(c, result->itemID());
    }
    ASSERT_GT(items.size(), 400);
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const char32_t lower = QChar::toLower(it.key());
        const QString letter = SearchFolding::normalize(QString::fromUcs4(&lower, 1));
        for (const QString& term : {letter, letter + u'q', QStringLiteral("ж") + letter}) {
            const QList<QUuid> found = ids(store->items(ClipQuery(term, {}, 1000)));
            EXPECT_TRUE(found.contains(it.value()))
                << std::hex << uint(it.key()) << " " << term.toStdString();
        }
    }
}

// A text longer than its preview is tested on the preview first and read whole only where that leaves a
// term unfound: it is found by what its whole text holds, wherever the terms, long or short, stand beside
// the preview's end, and not by trigrams of the terms standing apart in either part.
TEST(ReadingTest, ATextLongerThanItsPreviewIsFoundByWhatItsWholeTextHolds)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QString filler = QStringLiteral("word ").repeated(420);
    const auto upTo = [&](qsizetype length) { return filler.left(length); };
    const QStringList texts{
        QStringLiteral("meeting school ") + filler,
        filler + QStringLiteral("meeting school"),
        QStringLiteral("meeting ") + filler + QStringLiteral(" school"),
        upTo(1997) + QStringLiteral("meeting school ") + filler,
        upTo(1992) + QStringLiteral("meeting school ") + filler,
        QStringLiteral("mee ting sch ool ") + filler + QStringLiteral(" meetin gschool"),
        upTo(1996) + QStringLiteral("cafe\u0301 ") + filler,
        filler + QStringLiteral("Café"),
        filler + QStringLiteral("ёж"),
        QStringLiteral("ж ") + filler,
    };
    QList<QUuid> stored;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        ASSERT_GT(texts[i].size(), ClipClassifier::previewLimit);
        const auto result = store->ingest(textClip(texts[i], at(int(i) + 1)), false);
        ASSERT_TRUE(result) << i;
        stored.append(result->itemID());
    }
    for (const QString& search :
         {QStringLiteral("meeting school"), QStringLiteral("school"), QStringLiteral("ting sch"),
          QStringLiteral("meetin"), QStringLiteral("cafe"), QStringLiteral("café"),
          QStringLiteral("word café"), QStringLiteral("ж"), QStringLiteral("еж"), QStringLiteral("ЁЖ word"),
          QStringLiteral("é"), QStringLiteral("ж é")}) {
        QList<QUuid> expected;
        for (qsizetype i = texts.size() - 1; i >= 0; --i) {
            const QString text = SearchFolding::normalize(texts[i]).toLower();
            const QStringList terms = SearchFolding::normalize(search).toLower().split(u' ');
            if (std::all_of(terms.cbegin(), terms.cend(), [&](const QString& t) { return text.contains(t); }))
                expected.append(stored[i]);
        }
        EXPECT_EQ(ids(store->items(ClipQuery(search, {}, 50))), expected) << search.toStdString();
    }
}

// The index reads an item's body from the item's own texts and folds it as it reads: the preview, or
// the plain text of a text longer than its preview. Only a body those cannot give is kept beside the
// item, and every text is found by what its whole text holds, folded, also after edits and a deletion.
TEST(ReadingTest, AnItemKeepsABodyOfItsOwnOnlyWhereItsTextsCannotGiveIt)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QByteArray filler = QByteArray("word ").repeated(500);
    struct Case {
        const char* name;
        CapturedClip clip;
        bool keepsBody;
        const char* findBy;
    };
    const std::vector<Case> cases{
        {"short", textClip(QStringLiteral("plain note"), at(1)), false, "plain"},
        {"short, folded", textClip(QStringLiteral("ёлка note"), at(2)), false, "елка"},
        {"short, composed by the folding", textClip(QString::fromUtf8("ё\u0300 quill"), at(3)), false,
         "quill"},
        {"long", clip({{PasteboardTypes::plainText, filler + "tailmark"}}, at(4)), false, "tailmark"},
        {"long, folded", clip({{PasteboardTypes::plainText, filler + "ёжик tail"}}, at(5)), false, "ЕЖИК"},
        {"long, repaired",
         clip(
             {{PasteboardTypes::plainText, filler + "\xff broken tail"}, {PasteboardTypes::html, "<p>x</p>"}},
             at(6)),
         false, "broken"},
        {"in a payload file", clip({{PasteboardTypes::plainText, filler.repeated(30) + "farend"}}, at(7)),
         true, "farend"},
        {"files", clip({{PasteboardTypes::fileURL, "file:///home/u/Folder%20One/a.txt"}}, at(8)), true,
         "folder one"},
    };
    QHash<QString, QUuid> stored;
    for (const Case& c : cases) {
        const auto result = store->ingest(c.clip, false);
        ASSERT_TRUE(result) << c.name;
        stored[QString::fromUtf8(c.name)] = result->itemID();
    }
    const auto consistent = [&] {
        ClipStoreTesting::writer(*store).write([](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts, rank) VALUES ('integrity-check', 1)"));
        });
    };
    const auto found = [&](const QString& search) { return ids(store->items(ClipQuery(search, {}, 50))); };
    consistent();
    for (const Case& c : cases) {
        const QUuid id = stored[QString::fromUtf8(c.name)];
        EXPECT_EQ(
            !scalar(*store, QStringLiteral("SELECT searchBody FROM clip_item WHERE id = ?"), {id}).isNull(),
            c.keepsBody)
            << c.name;
        EXPECT_EQ(found(QString::fromUtf8(c.findBy)), QList<QUuid>{id}) << c.name;
    }
    // A term of one or two letters is tested on the same folded texts.
    EXPECT_EQ(found(QStringLiteral("ж")), QList<QUuid>{stored[QStringLiteral("long, folded")]});

    // An edit reads the new text, long or short; a deletion takes the row out as it was indexed.
    store->updateText(stored[QStringLiteral("long, folded")], QStringLiteral("short now ёж"), at(10));
    store->updateText(stored[QStringLiteral("short")], QString::fromUtf8(filler + "newtail"), at(11));
    consistent();
    EXPECT_EQ(found(QStringLiteral("ежик")), QList<QUuid>{});
    EXPECT_EQ(found(QStringLiteral("now еж")), QList<QUuid>{stored[QStringLiteral("long, folded")]});
    EXPECT_EQ(found(QStringLiteral("newtail")), QList<QUuid>{stored[QStringLiteral("short")]});
    store->deleteItems({stored[QStringLiteral("long")], stored[QStringLiteral("files")]}, at(12));
    consistent();
    EXPECT_EQ(found(QStringLiteral("tailmark")), QList<QUuid>{});
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_item WHERE searchBody IS NOT NULL")),
              1);
}
