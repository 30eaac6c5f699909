/*
 * Checks the search rules on plain values, without building a widget: whether one entry matches a
 * query, how raw field text is trimmed, and how matches become result groups and a filtered
 * sidebar. A table of cases drives the matching test. The later tests share one fixed set of
 * blocks and entries and follow one path: effectiveQuery trims the text, found picks the entries,
 * then groups and visibleBlocks both take that list together with the query. Two helpers flatten
 * groups and blocks into string lists, so one expectation compares a whole layout.
 */
#include "VelmorSettingsUI/SettingsSearchItem.h"
#include "VelmorSettingsUI/SettingsSearchRule.h"

#include <gtest/gtest.h>

using namespace Velmor;

namespace {
// The name ends up in the gtest test name, so it must be unique in the table and made of letters,
// digits or underscores.
struct MatchCase {
    const char* name;
    SettingsSearchItem item;
    QString query;
    bool matches;
};

class SearchMatching : public ::testing::TestWithParam<MatchCase> {};

// Every entry gets the section id "storage". No case queries that word, so a match must come from
// the title, subtitle or keywords given here.
SettingsSearchItem item(const QString& title, std::optional<QString> subtitle = std::nullopt,
                        QStringList keywords = {})
{
    return SettingsSearchItem(QStringLiteral("storage"), title, std::move(subtitle), std::move(keywords));
}

// The keywords hold words and word stems that the title lacks, so a case can tell which field
// matched: "retent" can only come from "retention", and "хран" only from "хранен".
const SettingsSearchItem keepHistory =
    item(QStringLiteral("Keep History For"), std::nullopt,
         {QStringLiteral("retention"), QStringLiteral("истори"), QStringLiteral("хранен")});
} // namespace

TEST_P(SearchMatching, Matches)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(c.item.matches(c.query), c.matches) << qPrintable(c.query);
}

