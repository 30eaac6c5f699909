#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/Database/Database.h"
#include "PellorinStorage/SearchPhrases.h"
#include "PellorinStorage/SearchQuery.h"
#include "PellorinStorage/SearchRestriction.h"
#include "PellorinStorage/SearchSignature.h"
#include "PellorinCore/ClipQuery.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Pellorin;
using namespace PellorinStorageTest;

namespace {

struct Stored {
    QUuid id;
    QString text;
    QString appName;
    ClipKind kind;
    QDateTime lastUsed;
    bool live = true;
};

QList<QUuid> ids(const QList<ClipItem>& items)
{
    QList<QUuid> result;
    for (const ClipItem& item : items)
        result.append(item.id);
    return result;
}

// The page a test of every item gives: the live items of the kinds whose text or application name holds
// every term in lower case, most recently used first.
QList<QUuid> expectedPage(QList<Stored> stored, const QStringList& terms, const QSet<ClipKind>& kinds,
                          qint64 limit)
{
    const auto holds = [&](const Stored& s) {
        return std::all_of(terms.cbegin(), terms.cend(), [&](const QString& term) {
            const QString t = term.toLower();
            return s.text.toLower().contains(t) || s.appName.toLower().contains(t);
        });
    };
    stored.removeIf([&](const Stored& s) { return !s.live || !kinds.contains(s.kind) || !holds(s); });
    std::sort(stored.begin(), stored.end(), [](const Stored& a, const Stored& b) {
        return a.lastUsed != b.lastUsed ? a.lastUsed > b.lastUsed : a.id.toRfc4122() < b.id.toRfc4122();
    });
    QList<QUuid> page;
    for (const Stored& s : stored.first(std::min<qsizetype>(limit, stored.size())))
        page.append(s.id);
    return page;
}

} // namespace

