/*
 * Builds the settings window over a model with fake services and checks that its panes, its search
 * and the model agree. The tests steer through the navigation object, or through the search field
 * itself, and then read title, sections and widgets back from the shell. A query replaces the
 * current pane with search results; clearing it brings a section back. Settings and data live in a
 * temporary folder that each test gets afresh. Several checks walk the full list of sections, so
 * adding one without a title or search entry makes them fail.
 */
#include "Composition/AppShell.h"
#include "Model/AppModel.h"
#include "FakeAppEnvironment.h"
#include "Services/CaptureService.h"
#include "Settings/SettingsSearch.h"
#include "Settings/SettingsSection.h"
#include "Settings/SettingsView.h"
#include "Support/SettingTable.h"

#include "TestSupport/TestHelpers.h"
#include "VelmorSettingsUI/SettingsNavigation.h"
#include "VelmorSettingsUI/SettingsShell.h"
#include "VelmorSettingsUI/SettingsSwitch.h"
#include "VelmorSettingsUI/ToggleRow.h"
#include "VelmorUpdates/Updates.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

// The member order matters: members are destroyed in reverse, so the shell goes before the
// navigation and the model it was built on, and the temporary folder goes last.
class SettingsViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        AppModel::Environment environment = PellorinTest::fakeAppEnvironment(platform);
        // Both paths lie inside the temporary folder, so what the model stores disappears with the
        // test.
        environment.settingsFile = dir.path() + QStringLiteral("/Pellorin.conf");
        environment.dataDirectory = dir.path() + QStringLiteral("/data");
        // Alerts and toasts are replaced by functions that do nothing, which keeps a test run from
        // putting messages on the screen.
        environment.alert = [](const QString&, const QString&) {};
        environment.toast = [](const QString&, const QString&, bool) {};
        model = std::make_unique<AppModel>(std::move(environment));
        // The shell's unique_ptr takes ownership of what make returns. The navigation is passed in
        // from the fixture, so a test can move it and see the shell follow.
        shell.reset(SettingsView::make(
            AppShell::settingsServices(*model, PellorinTest::fakeShellDesktop(platform)), navigation));
        shell->resize(900, 640);
        shell->show();
    }

    // Builds the entries anew at each call from the model's current state. The last argument tells
    // whether updates are configured, which decides if update entries may appear.
    QList<Velmor::SettingsSearchItem> searchItems()
    {
        return SettingsSearch::items(model->settings(), model->capture(), model->updates().isConfigured());
    }

    QTemporaryDir dir;
    PellorinTest::FakePlatform platform;
    std::unique_ptr<AppModel> model;
    Velmor::SettingsNavigation navigation{SettingsView::startSection()};
    std::unique_ptr<Velmor::SettingsShell> shell;
};

TEST_F(SettingsViewTest, OpensAtGeneralAndEverySectionShowsItsOwnPane)
{
    EXPECT_EQ(shell->title(), QStringLiteral("General"));
    ASSERT_NE(shell->detailWidget(), nullptr);
    EXPECT_EQ(shell->detailWidget()->objectName(), QStringLiteral("GeneralPane"));

    // Only these four sections have their pane checked by object name. For the others the loop
    // below checks the title and that some pane exists.
    const QHash<SettingsSection, QString> panes{
        {SettingsSection::general, QStringLiteral("GeneralPane")},
        {SettingsSection::shortcuts, QStringLiteral("ShortcutsPane")},
        {SettingsSection::privacy, QStringLiteral("PrivacyPane")},
        {SettingsSection::excludedApps, QStringLiteral("ExcludedAppsPane")},
    };
    for (const SettingsSection section : SettingsSections::allCases()) {
        navigation.go(SettingsSections::rawValue(section));
        EXPECT_EQ(shell->title(), SettingsSections::title(section));
        ASSERT_NE(shell->detailWidget(), nullptr) << SettingsSections::rawValue(section).toStdString();
        if (panes.contains(section)) {
            EXPECT_EQ(shell->detailWidget()->objectName(), panes.value(section));
        }
    }
}

TEST_F(SettingsViewTest, EverySectionIsFoundByTheSearchByItsTitleAndByAnEntrysKeyword)
{
    const QList<Velmor::SettingsSearchItem> items = searchItems();
    for (const SettingsSection section : SettingsSections::allCases()) {
        const QString id = SettingsSections::rawValue(section);
        // Setting a query switches the title to "Search" without a call to go(), so the selected
        // section stays as it was.
        navigation.setQuery(SettingsSections::title(section));
        EXPECT_EQ(shell->title(), QStringLiteral("Search"));
        EXPECT_TRUE(shell->visibleSections().contains(id)) << id.toStdString();

        // Takes the first entry that belongs to the section; a section without one ends the test
        // at the assertion below.
        const auto entry =
            std::find_if(items.begin(), items.end(),
                         [&](const Velmor::SettingsSearchItem& item) { return item.section == id; });
        ASSERT_NE(entry, items.end()) << id.toStdString();
        // Has to be an ASSERT: first() on an empty list is not allowed, so the test must stop
        // here.
        ASSERT_FALSE(entry->keywords.isEmpty());
        navigation.setQuery(entry->keywords.first());
        EXPECT_TRUE(shell->visibleSections().contains(id)) << entry->keywords.first().toStdString();
    }
    // No section was chosen during the loop, so ending the search falls back to the start section,
    // General.
    navigation.setQuery(QString());
    EXPECT_EQ(shell->title(), QStringLiteral("General"));
}

