/*
 * Checks when the What's New window appears, what it lists and how it closes, and then how inline
 * Markdown becomes HTML. The fixture swaps the function that presents a window for one that
 * records the pointer and shows it, and keeps the last seen version in a settings file in its own
 * temporary folder. Tests set the stored and the running version, call WhatsNew, and look up child
 * widgets by object name. Application name, version and presenter are process-wide, so the fixture
 * puts them back after each test.
 */
#include "VelmorChangelog/InlineMarkdown.h"
#include "VelmorChangelog/WhatsNew.h"
#include "VelmorChangelog/WhatsNewView.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport/TestHelpers.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

using namespace Velmor;

namespace {

// 1.1 has neither date nor items, 1.2 has styled text and an unclosed marker, and the unreleased
// block on top must not show up in any window.
const char* notes = "## [Unreleased]\n### Added\n- not yet\n"
                    "## 1.3 2026-04-01\n### Added\n- three\n"
                    "## 1.2 2026-03-01\n### Added\n- two with `code` and **strong**\n- *unclosed\n"
                    "## 1.1\n"
                    "## 1.0 2026-01-01\n### Added\n- zero\n";

class WhatsNewTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedName = QCoreApplication::applicationName();
        savedVersion = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationName("Pellorin");
        // An INI file in the test's folder keeps the user's own settings out of the test.
        tracker = WhatsNewTracker{
            std::make_shared<QSettings>(folder.filePath("defaults.conf"), QSettings::IniFormat),
            WhatsNewTracker::standardKey};
        // The callback captures this fixture, so it must not stay installed once the test is over.
        WhatsNew::setPresent([this](QWidget* window) {
            presented.append(window);
            window->show();
        });
    }

    void TearDown() override
    {
        // Done first, before the fixture and the list the callback writes to are gone.
        WhatsNew::setPresent(WhatsNew::defaultPresent());
        // WhatsNew keeps its window after a test, so an open one is closed here and does not stay
        // on screen for the next.
        if (QWidget* window = WhatsNew::window())
            window->close();
        QCoreApplication::setApplicationName(savedName);
        QCoreApplication::setApplicationVersion(savedVersion);
    }

    void running(const QString& version) { QCoreApplication::setApplicationVersion(version); }

    // Each release block is named "release:" plus its id. The prefix has eight characters, so
    // mid(8) turns "release:1.2" into "1.2".
    static QStringList shownReleases(QWidget* window)
    {
        QStringList ids;
        for (const QWidget* child : window->findChildren<QWidget*>()) {
            if (child->objectName().startsWith("release:"))
                ids.append(child->objectName().mid(8));
        }
        return ids;
    }

    static QString heading(QWidget* window) { return window->findChild<QLabel*>("heading")->text(); }

    // Declared before the tracker and so destroyed after it: QSettings writes pending changes when
    // it goes, and its folder has to exist then.
    QTemporaryDir folder;
    WhatsNewTracker tracker;
    QList<QWidget*> presented;
    QString savedName;
    QString savedVersion;
    // An optional because the functions under test take one, where nullopt means that there are no
    // readable notes.
    const std::optional<Changelog> changelog = Changelog::parse(notes, true);
};

TEST_F(WhatsNewTest, FirstLaunchRecordsTheVersionAndShowsNothing)
{
    running("1.2");
    // Must come before showIfUpdated: it stores 1.2, so the stored and the running version are
    // equal and nothing counts as new.
    WhatsNew::rememberIfFresh(tracker);
    EXPECT_EQ(tracker.lastSeenVersion(), "1.2");
    WhatsNew::showIfUpdated(changelog, tracker);
    EXPECT_TRUE(presented.isEmpty());
    EXPECT_EQ(tracker.lastSeenVersion(), "1.2");

    // The stored 1.2 has to survive the newer version, or the update to 1.3 would go unnoticed.
    running("1.3");
    WhatsNew::rememberIfFresh(tracker);
    EXPECT_EQ(tracker.lastSeenVersion(), "1.2") << "a recorded version is kept";
}

TEST_F(WhatsNewTest, AfterAnUpdateShowsTheNewReleasesOnceThenRecords)
{
    // Seen 1.0 and running 1.2 selects what lies above 1.0 up to 1.2, so 1.2 and 1.1. The notes
    // also describe 1.3, which is newer than the running program and left out.
    tracker.markSeen("1.0");
    running("1.2");
    EXPECT_TRUE(WhatsNew::hasUpdate(changelog, tracker));
    WhatsNew::showIfUpdated(changelog, tracker);
    ASSERT_EQ(presented.size(), 1);
    QWidget* window = presented.first();
    EXPECT_EQ(window->windowTitle(), "What's New");
    EXPECT_EQ(heading(window), "What's New in Pellorin");
    EXPECT_EQ(shownReleases(window), QStringList({"1.2", "1.1"}));
    EXPECT_EQ(window->size(), QSize(WhatsNew::windowWidth, WhatsNew::windowHeight));
    // Recording the version is what makes the second call below show nothing.
    EXPECT_EQ(tracker.lastSeenVersion(), "1.2");

    EXPECT_FALSE(WhatsNew::hasUpdate(changelog, tracker));
    WhatsNew::showIfUpdated(changelog, tracker);
    EXPECT_EQ(presented.size(), 1) << "shown once only";
}

