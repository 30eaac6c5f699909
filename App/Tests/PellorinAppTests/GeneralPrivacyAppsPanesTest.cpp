/*
 * Drives the General, Privacy and Excluded apps panes, and the dialog that chooses applications,
 * by clicking their controls and reading back what changed. The pane tests build an AppModel on
 * fake platform services and temporary files, make a pane from the model's parts, and find the
 * controls by object name. They check both directions: a click must reach the settings, the
 * services or the store, and a change made elsewhere must show in the open pane. A pane refers to
 * parts of its model, so the model has to be made first.
 */
#include "Model/AppModel.h"
#include "Support/AppSettings.h"
#include "FakeAppEnvironment.h"
#include "Panel/PanelController.h"
#include "Services/CaptureService.h"
#include "Settings/AppChooser.h"
#include "Settings/AppRuleActionName.h"
#include "Settings/ExcludedAppsPane.h"
#include "Settings/GeneralPane.h"
#include "Settings/PrivacyPane.h"
#include "Settings/RemoveRowButton.h"
#include "Support/CopySound.h"

#include "TestSupport/TestHelpers.h"
#include "VelmorDiagnostics/ErrorReporter.h"
#include "VelmorSettingsUI/DividedRows.h"
#include "VelmorSettingsUI/MenuPicker.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSettingsUI/SettingsCard.h"
#include "VelmorSettingsUI/SettingsPage.h"
#include "VelmorSettingsUI/ToggleRow.h"
#include "VelmorSettingsUI/SettingsSwitch.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Pellorin;

