#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/SearchPhrases.h"
#include "PellorinStorage/SearchFolding.h"
#include "PellorinStorage/SearchQuery.h"
#include "PellorinStorage/Database/Connection.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinCore/TextUtils.h"

#include "StoreTestSupport.h"

#include <QSet>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace Pellorin;
using namespace PellorinStorageTest;

namespace {

const QString likeTerm = QStringLiteral("(pellorin_lower(body) LIKE ? ESCAPE '\\' OR pellorin_lower(title) "
                                        "LIKE ? ESCAPE '\\' OR pellorin_lower(appName) LIKE ? ESCAPE '\\')");

struct BuildCase {
    const char* text;
    const char* sql; // "M" = the trigram match and the test of the long terms, "L" = one LIKE condition
    QStringList arguments;
};

QString expand(const char* shape, qsizetype longTerms)
{
    QStringList parts;
    for (const char c : QByteArray(shape))
        parts.append(c == 'M' ? QStringLiteral("clip_fts MATCH ? AND pellorin_contains_phrases(title, body, "
                                               "appName") +
                                    QStringLiteral(", ?").repeated(longTerms) + u')'
                              : likeTerm);
    return parts.join(QStringLiteral(" AND "));
}

QStringList texts(const QList<SqlValue>& values)
{
    QStringList result;
    for (const SqlValue& v : values)
        result.append(std::get<QString>(v.storage()));
    return result;
}

} // namespace

TEST(SearchQueryTest, BuildsATrigramMatchForLongTermsAndALikePerShortTerm)
{
    const std::vector<BuildCase> cases{
        {"abc", "M", {"\"abc\"", "abc"}},
        {"ab", "L", {"%ab%", "%ab%", "%ab%"}},
        {"  hello   wide\tworld\n",
         "M",
         {"\"hel\" AND \"llo\" AND \"wid\" AND \"ide\" AND \"wor\" AND \"rld\"", "hello", "wide", "world"}},
        // trigrams side by side cover a term, the last one ending where it ends
        {"abcdefghi abcdefghij",
         "M",
         {"\"abc\" AND \"def\" AND \"ghi\" AND \"hij\"", "abcdefghi", "abcdefghij"}},
        {"Foo x Ab", "MLL", {"\"Foo\"", "Foo", "%x%", "%x%", "%x%", "%ab%", "%ab%", "%ab%"}},
        {"say \"hi\"", "M", {"\"say\" AND \"\"\"hi\" AND \"hi\"\"\"", "say", "\"hi\""}},
        {"aaaaa aaa", "M", {"\"aaa\"", "aaaaa", "aaa"}}, // a trigram is asked once
        {"%", "L", {"%\\%%", "%\\%%", "%\\%%"}},
        {"_", "L", {"%\\_%", "%\\_%", "%\\_%"}},
        {"\\", "L", {"%\\\\%", "%\\\\%", "%\\\\%"}},
        {"ÄÖ", "L", {"%äö%", "%äö%", "%äö%"}},
        // one emoji of five scalars is a long term
        {"👨‍👩‍👧", "M", {"\"👨\u200d👩\" AND \"👩\u200d👧\"", "👨‍👩‍👧"}},
        {"😀", "L", {"%😀%", "%😀%", "%😀%"}},
        {"ёлка", "M", {"\"елк\" AND \"лка\"", "елка"}},
        {"NEAR(a b) OR -x*",
         "MLL",
         {"\"NEA\" AND \"R(a\" AND \"-x*\"", "NEAR(a", "-x*", "%b)%", "%b)%", "%b)%", "%or%", "%or%",
          "%or%"}},
        {"a\u2003b\u00a0c", "LLL", {"%a%", "%a%", "%a%", "%b%", "%b%", "%b%", "%c%", "%c%", "%c%"}},
    };
    for (const BuildCase& c : cases) {
        const auto condition = SearchQuery::build(QString::fromUtf8(c.text));
        ASSERT_TRUE(condition) << c.text;
        EXPECT_EQ(condition->sql, expand(c.sql, condition->longTerms.size())) << c.text;
        EXPECT_EQ(texts(condition->arguments), c.arguments) << c.text;
    }
    for (const char* blank : {"", "   ", " \t\n\r\n ", "\u2028\u3000"})
        EXPECT_FALSE(SearchQuery::build(QString::fromUtf8(blank))) << blank;
    // A pasted paragraph asks the index a bounded number of its trigrams.
    QString pasted;
    for (int i = 0; i < 3000; ++i)
        pasted += QChar(0x4E00 + i);
    const auto condition = SearchQuery::build(pasted);
    ASSERT_TRUE(condition);
    EXPECT_EQ(std::get<QString>(condition->arguments.first().storage()).count(QStringLiteral(" AND ")), 63);
}