TEST_F(WhatsNewTest, NothingNewStillRecordsTheRunningVersion)
{
    // In each case no release lies between the two versions or there are no notes at all. The
    // running version is recorded even when it is lower, as in 2.0 to 1.5.
    const struct {
        const char* stored;
        const char* running;
        bool hasChangelog;
    } cases[] = {
        {"1.0", "1.0.1", true}, // no notes for the patch
        {"2.0", "1.5", true},   // a downgrade
        {"1.0", "1.3", false},  // no readable notes
    };
    // The rounds share one list of presented windows, so a window opened in an early round also
    // fails the later ones.
    for (const auto& c : cases) {
        tracker.markSeen(c.stored);
        running(c.running);
        WhatsNew::showIfUpdated(c.hasChangelog ? changelog : std::nullopt, tracker);
        EXPECT_TRUE(presented.isEmpty()) << c.stored << " -> " << c.running;
        EXPECT_EQ(tracker.lastSeenVersion(), c.running);
    }
}

TEST_F(WhatsNewTest, MissingVersionCountsAsZero)
{
    // An empty version reads as "0", which against the stored 1.0 is a downgrade: nothing is
    // shown, and "0" is recorded.
    running("");
    EXPECT_EQ(WhatsNew::currentVersion(), "0");
    tracker.markSeen("1.0");
    WhatsNew::showIfUpdated(changelog, tracker);
    EXPECT_TRUE(presented.isEmpty());
    EXPECT_EQ(tracker.lastSeenVersion(), "0");
}

TEST_F(WhatsNewTest, HistoryListsReleasedOnlyAndReplacesTheOpenWindow)
{
    WhatsNew::showHistory(changelog);
    ASSERT_EQ(presented.size(), 1);
    QWidget* first = presented.first();
    EXPECT_EQ(first->windowTitle(), "Change History");
    EXPECT_EQ(shownReleases(first), QStringList({"1.3", "1.2", "1.1", "1.0"}));

    // Without notes the history still opens a window, with a label named "empty" in place of the
    // releases.
    WhatsNew::showHistory(std::nullopt);
    ASSERT_EQ(presented.size(), 2);
    QWidget* second = presented.last();
    EXPECT_FALSE(first->isVisible()) << "the first window was closed";
    EXPECT_EQ(WhatsNew::window(), second);
    EXPECT_TRUE(second->findChild<QLabel*>("empty"));

    WhatsNew::showHistory(Changelog::parse("## [Unreleased]\n- x\n", true));
    EXPECT_TRUE(presented.last()->findChild<QLabel*>("empty")) << "unreleased notes are never listed";
}

TEST_F(WhatsNewTest, GotItClosesTheWindowButKeepsIt)
{
    WhatsNew::showHistory(changelog);
    QWidget* window = WhatsNew::window();
    ASSERT_TRUE(window->isVisible());
    auto* gotIt = window->findChild<QPushButton*>();
    ASSERT_TRUE(gotIt);
    EXPECT_EQ(gotIt->text(), "Got It");
    gotIt->click();
    // The pointer may still be used here because closing hides the window and does not delete it.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(WhatsNew::window(), window);
}

// The window is no dialog, so a default button alone would never see Return: the keys are its own.
TEST_F(WhatsNewTest, ReturnEnterEscapeAndCtrlWCloseTheWindow)
{
    // Enter on the numeric pad arrives with the keypad modifier, so it is sent that way here.
    const std::pair<int, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Return, Qt::NoModifier},
                                                          {Qt::Key_Enter, Qt::KeypadModifier},
                                                          {Qt::Key_Escape, Qt::NoModifier},
                                                          {Qt::Key_W, Qt::ControlModifier}};
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(key);
        // Opened anew in each round, since the previous key closed the window.
        WhatsNew::showHistory(changelog);
        QWidget* window = WhatsNew::window();
        ASSERT_TRUE(window->isVisible());
        QApplication::setActiveWindow(window);
        // While no child has the focus, focusWidget() is null and the key goes to the window
        // itself.
        QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(focus, Qt::Key(key), modifiers);
        EXPECT_TRUE(PellorinTest::waitUntil([window] { return !window->isVisible(); }));
    }
}

