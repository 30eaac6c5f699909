// Random release-notes files through the parser, the checks, both renderers and the item formatter,
// checking the shape every reader of the model relies on.
#include "FuzzSupport.h"

#include "VelmorChangelog/Changelog.h"
#include "VelmorChangelog/ChangelogCheck.h"
#include "VelmorChangelog/InlineMarkdown.h"
#include "VelmorChangelog/ReleaseNotes.h"
#include "VelmorChangelog/Version.h"

#include <QSet>

using namespace Velmor;

namespace {

// A release may lack a version, but one that is set must be valid. Titles are compared within one
// release, so two releases may both have a section of the same name.
void checkShape(const Changelog& changelog)
{
    for (const Changelog::Release& release : changelog.releases) {
        if (release.version && !Version::isVersion(*release.version))
            PellorinFuzz::fail("a release version that is not a version");
        QSet<QString> titles;
        for (const Changelog::Section& section : release.sections) {
            if (section.title.isEmpty())
                PellorinFuzz::fail("an empty section title");
            if (section.items.isEmpty())
                PellorinFuzz::fail("a section without items");
            if (titles.contains(section.title))
                PellorinFuzz::fail("two sections with one title");
            titles.insert(section.title);
            for (const QString& item : section.items) {
                if (item.isEmpty())
                    PellorinFuzz::fail("an empty item");
            }
        }
    }
}

// Tags are matched as prefixes, so the link tag is compared up to its opening quote and any
// address may follow. A "<br>" would fail, since it begins with none of the listed tags.
void checkMarkup(const QString& html)
{
    // Every '<' that reaches a label opens one of the tags the formatter writes itself.
    static const QStringList allowed{"<b>", "</b>", "<i>", "</i>", "<code>", "</code>", "<a href=\"", "</a>"};
    for (qsizetype at = html.indexOf(u'<'); at >= 0; at = html.indexOf(u'<', at + 1)) {
        bool known = false;
        for (const QString& tag : allowed)
            known = known || QStringView(html).mid(at).startsWith(tag);
        if (!known)
            PellorinFuzz::fail("unescaped markup in a formatted item");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    // Invalid UTF-8 turns into replacement characters here, so any input bytes give the parser a
    // usable string.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // The same text is parsed under both languages. The flag chooses the title for items without a
    // heading and must not affect where releases begin, hence the comparison of the counts.
    const Changelog english = Changelog::parse(text, true);
    const Changelog main = Changelog::parse(text, false);
    checkShape(english);
    checkShape(main);
    if (english.releases.size() != main.releases.size())
        PellorinFuzz::fail("the language flag changed the releases");

    (void)ChangelogCheck::problems(english);
    (void)ChangelogCheck::translationProblems(main, english);
    const QString html = ReleaseNotes::html(english.releases, true);
    (void)ReleaseNotes::text(main.releases, false);
    if (html.contains(QLatin1String("<script")))
        PellorinFuzz::fail("a script element in the rendered notes");

    for (const Changelog::Release& release : english.releases) {
        // Each version serves as the upper bound of a range starting at "0"; releases without one
        // are passed over, as there is nothing to dereference. The result is dropped, since the
        // call is made just to exercise the comparison.
        if (release.version)
            (void)english.releasesAfter(QStringLiteral("0"), *release.version);
        for (const Changelog::Section& section : release.sections) {
            for (const QString& item : section.items)
                checkMarkup(InlineMarkdown::toHtml(item.left(4096)));
        }
    }
    // The raw input goes to the formatter too, because it can hold line breaks and headings that
    // the parser would not leave in an item.
    checkMarkup(InlineMarkdown::toHtml(text.left(4096)));
    return 0;
}