TEST(SearchQueryTest, NormalizeComposesAndFoldsIoOnly)
{
    EXPECT_EQ(SearchFolding::normalize(QStringLiteral("Ёлка ёж")), QStringLiteral("Елка еж"));
    EXPECT_EQ(SearchFolding::normalize(QStringLiteral("е\u0308")),
              QStringLiteral("е")); // composed to ё, then folded
    EXPECT_EQ(SearchFolding::normalize(QStringLiteral("e\u0301 ABC")), QStringLiteral("\u00e9 ABC"));
}

TEST(SearchQueryTest, LowerFunctionFollowsTheValueType)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    EXPECT_TRUE(scalar(*store, QStringLiteral("SELECT pellorin_lower(42)")).isNull());
    EXPECT_TRUE(scalar(*store, QStringLiteral("SELECT pellorin_lower(4.2)")).isNull());
    EXPECT_TRUE(scalar(*store, QStringLiteral("SELECT pellorin_lower(NULL)")).isNull());
    EXPECT_TRUE(scalar(*store, QStringLiteral("SELECT pellorin_lower(x'FF')")).isNull());
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT pellorin_lower(x'414243')")),
              SqlValue(QStringLiteral("abc")));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT pellorin_lower('ÄЁΣ')")),
              SqlValue(QStringLiteral("äёσ")));
}

// The folding the index reads item texts through is the search's own, whether the text is stored as TEXT or
// comes as the bytes of a copy (repaired as a copy's text is when they are not UTF-8).
TEST(SearchQueryTest, FoldFunctionIsTheSearchFoldingOfTextsAndOfCopiedBytes)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    for (const char* text : {"", "plain ascii", "ёлка Ёж", "e\u0301t\u00e9", "ё\u0300", "İ ß ΣΑΣ",
                             "a\xff"
                             "b\xc0",
                             "tab\tnew\nline"}) {
        const QByteArray bytes(text);
        const SqlValue expected(SearchFolding::normalize(TextUtils::decodeUTF8(bytes)));
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT pellorin_fold(?)"), {bytes}), expected) << text;
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT pellorin_fold(CAST(? AS TEXT))"), {bytes}), expected)
            << text;
    }
    EXPECT_TRUE(scalar(*store, QStringLiteral("SELECT pellorin_fold(NULL)")).isNull());
    EXPECT_TRUE(scalar(*store, QStringLiteral("SELECT pellorin_fold(42)")).isNull());
}

// Texts of ASCII, Latin-1, Latin Extended-A and the Cyrillic of U+0400 to U+045F are handed back as they
// are, but for ё and Ё: every pair of their characters must be its own folding, ё and Ё among them must
// be replaced, and a character just outside them or a mark after them must still be folded.
TEST(SearchQueryTest, FoldFunctionKeepsTextsThatAreTheirOwnFolding)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    QList<char32_t> kept;
    for (char32_t c = 1; c < 0x80; ++c)
        kept.append(c);
    for (char32_t c = 0xA0; c <= 0x17F; ++c)
        kept.append(c);
    for (char32_t c = 0x400; c <= 0x45F; ++c) {
        if (c != 0x401 && c != 0x451)
            kept.append(c);
    }
    const auto fold = [&](const QString& text) {
        return std::get<QString>(
            scalar(*store, QStringLiteral("SELECT pellorin_fold(CAST(? AS BLOB))"), {text.toUtf8()})
                .storage());
    };
    // Each character followed by every other, so that every pair stands side by side once.
    for (const char32_t first : kept) {
        QString pairs;
        for (const char32_t second : kept)
            pairs += QString::fromUcs4(&first, 1) + QString::fromUcs4(&second, 1);
        ASSERT_EQ(SearchFolding::normalize(pairs), pairs) << "U+" << std::hex << uint32_t(first);
        ASSERT_EQ(fold(pairs), pairs) << "U+" << std::hex << uint32_t(first);
        // ё and Ё are replaced wherever they stand among the others, the rest left as it is.
        const QString yo = QString::fromUcs4(&first, 1) + QStringLiteral("ё") + pairs + QStringLiteral("Ё");
        ASSERT_EQ(fold(yo), SearchFolding::normalize(yo)) << "U+" << std::hex << uint32_t(first);
        ASSERT_NE(fold(yo), yo);
    }
    for (const QString& text : {QStringLiteral("е\u0308"), QStringLiteral("a\u0301"), QStringLiteral("Ёж"),
                                QStringLiteral("ёж"), QStringLiteral("\u212B"), QStringLiteral("\u0180"),
                                QStringLiteral("\u0450 x"), QStringLiteral("x \u0400"), QStringLiteral("ёё"),
                                QStringLiteral("ЁЁё"), QStringLiteral("\u0460ё"), QStringLiteral("ё\u0308")})
        EXPECT_EQ(fold(text), SearchFolding::normalize(text)) << text.toStdString();
}