TEST_F(WhatsNewTest, TheHeadingHasRoomAndTheTextIsTheSettingsSizeWithBulletsOnTheFirstLine)
{
    // One item long enough to wrap at the default width and one that fits on a line, to compare
    // their heights.
    const char* long_ = "## 2.0 2026-05-01\n### Added\n"
                        "- A rather long item that has to wrap onto a second line in a window of the default "
                        "size, and perhaps onto a third one as well\n- short\n";
    WhatsNew::showHistory(Changelog::parse(long_, true));
    QWidget* window = WhatsNew::window();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(WhatsNew::windowWidth, WhatsNew::windowHeight));
    // Lets pending layout events run, because the positions and heights below are read from the
    // finished layout.
    QApplication::processEvents();

    auto* heading = window->findChild<QLabel*>("heading");
    const QPoint corner = heading->mapTo(window, QPoint(0, 0));
    EXPECT_GE(corner.x(), 20);
    EXPECT_GE(corner.y(), 20);
    EXPECT_EQ(heading->font().pixelSize(), 18);
    EXPECT_EQ(window->findChild<QLabel*>("version")->font().pixelSize(), 14);

    const QList<QLabel*> items = window->findChildren<QLabel*>("item");
    const QList<QLabel*> bullets = window->findChildren<QLabel*>("bullet");
    ASSERT_EQ(items.size(), 2);
    ASSERT_EQ(bullets.size(), 2);
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->font().pixelSize(), 13) << "the size of the settings' row titles";
        // Both tops are mapped to the window, so they compare correctly even if the labels have
        // different parents.
        EXPECT_EQ(bullets[i]->mapTo(window, QPoint(0, 0)).y(), items[i]->mapTo(window, QPoint(0, 0)).y());
        // Its lines and nothing more: a taller label would float its text away from the bullet.
        const int lines = items[i]->heightForWidth(items[i]->width()) / items[i]->fontMetrics().lineSpacing();
        // heightForWidth gives the height the wrapped text needs. One spare line is allowed for
        // margins and rounding: an item of three lines may be at most four line spacings high.
        EXPECT_LE(items[i]->height(), (lines + 1) * items[i]->fontMetrics().lineSpacing());
    }
    EXPECT_GT(items[0]->height(), items[1]->height()) << "the long item wraps";
}

TEST_F(WhatsNewTest, ReleaseBlocksShowVersionDateSectionsAndStyledItems)
{
    tracker.markSeen("1.0");
    running("1.2");
    WhatsNew::showIfUpdated(changelog, tracker);
    QWidget* window = WhatsNew::window();
    QWidget* release12 = window->findChild<QWidget*>("release:1.2");
    QWidget* release11 = window->findChild<QWidget*>("release:1.1");
    ASSERT_TRUE(release12 && release11);
    EXPECT_EQ(release12->findChild<QLabel*>("version")->text(), "Version 1.2");
    EXPECT_EQ(release12->findChild<QLabel*>("date")->text(), "2026-03-01");
    // 1.1 has no date and no items in the notes, so the labels are absent altogether, not just
    // empty.
    EXPECT_FALSE(release11->findChild<QLabel*>("date"));
    EXPECT_FALSE(release11->findChild<QLabel*>("section"));
    QStringList items;
    for (const QLabel* item : release12->findChildren<QLabel*>("item"))
        items.append(item->text());
    // The labels hold the HTML made from the Markdown. A marker that is never closed stays as
    // plain text.
    EXPECT_EQ(items, QStringList({"two with <code>code</code> and <b>strong</b>", "*unclosed"}));
}

TEST(InlineMarkdownTest, EscapesFirstAndLinksOnlyTheWeb)
{
    // Tags in an item come out as text, and code spans keep their stars. A link survives only with
    // http or https, a host and no quote in the address; otherwise just its text remains. The
    // address ends at the first closing parenthesis, which is why "run" keeps one behind it.
    const struct {
        const char* item;
        const char* html;
    } cases[] = {
        {"plain <b>not bold</b> & \"quoted\"", "plain &lt;b&gt;not bold&lt;/b&gt; &amp; &quot;quoted&quot;"},
        {"**strong** *em* _em_ __strong__", "<b>strong</b> <i>em</i> <i>em</i> <b>strong</b>"},
        {"`<tag> **not bold**`", "<code>&lt;tag&gt; **not bold**</code>"},
        {"**unclosed and *also", "**unclosed and *also"},
        {"2 * 3 * 4", "2 * 3 * 4"},
        {"``", "``"},
        {"\\*escaped\\*", "*escaped*"},
        {"[site](https://example.org/a?b=1&c=2)", "<a href=\"https://example.org/a?b=1&amp;c=2\">site</a>"},
        {"[quoted](https://example.org/\"x\")", "quoted"},
        {"[**bold** site](http://example.org)", "<a href=\"http://example.org\"><b>bold</b> site</a>"},
        {"[run](javascript:alert(1))", "run)"},
        {"[file](file:///etc/passwd)", "file"},
        {"[no host](https:relative)", "no host"},
        {"[x](\" onmouseover=\"alert(1))", "x)"},
        {"[unclosed](https://example.org", "[unclosed](https://example.org"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InlineMarkdown::toHtml(QString::fromUtf8(c.item)), QString::fromUtf8(c.html)) << c.item;
}

TEST(InlineMarkdownTest, DeepNestingStaysBounded)
{
    // Five thousand openers and as many closers would mean very deep recursion if each pair opened
    // a level. The test asks only that the call returns and the text is still there, not what the
    // markup looks like.
    const QString nested = QString("*").repeated(5000) + "x" + QString("*").repeated(5000);
    const QString html = InlineMarkdown::toHtml(nested);
    EXPECT_TRUE(html.contains('x'));
}

} // namespace