// Both sides must fold to the same form: "cre" plus a combining grave plus "me" equals the title's
// single è, and five full-width letters equal "panel". A query of accents alone folds to nothing,
// and since every string contains the empty string, it has to be refused explicitly, as the empty
// query is. The item takes spaces literally, so " retention " fails here; trimming belongs to
// effectiveQuery.
INSTANTIATE_TEST_SUITE_P(
    Matching, SearchMatching,
    ::testing::Values(
        MatchCase{"TitleAlone", item(QStringLiteral("Maximum Items")), QStringLiteral("items"), true},
        MatchCase{"LowerCaseFindsCapitals", keepHistory, QStringLiteral("history"), true},
        MatchCase{"UpperCaseFindsLower", keepHistory, QStringLiteral("RETENTION"), true},
        MatchCase{"CyrillicKeyword", keepHistory, QStringLiteral("истори"), true},
        MatchCase{"CyrillicKeywordAnyCase", keepHistory, QStringLiteral("ИСТОРИ"), true},
        MatchCase{"CyrillicPrefix", keepHistory, QStringLiteral("хран"), true},
        MatchCase{"KeywordNotShownAnywhere", keepHistory, QStringLiteral("retent"), true},
        MatchCase{"QueryWithoutAccentFindsAccented",
                  item(QStringLiteral("Sound"), std::nullopt, {QStringLiteral("café")}),
                  QStringLiteral("cafe"), true},
        MatchCase{"AccentedQueryFindsPlain", item(QStringLiteral("Resume")), QStringLiteral("Résumé"), true},
        MatchCase{"DecomposedAccentFindsComposed", item(QStringLiteral("Cr\u00E8me")),
                  QStringLiteral("cre\u0300me"), true},
        MatchCase{"CyrillicYoFoldsToYe", item(QStringLiteral("Отчёт")), QStringLiteral("отчет"), true},
        MatchCase{"FullWidthLettersFold", item(QStringLiteral("Panel Height")),
                  QStringLiteral("\uFF50\uFF41\uFF4E\uFF45\uFF4C"), true},
        MatchCase{"Subtitle",
                  item(QStringLiteral("Accessibility"), QStringLiteral("To paste into other apps.")),
                  QStringLiteral("other apps"), true},
        MatchCase{"SymbolKeyword",
                  item(QStringLiteral("Accessibility"), std::nullopt, {QStringLiteral("\u2318V")}),
                  QStringLiteral("\u2318v"), true},
        MatchCase{"NoMatch", keepHistory, QStringLiteral("sound"), false},
        MatchCase{"EmptyQueryMatchesNothing", keepHistory, QString(), false},
        MatchCase{"OnlyAccentsMatchNothing", keepHistory, QStringLiteral("\u0301\u0300"), false},
        MatchCase{"SpacesAreNotTrimmedByTheItem", keepHistory, QStringLiteral(" retention "), false}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// The trimmed set covers the space, the tab and wider blanks such as the no-break space U+00A0 and
// the em space U+2003, but not "\n". QString::trimmed would strip the line breaks too and fail the
// "\npause\n" case. Blanks between words stay.
TEST(SettingsSearchRuleTest, EffectiveQueryTrimsSpacesAndTabsButNotLineBreaks)
{
    EXPECT_EQ(SettingsSearchRule::effectiveQuery(QStringLiteral(" \t pause \u00A0")),
              QStringLiteral("pause"));
    // Text made only of blanks comes out empty, which the other rules treat as no search at all.
    EXPECT_EQ(SettingsSearchRule::effectiveQuery(QStringLiteral("   ")), QString());
    EXPECT_EQ(SettingsSearchRule::effectiveQuery(QStringLiteral("\t\u2003")), QString());
    EXPECT_EQ(SettingsSearchRule::effectiveQuery(QStringLiteral("\npause\n")), QStringLiteral("\npause\n"));
    EXPECT_EQ(SettingsSearchRule::effectiveQuery(QStringLiteral("two words ")), QStringLiteral("two words"));
}

namespace {
SettingsSectionInfo section(const char* id, const char* title)
{
    return {QString::fromLatin1(id), QString::fromLatin1(title), QStringLiteral("info"), Qt::gray};
}

// The order here, read block by block, is the order groups must come out in: general, privacy,
// storage, about.
const SettingsSearchRule::Blocks blocks = {
    {section("general", "General"), section("privacy", "Privacy")},
    {section("storage", "Storage")},
    {section("about", "About")},
};

// In provider order: an about entry before a general one, to show groups follow the sidebar.
const QList<SettingsSearchItem> entries = {
    SettingsSearchItem(QStringLiteral("about"), QStringLiteral("Event Log"), std::nullopt,
                       {QStringLiteral("log")}),
    SettingsSearchItem(QStringLiteral("general"), QStringLiteral("Sound on Copy"), std::nullopt,
                       {QStringLiteral("sound")}),
    SettingsSearchItem(QStringLiteral("privacy"), QStringLiteral("Pause Recording"), std::nullopt,
                       {QStringLiteral("pause")}),
    SettingsSearchItem(QStringLiteral("storage"), QStringLiteral("Clear History"), std::nullopt,
                       {QStringLiteral("clear")}),
    SettingsSearchItem(QStringLiteral("general"), QStringLiteral("Open at Login"), std::nullopt,
                       {QStringLiteral("login")}),
};

// Writes a "|" after each block, even one without sections, so an emptied block still shows: with
// only storage left the list is "|", "storage", "|", "|".
QStringList ids(const SettingsSearchRule::Blocks& visible)
{
    QStringList result;
    for (const auto& block : visible) {
        for (const auto& s : block)
            result.append(s.id);
        result.append(QStringLiteral("|"));
    }
    return result;
}

// Gives one "section:title,title" string per group. A group without entries leaves nothing after
// the colon, as in "storage:".
QStringList describe(const QList<SettingsSearchRule::ResultGroup>& groups)
{
    QStringList result;
    for (const auto& group : groups) {
        QStringList titles;
        for (const auto& entry : group.items)
            titles.append(entry.title);
        result.append(group.section.id + QLatin1Char(':') + titles.join(QLatin1Char(',')));
    }
    return result;
}
} // namespace

TEST(SettingsSearchRuleTest, FoundKeepsProviderOrderAndGroupsFollowTheSidebar)
{
    const QString query =
        QStringLiteral("o"); // in "Event Log", "Sound on Copy", "Open at Login", "History"...
    const auto found = SettingsSearchRule::found(entries, query);
    QStringList foundTitles;
    for (const auto& entry : found)
        foundTitles.append(entry.title);
    EXPECT_EQ(foundTitles, (QStringList{QStringLiteral("Event Log"), QStringLiteral("Sound on Copy"),
                                        QStringLiteral("Pause Recording"), QStringLiteral("Clear History"),
                                        QStringLiteral("Open at Login")}));
    // The general entries stand second and fifth in the found list, yet they share one group and
    // keep their relative order. About, found first, moves to the end.
    EXPECT_EQ(describe(SettingsSearchRule::groups(blocks, query, found)),
              (QStringList{QStringLiteral("general:Sound on Copy,Open at Login"),
                           QStringLiteral("privacy:Pause Recording"), QStringLiteral("storage:Clear History"),
                           QStringLiteral("about:Event Log")}));
}

// The "Clear History" entry belongs to the section id "storage" but is not found, so found does
// not look at section ids. The group still forms because groups checks the query against section
// titles as well, which is why it needs the query and not just the found list.
TEST(SettingsSearchRuleTest, SectionTitleAloneFormsAnEmptyGroupAndKeepsItsRow)
{
    const QString query = QStringLiteral("stora"); // "Storage" by its title alone
    const auto found = SettingsSearchRule::found(entries, query);
    EXPECT_TRUE(found.isEmpty());
    EXPECT_EQ(describe(SettingsSearchRule::groups(blocks, query, found)),
              QStringList{QStringLiteral("storage:")});
    // Blocks that lose all their sections stay as empty lists, so the number and position of
    // blocks do not change.
    EXPECT_EQ(ids(SettingsSearchRule::visibleBlocks(blocks, query, found)),
              (QStringList{QStringLiteral("|"), QStringLiteral("storage"), QStringLiteral("|"),
                           QStringLiteral("|")}));
}

TEST(SettingsSearchRuleTest, NothingMatchingEmptiesEveryBlock)
{
    const QString query = QStringLiteral("zzz");
    const auto found = SettingsSearchRule::found(entries, query);
    EXPECT_TRUE(SettingsSearchRule::groups(blocks, query, found).isEmpty());
    EXPECT_EQ(ids(SettingsSearchRule::visibleBlocks(blocks, query, found)),
              (QStringList{QStringLiteral("|"), QStringLiteral("|"), QStringLiteral("|")}));
}

// An empty query is not the same as one without matches: visibleBlocks hands back the blocks
// unchanged instead of emptying them, while found and groups return nothing.
TEST(SettingsSearchRuleTest, EmptyQueryShowsEverySectionAndNoGroups)
{
    EXPECT_TRUE(SettingsSearchRule::found(entries, QString()).isEmpty());
    EXPECT_EQ(SettingsSearchRule::visibleBlocks(blocks, QString(), {}), blocks);
    EXPECT_TRUE(SettingsSearchRule::groups(blocks, QString(), {}).isEmpty());
}

TEST(SettingsSearchRuleTest, TrimmedQueryFindsWhatTheWordFinds)
{
    const auto plain = SettingsSearchRule::found(entries, QStringLiteral("pause"));
    const auto padded =
        SettingsSearchRule::found(entries, SettingsSearchRule::effectiveQuery(QStringLiteral("  pause\t")));
    // These stop the test before first() is called on an empty list.
    ASSERT_EQ(plain.size(), 1);
    ASSERT_EQ(padded.size(), 1);
    EXPECT_EQ(plain.first().id(), padded.first().id());
    // The id joins the section id and the title with a bar, so equal titles in different sections
    // still get different ids.
    EXPECT_EQ(plain.first().id(), QStringLiteral("privacy|Pause Recording"));
}