// The byte-level lowering must agree with the full Unicode lower-case mapping for every code point.
TEST(SearchQueryTest, LowerFunctionAgreesWithFullCaseMappingForEveryCodePoint)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    QString all;
    for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        if (cp < 0xD800 || cp > 0xDFFF)
            all.append(QString::fromUcs4(&cp, 1));
    }
    const SqlValue lowered = scalar(*store, QStringLiteral("SELECT pellorin_lower(?)"), {all});
    EXPECT_TRUE(std::get<QString>(lowered.storage()) == all.toLower());
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT pellorin_lower(CAST(? AS BLOB))"), {all}), lowered);
    // Bytes that are not UTF-8: NULL as a BLOB, U+FFFD in TEXT.
    for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "A\xE2\x82", "\x80"}) {
        EXPECT_TRUE(scalar(*store, QStringLiteral("SELECT pellorin_lower(?)"), {QByteArray(bad)}).isNull())
            << bad;
        EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("SELECT pellorin_lower(CAST(? AS TEXT))"),
                                           {QByteArray(bad)})
                                        .storage())
                          .count(QChar(0xFFFD)) > 0,
                  true)
            << bad;
    }
}

// The test of the rows a search names folds their texts character by character; that must give exactly
// what the index's tokenizer gives trigram by trigram: for every character, among others and alone, and
// for bytes that are not well-formed UTF-8, NUL and texts too short for a trigram.
TEST(SearchQueryTest, PhraseTestFoldsEveryCharacterAsTheTokenizerDoes)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    ClipStoreTesting::writer(*store).write([](Connection& db) {
        std::string block;
        for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            block += QString::fromUcs4(&cp, 1).toStdString();
            // Blocks of characters with a letter to either side of each, so that a mismatch is found in a
            // block small enough to read.
            if (cp % 2048 == 0 || cp == 0x10FFFF) {
                const auto [direct, byTrigrams] = SearchPhrases::foldings(db, "Ab" + block + "Cd");
                ASSERT_EQ(direct, byTrigrams) << "block ending at U+" << std::hex << uint32_t(cp);
                block.clear();
            }
        }
        const std::vector<std::string> texts{
            "", "A", "Ab", "Abc", "\u0130", "\u0130\u0130", "\u0130\u0130\u0130",
            "e\u0301t\u00e9 \u03a3\u0391\u03a3 \u00df \U0001F600", std::string("a\0b\0c\0d", 7),
            std::string("\0\0\0", 3), std::string("ab\0", 3), std::string("abc\0def", 7),
            std::string("abcd\0\xff", 6),
            // a NUL ending runs of ASCII read eight bytes at a time
            std::string("ABCDEFGHIJ\0KLMNOPQRSTUVWXYZ", 27), std::string("ABCDEFGHIJKLMNOP\0QRS", 20),
            std::string("ABCDEFGH\0\x01IJKLMNOP", 18), "ABCDEFGHIJKLMNOPQRSTUVWXYZ[@`{ \xd0\x81XYZ",
            "a\xff"
            "bcd",
            "abc\xc0\x80",
            "abc\xed\xa0\x80"
            "d",
            "abc\xf4\x90\x80\x80", "abc\xe2\x82", "\x80\x80\x80",
            "\xef\xbf\xbe\xef\xbf\xbf"
            "abc"};
        for (const std::string& text : texts) {
            const auto [direct, byTrigrams] = SearchPhrases::foldings(db, text);
            EXPECT_EQ(direct, byTrigrams) << QByteArray::fromStdString(text).toHex().toStdString();
        }
    });
}