// A page of one kind other than plain text walks that kind's items in order of use and passes over those
// whose signature lacks a character of the terms. Colors hold few letters, some were copied from an
// application whose name holds others (found by it, and by two of its letters that do not follow each
// other only where a text does hold them), links hold capitals and letters that lower to ASCII, one text
// is longer than its preview with the term past it, one item lost its signature; old items were used
// again and some deleted. Every page equals what a test of every item gives. Words the index folds apart
// from the lowering of the texts (a long s, a Kelvin sign) are found all the same.
TEST(KindSearchTest, ShortTermsAmongOneKindAnswerAsAFullFilterWould)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    QList<Stored> stored;
    const auto add = [&](const QString& text, qint64 second, const QString& appName = QString()) {
        std::optional<QString> bundleID;
        std::optional<QString> name;
        if (!appName.isEmpty()) {
            bundleID = QStringLiteral("org.") + appName;
            name = appName;
        }
        const auto result = store->ingest(textClip(text, at(second), bundleID, name), false);
        ASSERT_TRUE(result && result->kind == ClipStore::IngestResult::Kind::inserted) << text.toStdString();
        const auto item = store->item(result->itemID());
        ASSERT_TRUE(item);
        stored.append(Stored{result->itemID(), text, appName, item->kind, at(second)});
    };
    qint64 second = 1000;
    for (int i = 0; i < 2000; ++i, ++second) {
        switch (i % 5) {
        case 0:
            add(QStringLiteral("#%1").arg(quint32(i * 2654435761u) % 0xFFFFFF, 6, 16, QChar(u'0')).toUpper(),
                second, i % 10 == 0 ? QStringLiteral("Firefox") : QString());
            break;
        case 1:
            add(QStringLiteral("https://example.org/Page-%1").arg(i), second,
                i % 7 == 1 ? QStringLiteral("Web") : QString());
            break;
        default:
            add(QStringLiteral("plain words %1 fx ab special kelvin").arg(i), second);
        }
    }
    add(QStringLiteral("https://example.org/\u212Aelvin-\u0130stanbul"), second++);
    add(QStringLiteral("http://example.org/\u017Fpecial"), second++);
    add(QStringLiteral("https://example.org/") + QStringLiteral("a").repeated(2500) + QStringLiteral("zq"),
        second++);
    add(QStringLiteral("https://example.org/unsigned-zq"), second++);
    add(QStringLiteral("rgb(10, 20, 30)"), second++);
    for (const Stored& s : stored.last(5))
        ASSERT_NE(s.kind, ClipKind::text) << s.text.toStdString();
    ClipStoreTesting::writer(*store).write([&](Connection& db) {
        db.execute(QStringLiteral("UPDATE clip_item SET searchSignature = NULL WHERE id = ?"),
                   {stored[stored.size() - 2].id});
    });
    for (const int old : {5, 16, 40, 101}) {
        store->markUsed(stored[old].id, at(second));
        stored[old].lastUsed = at(second++);
    }
    for (const int gone : {10, 21, 500}) {
        ClipStoreTesting::writer(*store).write([&](Connection& db) {
            db.execute(QStringLiteral("UPDATE clip_item SET deletedAt = ? WHERE id = ?"),
                       {at(second), stored[gone].id});
        });
        stored[gone].live = false;
    }

    for (const char* search :
         {"x", "fx", "ox", "ab", "a0", "#a", "0 f", "k", "\u0130", "zq", "q", "e-", "2"}) {
        for (const ClipKind kind : {ClipKind::color, ClipKind::link, ClipKind::text}) {
            for (const qint64 limit : {3, 50, 400}) {
                const QString text = QString::fromUtf8(search);
                EXPECT_EQ(ids(store->items(ClipQuery(text, {kind}, limit))),
                          expectedPage(stored, text.split(u' '), {kind}, limit))
                    << search << " " << ClipKinds::rawValue(kind).toStdString() << " " << limit;
            }
        }
    }
    // Words a thousand texts and more hold, found by the index's folding: a page of one kind equals the
    // page of every kind, checked against a test of every item elsewhere, with the other kinds taken out.
    for (const char* search : {"special", "KELVIN", "example", "words", "firefox", "plain fx", "page-1 e"}) {
        const QString text = QString::fromUtf8(search);
        const QList<ClipItem> everyKind = store->items(ClipQuery(text, {}, 100000));
        for (const ClipKind kind : {ClipKind::color, ClipKind::link, ClipKind::text}) {
            for (const qint64 limit : {3, 50, 400}) {
                QList<QUuid> page;
                for (const ClipItem& item : everyKind) {
                    if (item.kind == kind && page.size() < limit)
                        page.append(item.id);
                }
                EXPECT_EQ(ids(store->items(ClipQuery(text, {kind}, limit))), page)
                    << search << " " << ClipKinds::rawValue(kind).toStdString() << " " << limit;
            }
        }
    }
    // Without a term the page is the kind's items in order of use as well.
    for (const qint64 limit : {1, 300, 1000})
        EXPECT_EQ(ids(store->items(ClipQuery(QString(), {ClipKind::color}, limit))),
                  expectedPage(stored, {}, {ClipKind::color}, limit));
}

