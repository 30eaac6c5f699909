#include "PellorinCore/FractionalIndex.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Pellorin;

namespace {

using Key = std::optional<QString>;

Key key(const char* text)
{
    return text ? Key(QString::fromLatin1(text)) : std::nullopt;
}

// Byte order of the UTF-8 form, as the database compares the stored keys.
bool lessBytes(const QString& a, const QString& b)
{
    return a.toUtf8() < b.toUtf8();
}

bool madeOfDigits(const QString& k)
{
    return !k.isEmpty() && std::all_of(k.cbegin(), k.cend(), [](QChar c) {
        return c.unicode() < 128 &&
               FractionalIndex::digits.find(static_cast<char>(c.unicode())) != std::string_view::npos;
    });
}

void expectValidKey(const QString& k)
{
    EXPECT_TRUE(madeOfDigits(k)) << k.toStdString();
    EXPECT_FALSE(k.endsWith(u'0')) << k.toStdString();
}

} // namespace

TEST(FractionalIndexTest, WorkedValues)
{
    struct Case {
        const char* lower;
        const char* upper;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "V"}, {"V", nullptr, "l"},  {nullptr, "V", "G"},   {"V", "X", "W"},
        {"V", "W", "VV"},        {"A", "B", "AV"},     {"AV", "B", "Al"},     {"Vl", "W", "Vt"},
        {"y", "zz", "z"},        {"12", "2", "1W"},    {"V", "V5", "V3"},     {"V", "V0A", "V05"},
        {"V5", "V6", "V5V"},     {nullptr, "1", "0V"}, {nullptr, "0V", "0G"}, {"z", nullptr, "zV"},
        {"V", "V", "l"},         {"W", "V", "l"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FractionalIndex::between(key(c.lower), key(c.upper)), QString::fromLatin1(c.expected))
            << (c.lower ? c.lower : "<absent>") << " .. " << (c.upper ? c.upper : "<absent>");
    }
}

TEST(FractionalIndexTest, AppendAndPrependSequences)
{
    QStringList appended;
    QStringList prepended;
    Key last;
    Key first;
    for (int i = 0; i < 14; ++i) {
        last = FractionalIndex::between(last, std::nullopt);
        first = FractionalIndex::between(std::nullopt, first);
        appended.append(*last);
        prepended.append(*first);
    }
    EXPECT_EQ(appended.mid(0, 8), QStringList({"V", "l", "t", "x", "z", "zV", "zl", "zt"}));
    EXPECT_EQ(prepended,
              QStringList({"V", "G", "8", "4", "2", "1", "0V", "0G", "08", "04", "02", "01", "00V", "00G"}));
}

// Long runs of insertions at one place: each new key lands next to the previous new one. The keys must
// stay strictly ordered, and a digit is added only when the room at the current length is used up
// (about one digit per five or six insertions: the halving of a 62-digit range).
TEST(FractionalIndexTest, LongRunsAtOnePlaceStayOrderedAndGrowByTheHalvingRate)
{
    enum class Place { end, front, rightAfterFixedLower, rightBeforeFixedUpper };
    constexpr int runLength = 5000;
    for (Place place :
         {Place::end, Place::front, Place::rightAfterFixedLower, Place::rightBeforeFixedUpper}) {
        SCOPED_TRACE(static_cast<int>(place));
        const QString fixedLower = QStringLiteral("V");
        const QString fixedUpper = QStringLiteral("W");
        QList<QString> list{fixedLower, fixedUpper}; // display order
        qsizetype newest = 0;
        for (int i = 0; i < runLength; ++i) {
            qsizetype at = 0; // insert before list[at]
            switch (place) {
            case Place::end:
                at = list.size();
                break;
            case Place::front:
                at = 0;
                break;
            case Place::rightAfterFixedLower:
                at = 1;
                break;
            case Place::rightBeforeFixedUpper:
                at = list.size() - 1;
                break;
            }
            const Key lower = at > 0 ? Key(list[at - 1]) : std::nullopt;
            const Key upper = at < list.size() ? Key(list[at]) : std::nullopt;
            const QString k = FractionalIndex::between(lower, upper);
            ASSERT_TRUE(!lower || lessBytes(*lower, k)) << i << ": " << k.toStdString();
            ASSERT_TRUE(!upper || lessBytes(k, *upper)) << i << ": " << k.toStdString();
            ASSERT_FALSE(k.endsWith(u'0')) << k.toStdString();
            list.insert(at, k);
            newest = at;
        }
        const QString& last = list[newest];
        EXPECT_TRUE(madeOfDigits(last));
        // 62 digits allow at most log2(62) < 6 halvings per digit; allow that rate plus the start.
        EXPECT_LE(last.size(), 2 + runLength / 5) << last.size();
        EXPECT_GE(last.size(), runLength / 7) << "suspiciously short: keys must be made the stored way";
        EXPECT_TRUE(std::is_sorted(list.cbegin(), list.cend(), lessBytes));
        EXPECT_EQ(std::adjacent_find(list.cbegin(), list.cend()), list.cend());
    }
}