// The test of an item's texts folds its body on the way, as pellorin_fold gives it to the index: for
// every text and every term taken from either folding, it answers as the test given the folded body does,
// and a body of the item's own is taken as it stands.
TEST(SearchQueryTest, ItemPhraseTestFoldsTheBodyAsTheIndexWasGivenIt)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const std::vector<QByteArray> bodies{
        "plain ASCII Text",
        "\xd1\x91\xd0\xbb\xd0\xba\xd0\xb0 \xd0\x81\xd0\xb6 and \xd0\x81\xd0\x81",
        "\xd0\x80 \xd1\x90\xd1\x9f caf\xc3\xa9 \xc5\xbf",
        "e\xcc\x81te \xd0\xb5\xcc\x88 \xd1\x91\xcc\x88x",
        "\xce\xa3\xce\x91\xce\xa3 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 \xd1\x91\xd0\xb6",
        "\xe2\x84\xab\xd1\x91\xd0\xb6 \xef\xac\x81le",
        QByteArray("ab\xd1\x91\0\xcc\x81"
                   "cd",
                   9),
        "abc\xff\xd1\x91"
        "de\xc0\x80"
        "fg",
        "\xd1\x91",
        "",
    };
    ClipStoreTesting::writer(*store).read([&](Connection& db) {
        for (const QByteArray& body : bodies) {
            const QString folded = std::get<QString>(
                db.fetchValue(QStringLiteral("SELECT pellorin_fold(CAST(? AS TEXT))"), {body})->storage());
            QSet<QString> terms;
            for (const QString& source : {folded, TextUtils::decodeUTF8(body)}) {
                for (qsizetype at = 0; at + 3 <= source.size(); ++at) {
                    terms.insert(SearchFolding::normalize(source.mid(at, 3)));
                    terms.insert(SearchFolding::normalize(source.mid(at, 5)));
                }
            }
            terms.insert(QStringLiteral("елк"));
            for (const QString& term : terms) {
                const auto answer = [&](const QString& sql, const QList<SqlValue>& arguments) {
                    return db.fetchValue(sql, arguments)->storage();
                };
                const auto expected = answer(
                    QStringLiteral("SELECT pellorin_contains_phrases('', pellorin_fold(CAST(? AS TEXT)), "
                                   "'', ?)"),
                    {body, term});
                EXPECT_EQ(answer(QStringLiteral("SELECT pellorin_item_contains_phrases('', NULL, CAST(? AS "
                                                "TEXT), 0, '', ?)"),
                                 {body, term}),
                          expected)
                    << body.toHex().toStdString() << " " << term.toStdString();
                // A body of the item's own is the folded one already: it is not folded again.
                EXPECT_EQ(answer(QStringLiteral("SELECT pellorin_item_contains_phrases('', ?, 'unrelated', "
                                                "1, '', ?)"),
                                 {folded, term}),
                          expected)
                    << body.toHex().toStdString() << " " << term.toStdString();
            }
        }
        // The title and application name are tested as before, the body left out when it is NULL.
        for (const auto& [sql, expected] : std::vector<std::pair<QString, qint64>>{
                 {QStringLiteral("SELECT pellorin_item_contains_phrases('Ёлка', NULL, NULL, 0, '', 'ёлк')"),
                  1},
                 {QStringLiteral("SELECT pellorin_item_contains_phrases('', NULL, NULL, 0, 'Editor', 'dit')"),
                  1},
                 {QStringLiteral("SELECT pellorin_item_contains_phrases('', NULL, 'ёлка', 0, '', 'ёлк')"), 0},
                 {QStringLiteral("SELECT pellorin_item_contains_phrases('abc', NULL, 'елка', 0, 'x', 'abc', "
                                 "'елк')"),
                  1}})
            EXPECT_EQ(std::get<qint64>(db.fetchValue(sql)->storage()), expected) << sql.toStdString();
    });
}

