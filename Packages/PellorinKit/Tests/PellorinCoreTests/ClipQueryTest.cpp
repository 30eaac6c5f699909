/*
 * Pins down how a search query compares, hashes and trims its text. The tests start from the same
 * small query and change copies of it, so a difference can be traced to the field just touched.
 * Equality and hash are checked together because queries serve as set keys, where equal values
 * must hash alike.
 */
#include "PellorinCore/ClipQuery.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Pellorin;

namespace {

// Returns a fresh value on each call, so a test may change its copy without touching another's.
ClipQuery baseQuery()
{
    return ClipQuery(QStringLiteral("needle"), {ClipKind::text}, 200);
}

} // namespace

TEST(ClipQueryTest, OptionalFieldsDefaultToAbsent)
{
    const ClipQuery query = baseQuery();
    EXPECT_FALSE(query.pinboardID.has_value());
    EXPECT_FALSE(query.sourceAppBundleID.has_value());
    // The short constructor must give the same value as the long one with both optional fields
    // passed as absent.
    EXPECT_EQ(query, ClipQuery(QStringLiteral("needle"), std::nullopt, {ClipKind::text}, std::nullopt, 200));
}

TEST(ClipQueryTest, KindsCompareAndHashAsSets)
{
    ClipQuery a = baseQuery();
    ClipQuery b = baseQuery();
    a.kinds.clear();
    b.kinds.clear();
    // The same four kinds go in forwards and then backwards, so an equality or hash that depended
    // on insertion order would fail below.
    for (ClipKind kind : {ClipKind::image, ClipKind::link, ClipKind::file, ClipKind::color})
        a.kinds.insert(kind);
    for (ClipKind kind : {ClipKind::color, ClipKind::file, ClipKind::link, ClipKind::image})
        b.kinds.insert(kind);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Equal queries must also agree under a non-default seed.
    EXPECT_EQ(qHash(a, 7), qHash(b, 7));
}

TEST(ClipQueryTest, EveryFieldTakesPartInEqualityAndHash)
{
    const ClipQuery base = baseQuery();
    const QUuid board = QUuid::createUuid();
    // Each entry is applied to its own copy of the base, so one change cannot hide or cancel
    // another.
    const QList<std::function<void(ClipQuery&)>> changes{
        [](ClipQuery& q) { q.searchText = QStringLiteral("needle "); },
        [&](ClipQuery& q) { q.pinboardID = board; },
        [](ClipQuery& q) { q.pinboardID = QUuid(); }, // the null UUID is still a pinboard
        [](ClipQuery& q) { q.kinds.insert(ClipKind::image); },
        [](ClipQuery& q) { q.kinds.clear(); }, // every kind, not the same as text alone
        [](ClipQuery& q) { q.sourceAppBundleID = QStringLiteral("a.b"); },
        [](ClipQuery& q) { q.sourceAppBundleID = QString(); }, // present but empty differs from absent
        [](ClipQuery& q) { q.limit = 201; },
    };
    // Starts with the base hash; eight changes with distinct hashes bring the set to nine.
    QSet<size_t> hashes{qHash(base)};
    for (qsizetype i = 0; i < changes.size(); ++i) {
        ClipQuery changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
        hashes.insert(qHash(changed));
    }
    // Not a promise of the hash, but a collision among these few would point at a field left out.
    EXPECT_EQ(hashes.size(), changes.size() + 1);
}

TEST(ClipQueryTest, UsableAsHashKey)
{
    // The two equal queries collapse into one entry, and the one with a pinboard adds the second.
    QSet<ClipQuery> set{baseQuery(), baseQuery()};
    ClipQuery other = baseQuery();
    other.pinboardID = QUuid::createUuid();
    set.insert(other);
    EXPECT_EQ(set.size(), 2);
}

TEST(ClipQueryTest, TrimmedSearch)
{
    struct Case {
        QString text;
        QString expected;
    };
    // Only the ends are trimmed: Unicode spaces and line separators go, inner runs of spaces stay.
    const QList<Case> cases{
        {QStringLiteral("  \n"), QString()},
        {QString(), QString()},
        {QStringLiteral("\t\r\n a b \r\n"), QStringLiteral("a b")},
        {QStringLiteral("\u00A0\u2003word\u3000\u2028\u2029\u0085"), QStringLiteral("word")},
        {QStringLiteral("\u200Bword"), QStringLiteral("\u200Bword")}, // a zero-width space is no white space
        {QStringLiteral("in  side"), QStringLiteral("in  side")},
    };
    for (const Case& c : cases) {
        ClipQuery query = baseQuery();
        query.searchText = c.text;
        EXPECT_EQ(query.trimmedSearch(), c.expected) << c.text.toStdString();
        // Trimming returns a new string and must leave the stored text as typed.
        EXPECT_EQ(query.searchText, c.text);
    }
}