namespace {

// Searches the whole tree below root and returns null if nothing has that name and type. Most
// callers use the result at once, so renaming a control in a pane stops its test here.
template <typename T>
T* child(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

QList<Velmor::SettingsCard*> cards(Velmor::SettingsPage* page)
{
    // Direct children alone are counted, so that a card nested inside another would not change the
    // number.
    return page->column()->findChildren<Velmor::SettingsCard*>(Qt::FindDirectChildrenOnly);
}

// Triggers the menu action as a click by the user would, with the menu closed. It returns right
// after the trigger, because the choice may rebuild what the menu belongs to. A title that is
// missing is recorded as a failure, and the test goes on.
void choose(Velmor::MenuPicker* picker, const QString& title)
{
    for (QAction* action : picker->menu()->actions()) {
        if (action->text() == title) {
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no option " << title.toStdString();
}

// The local pages of a test are destroyed when its body ends, before TearDown drops the model they
// show. The platform is declared before the model and therefore outlives it.
class GeneralPrivacyAppsPanesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The copy sounds come from a sound theme of the test's own.
        savedDataDirs = qgetenv("XDG_DATA_DIRS");
        const QString stereo = sounds.path() + QStringLiteral("/sounds/freedesktop/stereo");
        QDir().mkpath(stereo);
        // The files stay empty: the list of sounds needs their names, and the fake player just
        // notes what it is asked to play.
        for (const char* name : {"message-new-instant.oga", "bell.oga", "complete.oga"}) {
            QFile file(stereo + u'/' + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        qputenv("XDG_DATA_DIRS", QFile::encodeName(sounds.path()));
    }

    void TearDown() override
    {
        // The model goes first, while the variable still points to the test's own sounds, and the
        // environment is put back after that.
        model.reset();
        qputenv("XDG_DATA_DIRS", savedDataDirs);
    }

    QString settingsFile() const { return dir.path() + QStringLiteral("/Pellorin.conf"); }
    QString dataDirectory() const { return dir.path() + QStringLiteral("/data"); }

    // Settings and data live in the temporary directory, and alerts, toasts and beeps are
    // silenced. The new model is built before the assignment drops an old one, so a test that
    // needs a second model resets the first beforehand; otherwise both would have the same files
    // open.
    AppModel& makeModel()
    {
        AppModel::Environment environment = PellorinTest::fakeAppEnvironment(platform);
        environment.settingsFile = settingsFile();
        environment.dataDirectory = dataDirectory();
        environment.alert = [](const QString&, const QString&) {};
        environment.toast = [](const QString&, const QString&, bool) {};
        environment.beep = [] {};
        model = std::make_unique<AppModel>(std::move(environment));
        return *model;
    }

    Velmor::SettingsPage* generalPane(AppModel& app)
    {
        return GeneralPane::make(app.settings(), app.copySound(), *platform.loginItems);
    }
    static Velmor::SettingsPage* privacyPane(AppModel& app)
    {
        return PrivacyPane::make(app.settings(), app.capture());
    }

    QByteArray savedDataDirs;
    QTemporaryDir sounds;
    QTemporaryDir dir;
    PellorinTest::FakePlatform platform;
    std::unique_ptr<AppModel> model;
};

// --- General ---

TEST(PanelHeightTextTest, ShowsWholePointsAndNeverCastsAnUnusableValueBlindly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QList<std::pair<double, QString>> cases{
        {352, QStringLiteral("352 px")},     {352.7, QStringLiteral("352 px")},
        {240.2, QStringLiteral("240 px")},   {0, QStringLiteral("0 px")},
        {nan, QStringLiteral("\u2014 px")},  {inf, QStringLiteral("\u2014 px")},
        {-inf, QStringLiteral("\u2014 px")}, {1e300, QStringLiteral("99999 px")},
        {-1e300, QStringLiteral("0 px")},    {-2.5, QStringLiteral("0 px")},
        {3e9, QStringLiteral("99999 px")},
    };
    for (const auto& [height, text] : cases)
        EXPECT_EQ(GeneralPane::panelHeightText(height), text) << height;
}

TEST_F(GeneralPrivacyAppsPanesTest, StoredPanelHeightsThatAreNotUsableAreClampedForTheRowAndForThePanel)
{
    // A hand-edited settings file: each value is shown and used without stopping the program.
    const QList<std::pair<QByteArray, QString>> cases{
        {"nan", QStringLiteral("0 px")},    {"inf", QStringLiteral("0 px")},
        {"-inf", QStringLiteral("0 px")},   {"1e300", QStringLiteral("99999 px")},
        {"-1e300", QStringLiteral("0 px")}, {"400.9", QStringLiteral("400 px")},
    };
    // Stands for the usable area of a screen; the frame computed from the stored height has to fit
    // into it.
    const QRect visible(0, 0, 1280, 800);
    for (const auto& [stored, shown] : cases) {
        {
            // The inner block closes the file, and so writes it out, before the model reads it.
            // QSettings keeps keys without a group under General in an INI file.
            QFile file(settingsFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("[General]\npanelHeight=" + stored + "\n");
        }
        AppModel& app = makeModel();
        std::unique_ptr<Velmor::SettingsPage> page(generalPane(app));
        // Here nan and the infinities show as 0 px and not as the dash of the test above, so the
        // setting has become a usable number before the label gets it.
        EXPECT_EQ(child<QLabel>(page.get(), QStringLiteral("PanelHeightLabel"))->text(), shown)
            << stored.constData();
        // None of the stored values ends up as the default of 352, so the reset has something to
        // do in each round.
        EXPECT_TRUE(child<Velmor::PillButton>(page.get(), QStringLiteral("PanelHeightReset"))->isEnabled());
        const QRect frame = PanelController::targetFrame(visible, app.settings().panelHeight());
        // The row may show 0 or 99999, but the panel may not take such a height: the frame is held
        // between the minimum and a share of the 800 pixels of screen height.
        EXPECT_GE(frame.height(), int(PanelController::minimumHeight)) << stored.constData();
        EXPECT_LE(frame.height(), int(visible.height() * PanelController::maximumScreenShare))
            << stored.constData();
        EXPECT_TRUE(visible.contains(frame)) << stored.constData();
        // The page goes before the model it shows, and the model before the next round rewrites
        // the settings file.
        page.reset();
        model.reset();
    }
}

TEST_F(GeneralPrivacyAppsPanesTest, PanelHeightResetIsOffAtTheDefaultAndPutsTheDefaultBack)
{
    AppModel& app = makeModel();
    std::unique_ptr<Velmor::SettingsPage> page(generalPane(app));
    auto* label = child<QLabel>(page.get(), QStringLiteral("PanelHeightLabel"));
    auto* reset = child<Velmor::PillButton>(page.get(), QStringLiteral("PanelHeightReset"));
    EXPECT_EQ(label->text(), QStringLiteral("352 px"));
    EXPECT_FALSE(reset->isEnabled());

    // A drag of the panel's handle while the pane is open shows at once.
    app.settings().setPanelHeight(352.5);
    EXPECT_EQ(label->text(), QStringLiteral("352 px"));
    EXPECT_TRUE(reset->isEnabled());
    reset->click();
    EXPECT_EQ(app.settings().panelHeight(), 352.0);
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_EQ(QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("panelHeight")).toDouble(),
              352.0);
}

// The switch shows the status of the service instead of a stored wish, so it must read the service
// again after each attempt.
TEST_F(GeneralPrivacyAppsPanesTest, OpenAtLoginShowsWhatTheLoginItemServiceReallyHas)
{
    // Set before the pane is built, since the row takes its first state from the service.
    platform.loginItems->current = Platform::LoginItems::Status::enabled;
    AppModel& app = makeModel();
    std::unique_ptr<Velmor::SettingsPage> page(generalPane(app));
    auto* row = child<Velmor::ToggleRow>(page.get(), QStringLiteral("OpenAtLoginRow"));
    EXPECT_TRUE(row->isOn());

    row->toggle()->click();
    EXPECT_EQ(platform.loginItems->unregisterCalls, 1);
    EXPECT_FALSE(row->isOn());
    row->toggle()->click();
    EXPECT_EQ(platform.loginItems->registerCalls, 1);
    EXPECT_TRUE(row->isOn());

    // A registration that fails springs back, with a warning in the log.
    row->toggle()->click();
    // The row is switched off first, so that the next click asks for a registration, this time one
    // that fails. The call is counted, but the service stays off and the row must follow it.
    platform.loginItems->registerError = QStringLiteral("cannot write the autostart entry");
    row->toggle()->click();
    EXPECT_EQ(platform.loginItems->registerCalls, 2);
    EXPECT_FALSE(row->isOn());
    EXPECT_TRUE(platform.messages().join(u'\n').contains(QStringLiteral("cannot write the autostart entry")));
    // Not a stored setting.
    EXPECT_FALSE(QSettings(settingsFile(), QSettings::IniFormat)
                     .allKeys()
                     .join(u' ')
                     .contains(QStringLiteral("ogin")));
}

TEST_F(GeneralPrivacyAppsPanesTest,
       PasteWithoutFormattingChangesTheRunningSettingAndFollowsChangesMadeElsewhere)
{
    AppModel& app = makeModel();
    std::unique_ptr<Velmor::SettingsPage> page(generalPane(app));
    auto* row = child<Velmor::ToggleRow>(page.get(), QStringLiteral("PastePlainTextRow"));
    EXPECT_FALSE(row->isOn());
    // One click has to reach the running settings and the file on disk; the change made directly
    // on the settings afterwards has to come back to the row.
    row->toggle()->click();
    EXPECT_TRUE(app.settings().pastePlainTextByDefault());
    EXPECT_TRUE(QSettings(settingsFile(), QSettings::IniFormat)
                    .value(QStringLiteral("pastePlainTextByDefault"))
                    .toBool());
    app.settings().setPastePlainTextByDefault(false); // the search result's switch, say
    EXPECT_FALSE(row->isOn());
}

// Covers the sound row in one run, because the number of sounds played builds up: Bell 1, Bell
// again still 1, Pop 2, Bell 3, and the switch going off and on adds none.
TEST_F(GeneralPrivacyAppsPanesTest, SoundRowFollowsTheSwitchAndOnlyANewChoicePlays)
{
    AppModel& app = makeModel();
    std::unique_ptr<Velmor::SettingsPage> page(generalPane(app));
    auto* toggle = child<Velmor::ToggleRow>(page.get(), QStringLiteral("SoundOnCopyRow"));
    auto* soundRow = child<Velmor::SettingRow>(page.get(), QStringLiteral("CopySoundRow"));
    auto* picker = child<Velmor::MenuPicker>(page.get(), QStringLiteral("CopySoundPicker"));
    EXPECT_TRUE(toggle->isOn());
    // The page is never shown in this test, so isVisible() would be false in both cases.
    // isHidden() tells whether the row itself was hidden.
    EXPECT_FALSE(soundRow->isHidden());
    EXPECT_EQ(picker->currentTitle(), QStringLiteral("Pop"));
    QStringList stored;
    for (const QVariant& option : picker->options())
        stored << option.toString();
    // The options carry the stored names, while the menu shows readable titles. That is why the
    // two lists are compared separately.
    EXPECT_EQ(stored, app.copySound().names());
    // Readable names in their order; the stored default is one of them, and checked.
    QStringList titles;
    QStringList checked;
    for (QAction* action : picker->menu()->actions()) {
        titles << action->text();
        if (action->isChecked())
            checked << action->text();
    }
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Bell"), QStringLiteral("Complete"), QStringLiteral("Pop")}));
    EXPECT_EQ(checked, QStringList{QStringLiteral("Pop")});

    choose(picker, QStringLiteral("Bell"));
    EXPECT_EQ(app.settings().copySoundName(), QStringLiteral("bell"));
    ASSERT_EQ(platform.soundPlayer->played.size(), 1);
    // The title Bell leads to the file bell.oga, while Pop, the title of the default, leads to
    // message-new-instant.oga further down.
    EXPECT_TRUE(platform.soundPlayer->played[0].first.endsWith(QStringLiteral("/bell.oga")));
    choose(picker, QStringLiteral("Bell")); // already chosen
    EXPECT_EQ(platform.soundPlayer->played.size(), 1);
    choose(picker, QStringLiteral("Pop")); // the default can be chosen again
    EXPECT_EQ(app.settings().copySoundName(), CopySound::defaultName);
    ASSERT_EQ(platform.soundPlayer->played.size(), 2);
    EXPECT_TRUE(platform.soundPlayer->played[1].first.endsWith(QStringLiteral("/message-new-instant.oga")));
    // Leaves a sound other than the default chosen, so that the check after hiding and showing the
    // row can tell a kept choice from a reset one.
    choose(picker, QStringLiteral("Bell"));

    toggle->toggle()->click();
    EXPECT_FALSE(app.settings().playSoundOnCopy());
    EXPECT_TRUE(soundRow->isHidden());
    toggle->toggle()->click();
    EXPECT_FALSE(soundRow->isHidden());
    EXPECT_EQ(picker->currentTitle(), QStringLiteral("Bell")); // kept while hidden
    EXPECT_EQ(platform.soundPlayer->played.size(), 3);         // turning it on plays nothing
}

TEST_F(GeneralPrivacyAppsPanesTest, ASoundChosenBeforeThatTheListLacksStaysCheckedUnderItsWords)
{
    AppModel& app = makeModel();
    // The sound theme of the test has no such file. The name must still get an entry of its own,
    // with hyphens turned into spaces and each word capitalised; otherwise the picker would show
    // nothing checked.
    app.settings().setCopySoundName(QStringLiteral("phone-incoming-call"));
    std::unique_ptr<Velmor::SettingsPage> page(generalPane(app));
    auto* picker = child<Velmor::MenuPicker>(page.get(), QStringLiteral("CopySoundPicker"));
    EXPECT_EQ(picker->currentTitle(), QStringLiteral("Phone Incoming Call"));
    QStringList checked;
    for (QAction* action : picker->menu()->actions())
        if (action->isChecked())
            checked << action->text();
    EXPECT_EQ(checked, QStringList{QStringLiteral("Phone Incoming Call")});
}

TEST_F(GeneralPrivacyAppsPanesTest, TheErrorReportCardIsThereOnlyWithAReportingEndpoint)
{
    AppModel& app = makeModel();
    // The reporter is configured for the whole process, not for one model, and the pane looks at
    // it while it is being built. Each page is therefore made right after its own configure call.
    Velmor::ErrorReporter::configure(QString(), nullptr);
    std::unique_ptr<Velmor::SettingsPage> without(generalPane(app));
    EXPECT_EQ(cards(without.get()).size(), 3);
    EXPECT_EQ(child<QWidget>(without.get(), QStringLiteral("OtherCard")), nullptr);

    Velmor::ErrorReporter::configure(QStringLiteral("http://127.0.0.1:9/report"), nullptr);
    std::unique_ptr<Velmor::SettingsPage> with(generalPane(app));
    // Put back before the checks, so that a failed ASSERT_NE below cannot leave the endpoint in
    // place for later tests. The page already built keeps its fourth card.
    Velmor::ErrorReporter::configure(QString(), nullptr);
    EXPECT_EQ(cards(with.get()).size(), 4);
    auto* reports = child<Velmor::ToggleRow>(with.get(), QStringLiteral("SendErrorReportsRow"));
    ASSERT_NE(reports, nullptr);
    reports->toggle()->click();
    EXPECT_TRUE(app.settings().sendErrorReports());
}

// --- Privacy ---

TEST_F(GeneralPrivacyAppsPanesTest, PauseRecordingIsTheCaptureServicesOwnStateNeverStored)
{
    AppModel& app = makeModel();
    std::unique_ptr<Velmor::SettingsPage> page(privacyPane(app));
    auto* pause = child<Velmor::ToggleRow>(page.get(), QStringLiteral("PauseRecordingRow"));
    EXPECT_FALSE(pause->isOn());
    // The click goes to the capture service, and the row listens to it in turn: resuming from
    // elsewhere switches it off again. The settings file must not learn of it, so a pause ends
    // with the program.
    pause->toggle()->click();
    EXPECT_TRUE(app.capture().isPaused());
    app.capture().setPaused(false); // the tray menu's item
    EXPECT_FALSE(pause->isOn());
    EXPECT_FALSE(QSettings(settingsFile(), QSettings::IniFormat)
                     .allKeys()
                     .join(u' ')
                     .contains(QStringLiteral("ause")));
}

TEST_F(GeneralPrivacyAppsPanesTest, ScreenSharingIsStoredAndSaysItHasNoEffectHere)
{
    AppModel& app = makeModel();
    std::unique_ptr<Velmor::SettingsPage> page(privacyPane(app));
    auto* row = child<Velmor::ToggleRow>(page.get(), QStringLiteral("HideDuringScreenSharingRow"));
    EXPECT_TRUE(row->isOn());
    // Searched below the row and not below the page, so the hint has to stand with the switch it
    // explains.
    auto* hint = child<QLabel>(row, QStringLiteral("ScreenSharingNoEffectHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->text().contains(QStringLiteral("no effect on X11")));
    row->toggle()->click();
    EXPECT_FALSE(app.settings().hideDuringScreenSharing());
    EXPECT_EQ(QSettings(settingsFile(), QSettings::IniFormat)
                  .value(QStringLiteral("hideDuringScreenSharing"))
                  .toBool(),
              false);
}

// CACHEDIR.TAG is the marker file by which backup programs that know the convention skip a folder.
// The switch creates and removes it right away, with no restart in between.
TEST_F(GeneralPrivacyAppsPanesTest, ExcludeFromBackupsTagsTheDataFolderAndUntagsItAgain)
{
    AppModel& app = makeModel();
    std::unique_ptr<Velmor::SettingsPage> page(privacyPane(app));
    const QString tag = app.dataDirectory() + QStringLiteral("/CACHEDIR.TAG");
    EXPECT_FALSE(QFile::exists(tag)); // opening the pane applies nothing
    auto* row = child<Velmor::ToggleRow>(page.get(), QStringLiteral("ExcludeFromBackupsRow"));
    row->toggle()->click();
    EXPECT_TRUE(app.settings().excludeHistoryFromBackups());
    EXPECT_TRUE(QFile::exists(tag));
    row->toggle()->click();
    EXPECT_FALSE(QFile::exists(tag));
}

// --- Excluded apps ---

class ExcludedAppsPaneTest : public GeneralPrivacyAppsPanesTest {
protected:
    // Puts a function in place of the dialog: it counts its runs, keeps the set of excluded
    // identifiers it was given and answers with nextChoice, where nullopt means cancelled. It
    // captures the fixture, so a test can change the answer between two clicks.
    Velmor::SettingsPage* makePane()
    {
        AppModel& app = makeModel();
        page.reset(ExcludedAppsPane::make(app.capture(), app.icons(),
                                          [this](QWidget*, const QSet<QString>& excluded) {
                                              ++chooserRuns;
                                              lastExcluded = excluded;
                                              return nextChoice;
                                          }));
        return page.get();
    }

    // Rows that have been replaced are deleted later, through a posted event that running no event
    // loop would leave undelivered. Sending these events here keeps findChild from returning a row
    // that is already on its way out.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Looked up again for each use, so a test does not hold on to a widget across a rebuild.
    QWidget* card() const { return page->findChild<QWidget*>(QStringLiteral("AppsCard")); }

    std::optional<QList<Platform::InstalledApplication>> nextChoice;
    int chooserRuns = 0;
    QSet<QString> lastExcluded;
    std::unique_ptr<Velmor::SettingsPage> page;
};

TEST_F(ExcludedAppsPaneTest, AddingChosenApplicationsStoresIgnoreRulesAndReplacesTheEmptyRow)
{
    makePane();
    EXPECT_NE(card()->findChild<QWidget*>(QStringLiteral("NoExcludedAppsRow")), nullptr);

    // Cancelling changes nothing.
    card()->findChild<QPushButton*>(QStringLiteral("AddAppButton"))->click();
    EXPECT_EQ(chooserRuns, 1);
    EXPECT_TRUE(model->capture().rules().isEmpty());

    // Notes gets a rule of the other kind first. Choosing it below must replace the name and the
    // action of that rule and not add a second one.
    model->capture().setRule(
        {QStringLiteral("org.example.Notes"), QStringLiteral("Old Notes"), AppRuleAction::plainTextOnly});
    settle();
    // Five applications give four rules, because the one without an identifier has nothing a rule
    // could match on.
    nextChoice = QList<Platform::InstalledApplication>{
        {QStringLiteral("org.example.Notes"), QStringLiteral("Notes")},
        {QStringLiteral("firefox"), QStringLiteral("Firefox")},
        {QString(), QStringLiteral("No identifier")},
        {QStringLiteral("kde-konsole"), QStringLiteral("Konsole")},
        {QStringLiteral("aterm"), QStringLiteral("aterm")},
    };
    card()->findChild<QPushButton*>(QStringLiteral("AddAppButton"))->click();
    settle();
    // The chooser is told what has a rule already, so as not to offer it again.
    EXPECT_EQ(lastExcluded, QSet<QString>{QStringLiteral("org.example.notes")});
    // The service orders its rules by name with capitals before small letters, which puts aterm
    // last. The pane sorts its rows anew and puts it first, as checked below.
    const QList<AppRule> expected{
        {QStringLiteral("firefox"), QStringLiteral("Firefox"), AppRuleAction::ignore},
        {QStringLiteral("kde-konsole"), QStringLiteral("Konsole"), AppRuleAction::ignore},
        {QStringLiteral("org.example.notes"), QStringLiteral("Notes"), AppRuleAction::ignore},
        {QStringLiteral("aterm"), QStringLiteral("aterm"), AppRuleAction::ignore},
    };
    EXPECT_EQ(model->capture().rules(), expected);
    EXPECT_EQ(card()->findChild<QWidget*>(QStringLiteral("NoExcludedAppsRow")), nullptr);
    QStringList names;
    for (QLabel* label : card()->findChildren<QLabel*>(QStringLiteral("AppRuleName")))
        names << label->text();
    // Sorted as a person reads the names, letter case aside.
    EXPECT_EQ(names, (QStringList{QStringLiteral("aterm"), QStringLiteral("Firefox"),
                                  QStringLiteral("Konsole"), QStringLiteral("Notes")}));
    // No icon known for any of them: the dashed placeholder.
    for (QLabel* icon : card()->findChildren<QLabel*>(QStringLiteral("AppRuleIcon")))
        EXPECT_EQ(icon->property("symbol").toString(), QStringLiteral("app.dashed"));
}

TEST_F(ExcludedAppsPaneTest, ARowChangesItsRuleAndRemovingItStartsCaptureForThatAppAgain)
{
    makePane();
    model->capture().setRule({QStringLiteral("firefox"), QStringLiteral("Firefox"), AppRuleAction::ignore});
    settle();
    auto* picker = card()->findChild<Velmor::MenuPicker*>(QStringLiteral("AppRuleActionPicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentTitle(), QStringLiteral("Don\u2019t record"));
    QStringList options;
    for (QAction* action : picker->menu()->actions())
        options << action->text();
    EXPECT_EQ(options, (QStringList{QStringLiteral("Don\u2019t record"), QStringLiteral("Text only")}));
    // Choosing an action stores the rule again for the same application, so the number of rules
    // stays at 1.
    choose(picker, QStringLiteral("Text only"));
    settle();
    ASSERT_EQ(model->capture().rules().size(), 1);
    EXPECT_EQ(model->capture().rules()[0].action, AppRuleAction::plainTextOnly);

    // The capture filter sees the rule go at once.
    auto* remove = card()->findChild<RemoveRowButton*>(QStringLiteral("AppRuleRemove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove"));
    remove->click();
    settle();
    EXPECT_TRUE(model->capture().rules().isEmpty());
    // The store is checked as well as the service, so the rule would not come back with the next
    // start.
    EXPECT_TRUE(model->store().appRules().isEmpty());
    EXPECT_NE(card()->findChild<QWidget*>(QStringLiteral("NoExcludedAppsRow")), nullptr);
}

TEST(AppRuleActionNameTest, NamesEachActionInTheUsersWords)
{
    EXPECT_EQ(AppRuleActions::displayName(AppRuleAction::ignore), QStringLiteral("Don\u2019t record"));
    EXPECT_EQ(AppRuleActions::displayName(AppRuleAction::plainTextOnly), QStringLiteral("Text only"));
}

TEST(AppChooserTest, ListsTheInstalledApplicationsAndTheFilterPicksTheFirstMatch)
{
    auto workspace = std::make_shared<Platform::FakeWorkspace>();
    workspace->installed = {{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")},
                            {QStringLiteral("firefox"), QStringLiteral("Firefox")},
                            {QStringLiteral("kde-konsole"), QStringLiteral("Konsole")}};
    // The applications are listed in the background, so the dialog starts empty and its OK button
    // off. The test has to wait for isLoaded() before it counts rows.
    AppChooser chooser(workspace);
    QPushButton* add = chooser.buttons()->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(add->isEnabled()); // nothing to take yet
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return chooser.isLoaded(); }));
    EXPECT_EQ(chooser.list()->count(), 3);
    EXPECT_TRUE(chooser.chosen().isEmpty());

    // Typing selects the first match by itself, so there is a choice without a click in the list.
    // A filter with no match leaves nothing chosen and turns the button off again.
    chooser.filterField()->setText(QStringLiteral("kons"));
    EXPECT_EQ(chooser.chosen(), (QList<Platform::InstalledApplication>{
                                    {QStringLiteral("kde-konsole"), QStringLiteral("Konsole")}}));
    EXPECT_TRUE(add->isEnabled());
    // The identifier is matched too.
    chooser.filterField()->setText(QStringLiteral("org.example"));
    EXPECT_EQ(chooser.chosen(), (QList<Platform::InstalledApplication>{
                                    {QStringLiteral("org.example.Editor"), QStringLiteral("Editor")}}));
    chooser.filterField()->setText(QStringLiteral("nothing like it"));
    EXPECT_TRUE(chooser.chosen().isEmpty());
    EXPECT_FALSE(add->isEnabled());

    chooser.filterField()->clear();
    // Several rows can be taken at once; clearing the filter first brings all three back into the
    // list.
    chooser.list()->selectAll();
    EXPECT_EQ(chooser.chosen().size(), 3);
}

// Return takes what was typed: the name itself before names that contain it, ids last; Down moves on to
// the next match; names alike show their ids; what is excluded already is not offered again.
TEST(AppChooserTest, TheBestMatchIsTakenAndTheRowsTellAlikeNamesApart)
{
    auto workspace = std::make_shared<Platform::FakeWorkspace>();
    // Takes the identifier first and the name second, in the order of the struct.
    const auto app = [](const char* id, const char* name) {
        return Platform::InstalledApplication{QString::fromLatin1(id), QString::fromLatin1(name)};
    };
    workspace->installed = {app("debian-uxterm", "UXTerm"),
                            app("debian-xterm", "XTerm"),
                            app("pcmanfm-desktop-pref", "Desktop Preferences"),
                            app("pcmanfm", "PCManFM"),
                            app("foot-server", "Foot Server"),
                            app("foot", "Foot"),
                            app("footclient", "Foot Client"),
                            app("org.gnome.TextEditor", "Text Editor"),
                            app("org.example.Edit", "Text editor"),
                            app("aterm", "aterm"),
                            app("emacsclient", "Emacs (Client)"),
                            app("emacs", "Emacs (GUI)"),
                            app("firefox", "Firefox")};
    // The exclusion is written FireFox while the identifier is firefox, so letter case must not
    // count. That leaves 12 rows of the 13 applications.
    AppChooser chooser(workspace, nullptr, {QStringLiteral("FireFox")});
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return chooser.isLoaded(); }));

    QStringList rows;
    for (int row = 0; row < chooser.list()->count(); ++row)
        rows.append(chooser.list()->item(row)->text());
    // Text Editor and Text editor differ in letter case alone, which counts as alike, so both show
    // their identifiers; the other rows show plain names.
    EXPECT_EQ(rows, (QStringList{"aterm", "Desktop Preferences", "Emacs (Client)", "Emacs (GUI)", "Foot",
                                 "Foot Client", "Foot Server", "PCManFM", "Text editor (org.example.Edit)",
                                 "Text Editor (org.gnome.TextEditor)", "UXTerm", "XTerm"}));

    // The entries are picked so that the first row containing the text is often the wrong one. For
    // xterm, UXTerm comes first in the list but XTerm is the name itself. For PCManFM, the
    // identifier of Desktop Preferences contains it too, yet the name wins. For texteditor, no
    // name has it without the space, so the identifier decides. For emacs, both names begin alike,
    // and the one whose identifier is exactly that is taken.
    const struct {
        const char* typed;
        const char* expectedID;
    } cases[] = {
        {"xterm", "debian-xterm"},
        {"PCManFM", "pcmanfm"},
        {"foot c", "footclient"},
        {"pref", "pcmanfm-desktop-pref"},
        {"server", "foot-server"},
        {"Foot", "foot"},
        {"texteditor", "org.gnome.TextEditor"},
        {"emacs", "emacs"},
    };
    for (const auto& c : cases) {
        chooser.filterField()->setText(QString::fromLatin1(c.typed));
        const QList<Platform::InstalledApplication> chosen = chooser.chosen();
        ASSERT_EQ(chosen.size(), 1) << c.typed;
        EXPECT_EQ(chosen.first().bundleIdentifier, QString::fromLatin1(c.expectedID)) << c.typed;
    }

    // From the filter, Down takes the next match.
    chooser.filterField()->setText(QStringLiteral("foot"));
    // With foot typed, Foot is taken first, and Down moves on to Foot Client, the next row. The
    // key must not alter the text in the filter, or the list of matches would change underneath.
    QTest::keyClick(chooser.filterField(), Qt::Key_Down);
    ASSERT_EQ(chooser.chosen().size(), 1);
    EXPECT_EQ(chooser.chosen().first().bundleIdentifier, QStringLiteral("footclient"));
    EXPECT_EQ(chooser.filterField()->text(), QStringLiteral("foot"));
}

} // namespace