// A long body is folded a part at a time, and a term found in a part counts only where the rest of the
// text cannot change it: wherever a part ends, in the middle of a character, right after a letter that a
// combining mark further on composes, before invalid UTF-8 or a NUL, the test answers as it does for the
// body folded whole, for one term and for two.
TEST(SearchQueryTest, ItemPhraseTestFoldingALongBodyInPartsAnswersAsFoldingItWhole)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const std::vector<QByteArray> middles{
        "cafe\xcc\x81 tail",                    // "cafe" + a combining acute: "café" once composed
        "\xd0\xb5\xcc\x88lka end",              // "е" + a combining diaeresis
        "\xd1\x91\xd0\xbb\xd0\xba\xd0\xb0 end", // ё, replaced on the way
        "abc\xff\xd1\x91"
        "de",                           // invalid UTF-8
        QByteArray("word\0hidden", 11), // nothing after a NUL is read
        "\xce\xa3\xce\x91\xce\xa3 \xe4\xb8\xad\xe6\x96\x87 end",
    };
    const std::vector<QByteArray> fillers{"ab ", "\xd0\xb4\xd0\xb0 "};
    const QStringList terms{"cafe", "café", "еlka", "ёлка", "елка",  "abc",   "hidden", "word",
                            "σας",  "中文", "tail", "end",  "ab ab", "да да", "zzq"};
    int compared = 0;
    ClipStoreTesting::writer(*store).read([&](Connection& db) {
        const auto answer = [&](const QString& sql, const QList<SqlValue>& arguments) {
            return db.fetchValue(sql, arguments)->storage();
        };
        for (const QByteArray& filler : fillers) {
            for (const QByteArray& middle : middles) {
                // The middle begins on each side of the first part's end, and of the second's.
                for (const int around : {1024, 2048}) {
                    for (int start = around - 14; start <= around + 2; ++start) {
                        QByteArray body;
                        while (body.size() < start)
                            body += filler;
                        body = body.left(start) + middle + " " + filler.repeated(400);
                        for (qsizetype first = 0; first < terms.size(); ++first) {
                            for (const qsizetype second : {first, qsizetype(first + 1) % terms.size()}) {
                                const QList<SqlValue> arguments{body, terms[first], terms[second]};
                                const auto expected =
                                    answer(QStringLiteral("SELECT pellorin_contains_phrases('', "
                                                          "pellorin_fold(CAST(? AS TEXT)), '', ?, ?)"),
                                           arguments);
                                // A row before it whose body holds every term leaves nothing behind.
                                answer(QStringLiteral(
                                           "SELECT pellorin_item_contains_phrases('', NULL, ?, 0, '', "
                                           "'zzq')"),
                                       {terms.join(u' ')});
                                EXPECT_EQ(answer(QStringLiteral("SELECT pellorin_item_contains_phrases('', "
                                                                "NULL, CAST(? AS TEXT), 0, '', ?, ?)"),
                                                 arguments),
                                          expected)
                                    << middle.toHex().toStdString() << " at " << start << ": "
                                    << terms[first].toStdString() << ", " << terms[second].toStdString();
                                ++compared;
                            }
                        }
                    }
                }
            }
        }
        return 0;
    });
    EXPECT_GT(compared, 10000);
}

// Given only the start of an item's text (its preview, cut from a longer text), the test answers 1 where
// that start holds every term, and 2 where a term is not found in it, nor in the title or application
// name: the whole text has to decide. A term at the start's very end is not taken as found, as the
// character after it may yet change it. A body of the item's own is always whole.
TEST(SearchQueryTest, ItemPhraseTestOfATextCutShortLeavesWhatItDoesNotFindToTheWholeText)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QString start = QStringLiteral("alpha beta gamma epsilon zeta");
    struct Case {
        const char* title;
        std::optional<QString> ownBody;
        bool cut;
        QStringList terms;
        qint64 expected;
    };
    const std::vector<Case> cases{
        {"", std::nullopt, true, {"beta"}, 1},
        {"", std::nullopt, true, {"BETA", "epsilon"}, 1},
        {"", std::nullopt, true, {"omega"}, 2},
        {"", std::nullopt, true, {"beta", "omega"}, 2},
        {"", std::nullopt, true, {"zeta"}, 2},
        {"", std::nullopt, false, {"zeta"}, 1},
        {"", std::nullopt, false, {"omega"}, 0},
        {"Omega title", std::nullopt, true, {"omega", "beta"}, 1},
        {"", QStringLiteral("alpha"), true, {"omega"}, 0},
        {"", QStringLiteral("omega"), true, {"omega"}, 1},
    };
    ClipStoreTesting::writer(*store).read([&](Connection& db) {
        for (const Case& c : cases) {
            QList<SqlValue> arguments{QString::fromUtf8(c.title),
                                      c.ownBody ? SqlValue(*c.ownBody) : SqlValue(), start,
                                      qint64(c.cut ? 1 : 0)};
            for (const QString& term : c.terms)
                arguments.append(term);
            const QString sql = QStringLiteral("SELECT pellorin_item_contains_phrases(?, ?, ?, ?, 'Editor'") +
                                QStringLiteral(", ?").repeated(c.terms.size()) + u')';
            EXPECT_EQ(std::get<qint64>(db.fetchValue(sql, arguments)->storage()), c.expected)
                << c.terms.join(u' ').toStdString() << (c.cut ? " cut" : " whole");
        }
        // Called with fewer texts than it reads, the test fails the statement instead of reading past its
        // arguments.
        for (const char* sql : {"SELECT pellorin_item_contains_phrases('a', NULL)",
                                "SELECT pellorin_item_contains_phrases('a', NULL, 'b', 0)",
                                "SELECT pellorin_contains_phrases('a')"})
            EXPECT_THROW(db.fetchValue(QString::fromUtf8(sql)), DatabaseError) << sql;
        return 0;
    });
}