// A search result leads to its section; what it names must be there to find.
TEST_F(SettingsViewTest, EverySearchEntryNamesATextItsSectionShows)
{
    for (const Velmor::SettingsSearchItem& item : searchItems()) {
        SCOPED_TRACE(item.title.toStdString());
        ASSERT_TRUE(SettingsSections::fromRawValue(item.section).has_value()) << item.section.toStdString();
        EXPECT_FALSE(item.keywords.isEmpty());
        navigation.go(item.section);
        // Lets queued events run, so that the labels are read after the pane has settled.
        QCoreApplication::processEvents();
        ASSERT_NE(shell->detailWidget(), nullptr);
        QStringList shown;
        // findChildren searches the whole tree below the pane, hidden labels included. The
        // comparison below is with a label's complete text, so a title that is merely part of a
        // longer label does not count.
        for (const QLabel* label : shell->detailWidget()->findChildren<QLabel*>())
            shown.append(label->text());
        EXPECT_TRUE(shown.contains(item.title)) << "not on " << item.section.toStdString();
    }
    // The test build has no update feed: nothing finds update controls that are not there.
    for (const Velmor::SettingsSearchItem& item : searchItems())
        EXPECT_FALSE(item.keywords.contains(QStringLiteral("update"))) << item.title.toStdString();
}

// Each row a pane titles from the table is found under that title by every word the table declares for it.
TEST_F(SettingsViewTest, EachSettingsRowIsFoundByEveryWordItIsDeclaredWith)
{
    struct Row {
        SettingsSection section;
        SettingLabel label;
    };
    const Row rows[] = {
        {SettingsSection::general, Setting::pastePlainTextByDefault.label},
        {SettingsSection::general, Setting::playSoundOnCopy.label},
        {SettingsSection::general, Setting::panelHeight.label},
        {SettingsSection::privacy, Setting::hideDuringScreenSharing.label},
        {SettingsSection::privacy, Setting::excludeHistoryFromBackups.label},
        {SettingsSection::storage, Setting::retention.label},
        {SettingsSection::storage, Setting::maxItems.label},
        {SettingsSection::storage, Setting::maxStorageMB.label},
    };
    for (const Row& row : rows) {
        const QString title = SettingLabels::title(row.label);
        SCOPED_TRACE(title.toStdString());
        // The id a search result carries is the section, a bar and the row's title; for a row on
        // the privacy pane it starts with "privacy|".
        const QString wanted = SettingsSections::rawValue(row.section) + QLatin1Char('|') + title;
        navigation.go(SettingsSections::rawValue(row.section));
        QCoreApplication::processEvents();
        QStringList shown;
        for (const QLabel* label : shell->detailWidget()->findChildren<QLabel*>())
            shown.append(label->text());
        EXPECT_TRUE(shown.contains(title)) << "the pane titles its row so";

        const QStringList words = SettingLabels::searchWords(row.label);
        EXPECT_FALSE(words.isEmpty());
        for (const QString& word : words) {
            navigation.setQuery(word);
            QCoreApplication::processEvents();
            QStringList found;
            // Result widgets are recognised by the dynamic property searchItemId. Other widgets
            // return an invalid value for it and are skipped.
            for (const QWidget* result : shell->detailWidget()->findChildren<QWidget*>()) {
                if (result->property("searchItemId").isValid())
                    found.append(result->property("searchItemId").toString());
            }
            EXPECT_TRUE(found.contains(wanted)) << word.toStdString();
        }
        // Ends the search, so that the next row's labels are read from its pane and not from
        // search results.
        navigation.setQuery(QString());
    }
}

TEST_F(SettingsViewTest, PauseIsFoundWithASwitchThatPausesAtOnceAndAgreesWithThePane)
{
    // Types into the field instead of calling setQuery, which also covers the way from the field
    // to the navigation.
    shell->searchField()->setText(QStringLiteral("pause"));
    EXPECT_TRUE(shell->isSearching());
    EXPECT_EQ(shell->title(), QStringLiteral("Search"));
    // Compares the whole list: "pause" must leave privacy as the sole section, not just include
    // it.
    EXPECT_EQ(shell->visibleSections(), QStringList{QStringLiteral("privacy")});
    auto* inline_ = shell->detailWidget()->findChild<Velmor::SettingsSwitch*>(QStringLiteral("SearchToggle"));
    ASSERT_NE(inline_, nullptr);
    EXPECT_FALSE(inline_->isChecked());
    inline_->click();
    // Checked straight after the click with no event processing between, so the switch has to act
    // on the capture service at once.
    EXPECT_TRUE(model->capture().isPaused());

    navigation.setQuery(QString());
    navigation.go(QStringLiteral("privacy"));
    auto* row = shell->detailWidget()->findChild<Velmor::ToggleRow*>(QStringLiteral("PauseRecordingRow"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isOn());
    // Pausing must leave no key in the settings file. Searching for "ause" without its first
    // letter catches both "Pause" and "pause", as in "isPaused" or "pauseRecording".
    EXPECT_FALSE(QSettings(dir.path() + QStringLiteral("/Pellorin.conf"), QSettings::IniFormat)
                     .allKeys()
                     .join(u' ')
                     .contains(QStringLiteral("ause")));
}

} // namespace
