/*
 * Pins down the changelog rules and the release notes output by exact comparison. Each test parses
 * a small Markdown text with Changelog::parse() and feeds the result to ChangelogCheck or
 * ReleaseNotes. Problem lists are compared whole, so wording, number and order of messages all
 * matter. The english flag selects which section titles are accepted and which language the notes
 * use, while the problem messages stay Russian in both cases.
 */
#include "VelmorChangelog/ChangelogCheck.h"
#include "VelmorChangelog/ReleaseNotes.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

using Velmor::Changelog;
namespace ChangelogCheck = Velmor::ChangelogCheck;
namespace ReleaseNotes = Velmor::ReleaseNotes;

namespace {

// Goes through UTF-8 explicitly because many inputs contain Cyrillic text.
Changelog parse(const char* text, bool english)
{
    return Changelog::parse(QString::fromUtf8(text), english);
}

QStringList messages(std::initializer_list<const char*> texts)
{
    QStringList result;
    for (const char* text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

TEST(ChangelogCheckTest, WellFormedFilesHaveNoProblems)
{
    // The Unreleased part has a section called "Whatever" and still passes: the list of permitted
    // titles applies to released versions only.
    EXPECT_TRUE(
        ChangelogCheck::problems(parse("## [Unreleased]\n### Whatever\n- x\n"
                                       "## [1.1] - 2026-02-01\n### Добавлено\n- a\n### Исправлено\n- b\n"
                                       "## [1.0] - 2026-01-01\n### Удалено\n- c\n",
                                       false))
            .isEmpty());
    EXPECT_TRUE(ChangelogCheck::problems(parse("## [1.1] - 2026-02-01\n### Added\n- a\n### Changed\n- b\n"
                                               "## [1.0] - 2026-01-01\n### Removed\n- c\n### Fixed\n- d\n",
                                               true))
                    .isEmpty());
}

TEST(ChangelogCheckTest, ReportsEachBrokenRuleInOrder)
{
    // Order is checked between neighbours: 1.2, 1.3, 1.1 gives one message, for the first pair.
    // Equal neighbours also break it, and 1.2 above 1.2.0 is an order problem but not a duplicate,
    // since duplicates are matched by their text. Three entries "1" give two order messages but a
    // single duplicate message. Titles are case-sensitive, and entries without a heading fall
    // under a default title that is itself not permitted.
    const struct {
        const char* text;
        bool english;
        QStringList expected;
    } cases[] = {
        {"", false, messages({"нет ни одной выпущенной версии"})},
        {"## [Unreleased]\n### Added\n- x\n", true, messages({"нет ни одной выпущенной версии"})},
        {"## 1.2 2026-01-03\n### Added\n- a\n## 1.3 2026-01-02\n### Added\n- a\n## 1.1 2026-01-01\n### "
         "Added\n- a\n",
         true, messages({"версии не по убыванию: 1.2 стоит выше 1.3"})},
        {"## 1.2 2026-01-03\n### Added\n- a\n## 1.2 2026-01-02\n### Added\n- a\n", true,
         messages({"версии не по убыванию: 1.2 стоит выше 1.2", "одна и та же версия записана дважды"})},
        {"## 1.2 2026-01-03\n### Added\n- a\n## 1.2.0 2026-01-02\n### Added\n- a\n", true,
         messages({"версии не по убыванию: 1.2 стоит выше 1.2.0"})},
        {"## 1.0\n", true,
         messages({"у версии 1.0 нет даты (ГГГГ-ММ-ДД)", "у версии 1.0 нет ни одного пункта"})},
        {"## 1.0 2026-01-01\n- under the default title\n", true,
         messages({"у версии 1.0 раздел «Changes» — допустимы: Added, Changed, Fixed, Removed"})},
        {"## 1.0 2026-01-01\n- под заголовком по умолчанию\n", false,
         messages({"у версии 1.0 раздел «Изменения» — допустимы: Добавлено, Изменено, Исправлено, Удалено"})},
        {"## 1.0 2026-01-01\n### added\n- a\n", true,
         messages({"у версии 1.0 раздел «added» — допустимы: Added, Changed, Fixed, Removed"})},
        {"## 1 2026-01-01\n### Added\n- a\n## 1 2026-01-01\n### Added\n- a\n## 1 2026-01-01\n### Added\n- "
         "a\n",
         true,
         messages({"версии не по убыванию: 1 стоит выше 1", "версии не по убыванию: 1 стоит выше 1",
                   "одна и та же версия записана дважды"})},
    };
    // The input is printed on failure, since the rows have no names.
    for (const auto& c : cases)
        EXPECT_EQ(ChangelogCheck::problems(parse(c.text, c.english)), c.expected) << c.text;
}

TEST(ChangelogCheckTest, TranslationMustListTheSameReleasesAndKeepUp)
{
    // Unreleased holds 3 + 2 = 5 entries here against 4 in the translation, which is reported as
    // lagging behind.
    const Changelog original =
        parse("## [Unreleased]\n### Добавлено\n- 1\n- 2\n- 3\n### Исправлено\n- 4\n- 5\n"
              "## 1.2 2026-01-03\n### Добавлено\n- a\n"
              "## 1.1\n### Добавлено\n- b\n"
              "## 1.0 2026-01-01\n### Добавлено\n- c\n",
              false);
    const Changelog translation = parse("## [Unreleased]\n### Added\n- 1\n- 2\n- 3\n- 4\n"
                                        "## 1.1\n### Added\n- b\n"
                                        "## 1.0 2026-01-02\n### Added\n- c\n",
                                        true);
    // Releases match on version and date together. 1.0 has different dates, so it appears once as
    // missing and once as extra, while 1.1 has no date on either side and matches. Missing
    // releases come first, then extra ones, then the Unreleased count.
    EXPECT_EQ(ChangelogCheck::translationProblems(original, translation),
              messages({"в английском журнале нет версии 1.2 (2026-01-03)",
                        "в английском журнале нет версии 1.0 (2026-01-01)",
                        "в английском журнале лишняя версия 1.0 (2026-01-02)",
                        "в «Не выпущено» пунктов: 5, в английском «Unreleased»: 4 — перевод отстал"}));
    EXPECT_TRUE(ChangelogCheck::translationProblems(original, original).isEmpty());
}

TEST(ReleaseNotesTest, HtmlEscapesBeforeFormatting)
{
    // Covers characters special to HTML in a title and an entry, both inline marks, and marks that
    // must stay literal because they are unclosed or empty.
    const Changelog changelog = parse("## [Unreleased]\n### A&B\n- **bold** and `x<y` & <script>\n"
                                      "## 1.0 <2026-01-01>\n### Added\n- **unclosed and `` empty\n",
                                      true);
    const QString html = ReleaseNotes::html(changelog.releases, true);
    // With no releases only the fixed opening part is produced. Its length is asserted so that
    // mid(321) below cuts exactly there; a change to that part means updating the number in all
    // three places.
    EXPECT_EQ(ReleaseNotes::html({}, true).size(), 321);
    // The opening part is the same for both languages, so the Russian one is a prefix of the
    // English page.
    EXPECT_TRUE(html.startsWith(ReleaseNotes::html({}, false)));
    // Escaping has to come before formatting: the other way round, the generated b and code tags
    // would be escaped too. The unreleased part shows a dash for its version, and the angle
    // brackets around the date are gone.
    EXPECT_EQ(html.mid(321),
              "<h2>Version —</h2><h3>A&amp;B</h3><ul><li><b>bold</b> and <code>x&lt;y</code> &amp; "
              "&lt;script&gt;</li></ul>"
              "<h2>Version 1.0 · 2026-01-01</h2><h3>Added</h3><ul><li>**unclosed and `` empty</li></ul>");
    EXPECT_TRUE(ReleaseNotes::html(changelog.releases, false).mid(321).startsWith("<h2>Версия —</h2>"));
}

TEST(ReleaseNotesTest, TextSeparatesReleasesByOneEmptyLine)
{
    const Changelog changelog = parse("## [Unreleased]\n### Added\n- **as written**\n"
                                      "## 1.0 2026-01-01\n### Added\n- a\n- b\n### Fixed\n- c\n## 0.9\n",
                                      true);
    // Plain text keeps the ** marks as written. Version 0.9 has neither date nor entries and
    // shrinks to its heading, with no newline after the last release.
    EXPECT_EQ(ReleaseNotes::text(changelog.releases, true),
              "Version —\nAdded:\n• **as written**\n\n"
              "Version 1.0 · 2026-01-01\nAdded:\n• a\n• b\nFixed:\n• c\n\n"
              "Version 0.9");
    EXPECT_TRUE(ReleaseNotes::text(changelog.releases, false).startsWith("Версия —\n"));
    EXPECT_EQ(ReleaseNotes::text({}, true), "");
}

} // namespace