// The conditions run against a real full-text table of the same shape, holding its own texts (in the
// connection's temporary schema, where the name clip_fts finds it first): every term must be found,
// literally, in any letter case.
TEST(SearchQueryTest, ConditionsFindTextLiterallyInTheFullTextTable)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QStringList bodies{
        QStringLiteral("Hello World"), QStringLiteral("ёлка и Ёж"),   QStringLiteral("100% sure"),
        QStringLiteral("snake_case"),  QStringLiteral("C:\\path"),    QStringLiteral("say \"hi\" now"),
        QStringLiteral("ÜBER straße"), QStringLiteral("a-b (c) *d*"),
    };
    ClipStoreTesting::writer(*store).write([&](Connection& db) {
        db.execute(
            QStringLiteral("CREATE VIRTUAL TABLE temp.clip_fts USING fts5(itemID UNINDEXED, title, body, "
                           "appName, tokenize = 'trigram')"));
        for (int i = 0; i < bodies.size(); ++i)
            db.execute(
                QStringLiteral("INSERT INTO clip_fts (itemID, title, body, appName) VALUES (?, '', ?, ?)"),
                {qint64(i), SearchFolding::normalize(bodies[i]),
                 i == 0 ? QStringLiteral("Ёditor") : QString()});
    });
    const auto find = [&](const QString& text) {
        const auto condition = SearchQuery::build(SearchFolding::normalize(text));
        return ClipStoreTesting::writer(*store).read([&](Connection& db) {
            QList<qint64> ids;
            db.forEachRow(QStringLiteral("SELECT itemID FROM clip_fts WHERE ") + condition->sql +
                              QStringLiteral(" ORDER BY itemID"),
                          condition->arguments, [&](const Row& row) { ids.append(row.int64(0)); });
            return ids;
        });
    };
    EXPECT_EQ(find(QStringLiteral("hello")), QList<qint64>{0});
    EXPECT_EQ(find(QStringLiteral("WORLD he")), QList<qint64>{0});
    EXPECT_EQ(find(QStringLiteral("елка")), QList<qint64>{1});
    EXPECT_EQ(find(QStringLiteral("ЁЛКА")), QList<qint64>{1});
    EXPECT_EQ(find(QStringLiteral("еж")), QList<qint64>{1});
    EXPECT_EQ(find(QStringLiteral("%")), QList<qint64>{2});
    EXPECT_EQ(find(QStringLiteral("_")), QList<qint64>{3});
    EXPECT_EQ(find(QStringLiteral("\\")), QList<qint64>{4});
    EXPECT_EQ(find(QStringLiteral("\"hi\"")), QList<qint64>{5});
    EXPECT_EQ(find(QStringLiteral("über")), QList<qint64>{6});
    EXPECT_EQ(find(QStringLiteral("üb")), QList<qint64>{6});
    EXPECT_EQ(find(QStringLiteral("(c) *d*")), QList<qint64>{7});
    // The application name is stored unfolded, while the search text is folded: IO there is out of reach.
    EXPECT_EQ(find(QStringLiteral("Ёd")), QList<qint64>{});
    EXPECT_EQ(find(QStringLiteral("ed")), QList<qint64>{});
    EXPECT_EQ(find(QStringLiteral("di")), QList<qint64>{0});
    for (const char* syntax :
         {"\"", "\"\"\"", "NEAR(", "a*", "-abc", "(((", "'; DROP TABLE clip_item; --", "AND OR NOT", "^ab"})
        EXPECT_NO_THROW(find(QString::fromUtf8(syntax))) << syntax;
}

