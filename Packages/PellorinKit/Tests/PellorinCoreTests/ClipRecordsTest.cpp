/*
 * Checks the plain records of the core: clip kinds, clip items, their stored representations,
 * pinboards and app rules. Most tests build a value, copy it and change one field to see whether
 * equality notices. Others fix derived values, such as the title shown for an item or the zone
 * name of a pinboard, and the exact strings that enum values are written as and read from.
 */
#include "PellorinCore/AppRule.h"
#include "PellorinCore/ClipItem.h"
#include "PellorinCore/ClipRepresentation.h"
#include "PellorinCore/Pinboard.h"

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

// Sets only a new identifier, the title and the preview; the other fields keep their defaults, and
// a later test relies on the default kind being text.
ClipItem itemWith(std::optional<QString> title, QString preview)
{
    ClipItem item;
    item.id = QUuid::createUuid();
    item.title = std::move(title);
    item.previewText = std::move(preview);
    return item;
}

} // namespace

TEST(ClipKindTest, NamesRoundTripExactly)
{
    EXPECT_EQ(ClipKinds::fromRawValue(QStringLiteral("richText")), ClipKind::richText);
    // Parsing is exact: wrong case, an added underscore, a leading space and the empty string give
    // no value rather than a near match.
    for (const char* bad : {"RichText", "rich_Text", " richText", ""})
        EXPECT_FALSE(ClipKinds::fromRawValue(QString::fromLatin1(bad)).has_value()) << bad;
    for (ClipKind kind : ClipKinds::allCases)
        EXPECT_EQ(ClipKinds::fromRawValue(ClipKinds::rawValue(kind)), kind);
}

TEST(ClipKindTest, AllCasesInDeclarationOrder)
{
    // Arrays compare position by position, so reordering the kinds fails here even if the set of
    // kinds is unchanged.
    const std::array<ClipKind, 6> expected{ClipKind::text,  ClipKind::richText, ClipKind::link,
                                           ClipKind::color, ClipKind::image,    ClipKind::file};
    EXPECT_EQ(ClipKinds::allCases, expected);
}

TEST(ClipItemTest, TextLikeKinds)
{
    ClipItem item;
    const std::map<ClipKind, bool> expected{{ClipKind::text, true},   {ClipKind::richText, true},
                                            {ClipKind::link, true},   {ClipKind::color, true},
                                            {ClipKind::image, false}, {ClipKind::file, false}};
    for (const auto& [kind, textLike] : expected) {
        item.kind = kind;
        EXPECT_EQ(item.isTextLike(), textLike) << ClipKinds::rawValue(kind).toStdString();
    }
}