TEST(FractionalIndexTest, RandomInsertionsKeepTheModelOrder)
{
    std::mt19937 random(20261212);
    QList<QString> list;
    for (int i = 0; i < 4000; ++i) {
        const qsizetype at = std::uniform_int_distribution<qsizetype>(0, list.size())(random);
        const Key lower = at > 0 ? Key(list[at - 1]) : std::nullopt;
        const Key upper = at < list.size() ? Key(list[at]) : std::nullopt;
        const QString k = FractionalIndex::between(lower, upper);
        expectValidKey(k);
        ASSERT_TRUE((!lower || lessBytes(*lower, k)) && (!upper || lessBytes(k, *upper)))
            << (lower ? lower->toStdString() : "-") << " < " << k.toStdString() << " < "
            << (upper ? upper->toStdString() : "-");
        list.insert(at, k);
    }
    QList<QString> sorted = list;
    std::sort(sorted.begin(), sorted.end(), lessBytes);
    EXPECT_EQ(sorted, list);
}

// Keys of the digit alphabet that between() did not make (for example trailing "0"s) still give a key
// strictly between them, except for the one case that has no room at all: an upper key that is the
// lower key followed only by "0"s.
TEST(FractionalIndexTest, ArbitraryDigitKeysInOrderGetAKeyBetween)
{
    std::mt19937 random(7);
    auto randomKey = [&] {
        const int length = std::uniform_int_distribution<int>(1, 6)(random);
        QString k;
        for (int i = 0; i < length; ++i) {
            // Favour a few digits so that shared prefixes and zeros are common.
            static constexpr std::string_view some = "0001VWz9A";
            const bool few = std::uniform_int_distribution<int>(0, 1)(random) == 0;
            const std::string_view from = few ? some : FractionalIndex::digits;
            k.append(
                QChar::fromLatin1(from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)]));
        }
        return k;
    };
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
        QString a = randomKey();
        QString b = randomKey();
        if (a == b)
            continue;
        if (lessBytes(b, a))
            std::swap(a, b);
        const QString tail = b.startsWith(a) ? b.mid(a.size()) : QString();
        if (b.startsWith(a) && std::all_of(tail.cbegin(), tail.cend(), [](QChar c) { return c == u'0'; }))
            continue; // no room between them
        const QString k = FractionalIndex::between(a, b);
        ASSERT_TRUE(lessBytes(a, k) && lessBytes(k, b))
            << a.toStdString() << " < " << k.toStdString() << " < " << b.toStdString();
        EXPECT_TRUE(lessBytes(a, FractionalIndex::between(a, std::nullopt))) << a.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 10000);
}

TEST(FractionalIndexTest, NoRoomAfterZeroPaddedKeyGivesAKeyAfterIt)
{
    EXPECT_EQ(FractionalIndex::between(std::nullopt, QStringLiteral("0")), QStringLiteral("0V"));
    EXPECT_EQ(FractionalIndex::between(QStringLiteral("V"), QStringLiteral("V0")), QStringLiteral("V0V"));
}

// Keys read from a damaged database: any text gives a non-empty key without failing or hanging.
TEST(FractionalIndexTest, DamagedKeysGiveAnAnswer)
{
    const QString huge = QString(200'000, u'z');
    const QList<Key> inputs{
        std::nullopt,
        QString(),
        QStringLiteral("~~~"),
        QStringLiteral(" "),
        QStringLiteral("ä"),
        QStringLiteral("\u00e9"),
        QStringLiteral("\u00ea"),
        QStringLiteral("a\u0000b"),
        QStringLiteral("000"),
        QStringLiteral("V-W"),
        QStringLiteral("\U0001F600"),
        huge,
        huge + QStringLiteral("y"),
    };
    for (const Key& lower : inputs) {
        for (const Key& upper : inputs) {
            const QString k = FractionalIndex::between(lower, upper);
            EXPECT_FALSE(k.isEmpty());
        }
    }
    // Characters outside the digits count as "0": the answer is still a key of the alphabet.
    EXPECT_EQ(FractionalIndex::between(QStringLiteral("~"), std::nullopt), QStringLiteral("V"));
    // A very long lower key is stepped past without recursion.
    const QString after = FractionalIndex::between(huge, std::nullopt);
    EXPECT_EQ(after.size(), huge.size() + 1);
    EXPECT_TRUE(lessBytes(huge, after));
}