// A scan for short terms tests them with pellorin_contains_terms; it must answer exactly as the
// condition's LIKE over pellorin_lower does, for every kind of value and every awkward character.
TEST(SearchQueryTest, ContainsTermsAgreesWithTheConditionForShortTerms)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QList<SqlValue> values{
        SqlValue(),
        QString(),
        QStringLiteral("Hello World, this is a longer ASCII text"),
        QStringLiteral("İstanbul \u212Aelvin ÅNGSTRÖM"),
        QStringLiteral("ёлка и Ёж, СЧЁТ № 5"),
        QStringLiteral("100% sure_snake\\path"),
        QStringLiteral("emoji 😀 and 👨‍👩‍👧 here"),
        QByteArray("Bytes ABC"),
        QByteArray("bad \xFF bytes zz"),
        SqlValue(qint64(42)),
    };
    const QStringList searches{
        QStringLiteral("h"),   QStringLiteral("LD"),    QStringLiteral("i"),  QStringLiteral("i\u0307"),
        QStringLiteral("k"),   QStringLiteral("å"),     QStringLiteral("ст"), QStringLiteral("е"),
        QStringLiteral("№"),   QStringLiteral("%"),     QStringLiteral("_"),  QStringLiteral("\\"),
        QStringLiteral("😀"),   QStringLiteral("ab"),    QStringLiteral("zz"), QStringLiteral("4"),
        QStringLiteral("h w"), QStringLiteral("zz bb"), QStringLiteral("qx"),
    };
    for (const QString& search : searches) {
        const auto condition = SearchQuery::build(SearchFolding::normalize(search));
        ASSERT_TRUE(condition && !SearchQuery::usesTrigramIndex(*condition)) << search.toStdString();
        for (qsizetype t = 0; t < values.size(); ++t) {
            const SqlValue& title = values[t];
            for (qsizetype b = 0; b < values.size(); b += 3) {
                const SqlValue& body = values[b];
                const SqlValue& app = values[(b + 1) % values.size()];
                // Placeholders are numbered in the order of the text: the condition's come first.
                QList<SqlValue> likeArguments = condition->arguments;
                likeArguments.append({title, body, app});
                const SqlValue viaLike =
                    scalar(*store,
                           QStringLiteral("SELECT coalesce((") + condition->sql +
                               QStringLiteral("), 0) FROM (SELECT ? AS title, ? AS body, ? AS appName)"),
                           likeArguments);
                QList<SqlValue> termArguments{title, body, app};
                for (const QString& term : condition->shortTerms)
                    termArguments.append(term);
                QString call = QStringLiteral("SELECT pellorin_contains_terms(?, ?, ?");
                for (qsizetype i = 0; i < condition->shortTerms.size(); ++i)
                    call += QStringLiteral(", ?");
                EXPECT_EQ(scalar(*store, call + u')', termArguments), viaLike)
                    << search.toStdString() << ": title " << t << ", body " << b;
            }
        }
        // Many rows in one statement, where what is made of a term at the first row is kept for the rest.
        if (condition->shortTerms.size() == 1) {
            QStringList rows;
            QList<SqlValue> arguments{condition->shortTerms.first(), condition->arguments.first()};
            for (qsizetype i = 0; i < values.size(); ++i) {
                rows.append(QStringLiteral("(?%1)").arg(i + 3));
                arguments.append(values[i]);
            }
            const SqlValue agreeing = scalar(
                *store,
                QStringLiteral("SELECT sum(pellorin_contains_terms(column1, NULL, NULL, ?1) = "
                               "coalesce(pellorin_lower(column1) LIKE ?2 ESCAPE '\\', 0)) FROM (VALUES ") +
                    rows.join(u',') + u')',
                arguments);
            EXPECT_EQ(agreeing, SqlValue(qint64(values.size()))) << search.toStdString();
        }
    }
}