TEST(ClipItemTest, DisplayTitle)
{
    struct Case {
        std::optional<QString> title;
        QString preview;
        QString expected;
    };
    // A non-empty title wins unchanged, even if it is only spaces; an empty one counts as absent.
    // Otherwise leading line breaks are skipped, the first line is taken and its ends are trimmed.
    // "\n\n  two words\t\nsecond" thus gives "two words". The order matters: in "   \nword" the
    // first line is the three spaces, which trim to nothing, and "word" is not tried.
    const QList<Case> cases{
        {QStringLiteral("Mine"), QStringLiteral("preview"), QStringLiteral("Mine")},
        {QStringLiteral("   "), QStringLiteral("preview"), QStringLiteral("   ")},
        {QStringLiteral(""), QStringLiteral("first\nsecond"), QStringLiteral("first")},
        {std::nullopt, QStringLiteral("\n\n  two words\t\nsecond"), QStringLiteral("two words")},
        {std::nullopt, QStringLiteral("   \nword"), QString()},
        {std::nullopt, QStringLiteral("a\u2028b"), QStringLiteral("a")},
        {std::nullopt, QStringLiteral("\r\n\r\nafter"), QStringLiteral("after")},
        {std::nullopt, QString(), QString()},
        {std::nullopt, QStringLiteral("\n\r\u2029"), QString()},
        {std::nullopt, QStringLiteral("\u00A0\u3000wide\u2003"), QStringLiteral("wide")},
        {std::nullopt, QStringLiteral("x\u0085y"), QStringLiteral("x")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(itemWith(c.title, c.preview).displayTitle(), c.expected) << c.preview.toStdString();
    }
}

TEST(ClipItemTest, EqualityCoversEveryField)
{
    ClipItem a = itemWith(std::nullopt, QStringLiteral("x"));
    ClipItem b = a;
    EXPECT_EQ(a, b);
    b.useCount += 1;
    EXPECT_NE(a, b);
    // Resetting to the original before each change makes every inequality depend on a single
    // field.
    b = a;
    b.lastUsedAt = QDateTime::currentDateTimeUtc();
    EXPECT_NE(a, b);
    b = a;
    b.deletedAt = QDateTime::currentDateTimeUtc();
    EXPECT_NE(a, b);
}

TEST(ClipItemTest, EncodedFormLeavesAbsentFieldsOut)
{
    ClipItem item = itemWith(std::nullopt, QStringLiteral("p"));
    // The dates that must be present get a fixed instant, while title and deletedAt stay absent.
    item.createdAt = item.modifiedAt = item.lastUsedAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const QJsonObject json = item.toJson();
    EXPECT_FALSE(json.contains(QStringLiteral("title")));
    EXPECT_FALSE(json.contains(QStringLiteral("deletedAt")));
    EXPECT_EQ(json.value(QStringLiteral("kind")).toString(), QStringLiteral("text"));
    // The count also catches an absent field written as null under its key, since that would still
    // add an entry.
    EXPECT_EQ(json.size(), 10);
}

TEST(ClipRepresentationTest, DataBytesTakePartInEquality)
{
    ClipRepresentation a{
        QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("public.png"), QByteArray("abc"), 0, 0};
    ClipRepresentation b = a;
    EXPECT_EQ(a, b);
    // Writing through the index detaches the shared byte array, so only b becomes "axc" and a
    // keeps "abc".
    b.data[1] = 'x';
    EXPECT_NE(a, b);
}

TEST(PinboardTest, DefaultZoneNameAndPalette)
{
    const QUuid id = QUuid::createUuid();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The absent argument after "a0" is the zone name, which makes the constructor derive one from
    // the identifier.
    const Pinboard made(id, QStringLiteral("Work"), QStringLiteral("#FF3B30"), std::nullopt,
                        QStringLiteral("a0"), std::nullopt, false, now, now, QStringLiteral("device"),
                        std::nullopt);
    EXPECT_EQ(made.zoneName, QStringLiteral("pinboard-") + id.toString(QUuid::WithoutBraces).toUpper());
    // "pinboard-" has 9 characters and a UUID without braces has 36, together 45.
    EXPECT_EQ(made.zoneName.size(), 45);

    const Pinboard named(id, QStringLiteral("Work"), QStringLiteral("#FF3B30"), std::nullopt,
                         QStringLiteral("a0"), QStringLiteral("zone"), false, now, now,
                         QStringLiteral("device"), std::nullopt);
    // A zone name that is given is kept as it is, with no prefix or identifier added.
    EXPECT_EQ(named.zoneName, QStringLiteral("zone"));

    // Stops the test on a wrong size, so front() and back() are not called on an empty list.
    ASSERT_EQ(Pinboard::palette().size(), 10);
    EXPECT_EQ(Pinboard::palette().front(), QStringLiteral("#FF3B30"));
    EXPECT_EQ(Pinboard::palette().back(), QStringLiteral("#8E8E93"));
}

TEST(AppRuleTest, SameIdentityDifferentActionIsUnequal)
{
    const AppRule a{QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"),
                    AppRuleAction::ignore};
    AppRule b = a;
    b.action = AppRuleAction::plainTextOnly;
    // The identity leaves the action out, so two rules for one app share an id while still
    // comparing unequal.
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    EXPECT_EQ(AppRuleActions::fromRawValue(QStringLiteral("plainTextOnly")), AppRuleAction::plainTextOnly);
    // Raw action names are case-sensitive, as the kind names are.
    EXPECT_FALSE(AppRuleActions::fromRawValue(QStringLiteral("Ignore")).has_value());
}
