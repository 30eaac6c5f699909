/*
 * Checks the changelog parser from raw text to selected releases: literal Markdown goes through
 * parse, and the tests compare releases, sections and items by value. Other tests read header
 * lines on their own, pick releases between two versions, and load files from a folder through
 * bundled, where the language list decides which file is read. The bundle tests share a fixture
 * whose temporary folder is new for each test, so one test never sees another's files.
 */
#include "VelmorChangelog/Changelog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "QStringPrinter.h"

#include <gtest/gtest.h>

using Velmor::Changelog;

namespace {

// The literals hold Cyrillic and other non-ASCII text, so they are decoded as UTF-8 explicitly.
// The flag decides which default title is given to items that stand before any section.
Changelog parse(const char* text, bool english = true)
{
    return Changelog::parse(QString::fromUtf8(text), english);
}

// Uses id() and not version, because version is optional: a release without one still gives a
// readable entry such as "unreleased".
QStringList versions(const QList<Changelog::Release>& releases)
{
    QStringList result;
    for (const auto& release : releases)
        result.append(release.id());
    return result;
}

TEST(ChangelogTest, TextWithoutReleaseHeadersHasNoReleases)
{
    EXPECT_TRUE(parse("").releases.isEmpty());
    EXPECT_TRUE(parse("# Pellorin\n\nSome prose.\n- an item without a release\n").releases.isEmpty());
    // A section and item above the first release header belong to no release, so they must not
    // slide into 1.0.
    EXPECT_TRUE(parse("### Added\n- above the first release\n## 1.0\n").releases.first().sections.isEmpty());
}

TEST(ChangelogTest, ReadsReleasesSectionsAndItemsInFileOrder)
{
    // The first item of 1.4.0 spans three lines: "a crash" and two lines indented by two spaces,
    // joined by single spaces. The blank line between them does not end the item. An indented line
    // that itself starts with a dash and text opens a new item instead.
    const Changelog changelog = parse("# Changelog\n"
                                      "## [Unreleased]\n"
                                      "### Added\n"
                                      "- pending\n"
                                      "## [1.4.0] - 2026-03-01\n"
                                      "### Fixed\n"
                                      "- a crash\n"
                                      "  that ate copies\n"
                                      "\n"
                                      "  and still continues after a blank line\n"
                                      "\ta tab-indented line is ignored\n"
                                      "  - an indented item stands alone\n"
                                      "* a star item\n"
                                      "### Empty\n"
                                      "## v1.3 2026-02-01\n"
                                      "## 1.2\n"
                                      "-not an item\n"
                                      "#### too deep\n");
    // Stops the test here on a wrong count, since the indexes 0 to 3 below would otherwise run
    // past the end of the list.
    ASSERT_EQ(changelog.releases.size(), 4);

    const Changelog::Release& unreleased = changelog.releases[0];
    EXPECT_FALSE(unreleased.isReleased());
    EXPECT_EQ(unreleased.id(), "unreleased");
    EXPECT_FALSE(unreleased.date);

    const Changelog::Release& release = changelog.releases[1];
    EXPECT_EQ(release.version, "1.4.0");
    EXPECT_EQ(release.date, "2026-03-01");
    ASSERT_EQ(release.sections.size(), 1); // "Empty" has no items and is dropped
    EXPECT_EQ(release.sections[0].title, "Fixed");
    EXPECT_EQ(release.sections[0].items,
              QStringList({"a crash that ate copies and still continues after a blank line",
                           "an indented item stands alone", "a star item"}));

    EXPECT_FALSE(changelog.releases[2].isReleased()); // "v1.3" is no version
    EXPECT_EQ(changelog.releases[2].date, "2026-02-01");
    EXPECT_EQ(changelog.releases[3].version, "1.2");
    // "-not an item" lacks the space after the dash and "####" is one level too deep, so neither
    // leaves anything in 1.2.
    EXPECT_TRUE(changelog.releases[3].sections.isEmpty());

    EXPECT_EQ(versions(changelog.released()), QStringList({"1.4.0", "1.2"}));
}

TEST(ChangelogTest, ItemsWithoutSectionGoUnderDefaultTitleAndSameTitlesMerge)
{
    // In English the default title is "Changes", so "first" and "second" share one section, placed
    // where "first" stood. Titles must match by case: the second "Fixed" rejoins the earlier one,
    // giving x and z, while "fixed" stays apart.
    const char* text = "## 1.0\n- first\n### Changes\n- second\n### Изменения\n- third\n### Fixed\n- x\n"
                       "### fixed\n- y\n### Fixed\n- z\n";
    const Changelog english = parse(text, true);
    ASSERT_EQ(english.releases.size(), 1);
    const auto& sections = english.releases[0].sections;
    ASSERT_EQ(sections.size(), 4);
    EXPECT_EQ(sections[0], (Changelog::Section{"Changes", {"first", "second"}}));
    EXPECT_EQ(sections[1], (Changelog::Section{"Изменения", {"third"}}));
    EXPECT_EQ(sections[2], (Changelog::Section{"Fixed", {"x", "z"}}));
    EXPECT_EQ(sections[3], (Changelog::Section{"fixed", {"y"}}));

    // With the flag off the default title is the Russian one, so the same text now joins "first"
    // with "third".
    const Changelog main = parse(text, false);
    EXPECT_EQ(main.releases[0].sections[0], (Changelog::Section{"Изменения", {"first", "third"}}));
    EXPECT_FALSE(main.isEnglish);
}

TEST(ChangelogTest, ContinuationNeedsAnItemAndTwoSpaces)
{
    // The orphan line has no item to continue and is dropped. The tab line is skipped without
    // ending "item", and a lone dash or "###" after the indent is plain continuation text, hence
    // "item - ###".
    const Changelog changelog =
        parse("## 1.0\n### Added\n  orphan continuation\n- item\n\tnot a continuation\n"
              "  -\n   ###\n");
    ASSERT_EQ(changelog.releases[0].sections.size(), 1);
    EXPECT_EQ(changelog.releases[0].sections[0].items, QStringList({"item - ###"}));
}

TEST(ChangelogTest, EveryLineBreakCharacterSplitsLines)
{
    // Each break character stands between two items. If one of them did not split, as U+2028 after
    // "a", two items would run together and the list would be shorter than six.
    const QString text = QStringLiteral("## 1.0\r\n### Added\r- a\u2028- b\u2029- c\u0085- d\v- e\f- f\n");
    const Changelog changelog = Changelog::parse(text, true);
    ASSERT_EQ(changelog.releases.size(), 1);
    EXPECT_EQ(changelog.releases[0].sections[0].items, QStringList({"a", "b", "c", "d", "e", "f"}));
}

TEST(ChangelogTest, ReleaseHeaderTakesVersionFromFirstWordAndDateFromAnywhere)
{
    // The brackets around a version are stripped, and of two dates the first wins. Non-ASCII
    // digits are accepted in a date and kept as written, but a two-digit year makes no date.
    const struct {
        const char* header;
        std::optional<QString> version;
        std::optional<QString> date;
    } cases[] = {
        {"[1.4.0] - 2026-03-01", "1.4.0", "2026-03-01"},
        {"[Unreleased]", std::nullopt, std::nullopt},
        {"v1.4 (2026-03-01)", std::nullopt, "2026-03-01"},
        {"1.4 released on 2026-03-01 and 2027-01-01", "1.4", "2026-03-01"},
        {"1.4 ٢٠٢٦-٠٣-٠١", "1.4", "٢٠٢٦-٠٣-٠١"},
        {"1.4 26-03-01", "1.4", std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const Changelog::Release release = Changelog::parseReleaseHeader(QString::fromUtf8(c.header));
        EXPECT_EQ(release.version, c.version) << c.header;
        EXPECT_EQ(release.date, c.date) << c.header;
        EXPECT_TRUE(release.sections.isEmpty());
    }
}

TEST(ChangelogTest, SelectionsBetweenVersions)
{
    // The releases are out of numeric order on purpose of the selection: results keep the order of
    // the text and are not sorted.
    const Changelog changelog = parse("## 1.3\n## [Unreleased]\n## 1.2\n## 1.1\n## 1.0\n## 1.1.0\n");
    // The lower bound is left out and the upper one included. 1.1.0 equals 1.1 in value, so both
    // fall between, and the unreleased block is skipped.
    EXPECT_EQ(versions(changelog.releasesAfter("1.0", "1.2")), QStringList({"1.2", "1.1", "1.1.0"}));
    EXPECT_TRUE(changelog.releasesAfter("1.3", "1.0").isEmpty());
    EXPECT_TRUE(changelog.release("1.2"));
    // Lookup goes by the version as written: 1.2.0 is not found, although it orders the same as
    // 1.2.
    EXPECT_FALSE(changelog.release("1.2.0"));
    EXPECT_EQ(changelog.release("1.1")->version, "1.1");
}

class ChangelogBundleTest : public testing::Test {
protected:
    void write(const QString& name, const QByteArray& bytes)
    {
        // The file closes when this object goes out of scope, which flushes the bytes before
        // bundled reads them.
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder;
};

TEST_F(ChangelogBundleTest, PicksTheFileForTheLanguage)
{
    write("CHANGELOG.md", "## 1.0\n- основной\n");
    write("CHANGELOG.en.md", "## 1.0\n- english\n");

    // The first listed language that has a changelog decides, and the region is ignored: en-GB
    // picks the English file.
    const auto english = Changelog::bundled(folder.path(), {"en-GB", "ru"});
    ASSERT_TRUE(english);
    EXPECT_TRUE(english->isEnglish);
    EXPECT_EQ(english->releases[0].sections[0], (Changelog::Section{"Changes", {"english"}}));

    const auto russian = Changelog::bundled(folder.path(), {"ru", "en"});
    ASSERT_TRUE(russian);
    EXPECT_FALSE(russian->isEnglish);
    EXPECT_EQ(russian->releases[0].sections[0], (Changelog::Section{"Изменения", {"основной"}}));

    // Without the English file the main one is used, and isEnglish then tells which file was read,
    // not which language was asked for.
    ASSERT_TRUE(QFile::remove(folder.filePath("CHANGELOG.en.md")));
    const auto fallback = Changelog::bundled(folder.path(), {"en"});
    ASSERT_TRUE(fallback);
    EXPECT_FALSE(fallback->isEnglish);
}

TEST_F(ChangelogBundleTest, MissingOrBrokenFilesGiveNone)
{
    EXPECT_FALSE(Changelog::bundled(folder.path(), {"en"}));
    // The bytes ff and fe never occur in UTF-8. A valid main file lies beside the broken one, yet
    // bundled does not turn to it: the fallback covers a missing file, not an unreadable one.
    write("CHANGELOG.en.md", QByteArray("## 1.0\n- \xff\xfe broken\n"));
    write("CHANGELOG.md", "## 1.0\n- fine\n");
    EXPECT_FALSE(Changelog::bundled(folder.path(), {"en"})) << "the chosen file is not UTF-8";
    EXPECT_TRUE(Changelog::bundled(folder.path(), {"ru"}));

    // One byte over the limit. Dashes are valid UTF-8, so the encoding cannot be the reason for
    // the refusal.
    write("CHANGELOG.md", QByteArray(Changelog::maximumFileSize + 1, '-'));
    EXPECT_FALSE(Changelog::bundled(folder.path(), {"ru"})) << "an oversized file is not read";
}

TEST(ChangelogLocalizationTest, UserLanguagesChooseAmongTheShippedOnes)
{
    // The user's order counts, but languages that are not shipped are passed over: de-DE then ru
    // gives ru, and de-DE alone ends at en.
    EXPECT_EQ(Changelog::preferredLocalizations({"ru-RU", "en-US"}).first(), "ru");
    EXPECT_EQ(Changelog::preferredLocalizations({"en-US"}).first(), "en");
    EXPECT_EQ(Changelog::preferredLocalizations({"de-DE", "ru"}).first(), "ru");
    EXPECT_EQ(Changelog::preferredLocalizations({"de-DE"}).first(), "en");
    EXPECT_TRUE(Changelog::isEnglishPath("notes/CHANGELOG.en.md"));
    EXPECT_FALSE(Changelog::isEnglishPath("CHANGELOG.md"));
}

} // namespace