// What the short-term test finds in a text, the text's signature holds every character of: case that
// lowers to ASCII from beyond it, a capital that lowers to two characters, characters of other scripts and
// beyond the BMP, a nul. A letter or digit of ASCII has a bit of its own: a text lacking it is ruled out,
// as a text of ASCII alone is for a character beyond it.
// A character not assigned yet makes the signature say nothing.
TEST(KindSearchTest, ASignatureHoldsEveryCharacterTheTextsHoldOnceLowered)
{
    auto db = Database::openInMemory(ClipStoreTesting::configuration());
    struct Case {
        QByteArray text;
        const char* term;
    };
    const std::vector<Case> cases{
        {"ABC", "bc"},
        {"#A0FF3C", "a0"},
        {"\xE2\x84\xAA"
         "elvin",
         "k"},
        {"\xC4\xB0stanbul", "i\xCC\x87"},
        {"\xD0\x81\xD0\x96", "\xD0\xB6"},
        {"\xCE\xA3\xCE\xA9", "\xCF\x89"},
        {QByteArray("ab\0cd", 5), "cd"},
        {"emoji \xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80"},
        {"a\xCD\xB8"
         "b",
         "\xCD\xB8"},
    };
    db->read([&](Connection& c) {
        for (const Case& k : cases) {
            const QString term = QString::fromUtf8(k.term);
            const qint64 bits = SearchSignature::ofTerms({term});
            for (const int place : {0, 1, 2}) {
                QList<SqlValue> texts{QString(), QString(), QString()};
                texts[place] = QString::fromUtf8(k.text);
                const QList<SqlValue> arguments{texts[0], texts[1], texts[2], term};
                ASSERT_EQ(
                    c.fetchValue(QStringLiteral("SELECT pellorin_contains_terms(?, ?, ?, ?)"), arguments),
                    SqlValue(qint64(1)))
                    << k.text.toStdString();
                const auto signature =
                    c.fetchValue(QStringLiteral("SELECT pellorin_search_signature(?, ?, ?)"),
                                 {texts[0], texts[1], texts[2]});
                ASSERT_TRUE(signature);
                const qint64 held = std::get<qint64>(signature->storage());
                EXPECT_EQ(held & bits, bits) << k.text.toStdString() << " " << place;
            }
        }
        const qint64 color = std::get<qint64>(
            c.fetchValue(QStringLiteral("SELECT pellorin_search_signature('#A0FF3C  ', '', NULL)"))
                ->storage());
        // A character no table knows yet may lower to anything once one does.
        EXPECT_EQ(c.fetchValue(QStringLiteral("SELECT pellorin_search_signature('a\u0378b', '', '')")),
                  SqlValue(SearchSignature::unknown));
        // A text of ASCII alone, signs and all, is ruled out for any character beyond it.
        const qint64 link = std::get<qint64>(
            c
                .fetchValue(QStringLiteral(
                    "SELECT pellorin_search_signature('https://a.b/c-d_e?f=g&h#i%j~k(l)m,n;o!p@q$r*s+t', "
                    "'', '[x]{y}<z>|\\^`''\"')"))
                ->storage());
        for (const char* beyond : {"ж", "ξ", "é", "中", "😀", "ё", "ї"})
            EXPECT_NE(link & SearchSignature::ofTerms({QString::fromUtf8(beyond)}),
                      SearchSignature::ofTerms({QString::fromUtf8(beyond)}))
                << beyond;
        for (const char* absent : {"x", "g", "q", "z", "9"})
            EXPECT_NE(color & SearchSignature::ofTerms({QString::fromUtf8(absent)}),
                      SearchSignature::ofTerms({QString::fromUtf8(absent)}))
                << absent;
    });
}

// A word is found where the index's folding of a text holds it, and a page of one kind rules texts out by
// the ASCII characters of its words: every character beyond ASCII that the index folds into one of those
// must give its signature that character's bit, whatever the index's tables come to hold.
TEST(KindSearchTest, EveryCharacterTheIndexFoldsIntoASCIIHasThatBitInItsSignature)
{
    auto db = Database::openInMemory(ClipStoreTesting::configuration());
    db->read([&](Connection& c) {
        int intoAscii = 0;
        // The planes that hold letters of any script; the rest hold ideographs, tags and private use.
        for (char32_t cp = 0x80; cp <= 0x1FFFF; ++cp) {
            if (cp >= 0xD800 && cp < 0xE000)
                continue;
            const QString character = QString::fromUcs4(&cp, 1);
            const std::string folded =
                SearchPhrases::foldings(c, "__" + character.toStdString() + "__").first;
            QString ascii;
            for (const char byte : folded) {
                if (byte != '_' && static_cast<unsigned char>(byte) < 0x80)
                    ascii += QChar(byte);
            }
            if (ascii.isEmpty())
                continue;
            ++intoAscii;
            const qint64 needed = SearchSignature::ofLongTerms({ascii});
            const qint64 held = std::get<qint64>(
                c.fetchValue(QStringLiteral("SELECT pellorin_search_signature(?, '', '')"), {character})
                    ->storage());
            EXPECT_EQ(held & needed, needed) << "U+" << std::hex << unsigned(cp);
        }
        // The long s and the Kelvin sign, today.
        EXPECT_GE(intoAscii, 2);
    });
}
