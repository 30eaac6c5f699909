/*
 * Exercises the About pane and its updates card against a model and a shell built on fake platform
 * parts in a temporary folder. The tests build their own pane or card on top of the fixture, press
 * its buttons or emit a row's signal, and read the outcome elsewhere: in the fake file manager,
 * the log file, the stored defaults or the shell's windows. The pane is given references into the
 * model and a showTour callback, so it has to go before the fixture is torn down; as a local of
 * the test body it does.
 */
#include "Composition/AppShell.h"
#include "Model/AppModel.h"
#include "Support/AppSettings.h"
#include "FakeAppEnvironment.h"
#include "Services/MaintenanceService.h"
#include "Settings/AboutPane.h"
#include "Settings/AppInfo.h"
#include "Settings/UpdatesCard.h"
#include "Windows/WindowManager.h"

#include "BuildInfo.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorSettingsUI/OnboardingFlow.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/ToggleRow.h"
#include "VelmorSystem/AppWindows.h"
#include "VelmorSystem/UserDefaults.h"
#include "VelmorUpdates/Updates.h"

#include "TestSupport/TestHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

// Members are destroyed in reverse order, so the platform parts and the folder, declared first,
// outlast the model and the shell that use them.
class AboutPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppModel::Environment environment = PellorinTest::quietAppEnvironment(platform, dir.path());
        model = std::make_unique<AppModel>(std::move(environment));
        shell = std::make_unique<AppShell>(*model, PellorinTest::fakeShellDesktop(platform));
    }
    void TearDown() override
    {
        // The result is ignored: an activation that does not settle within the time limit delays
        // the teardown but does not fail the test.
        PellorinTest::waitUntil([this] { return !model->appWindows().isActivating(); });
        // The shell tells the model it is going as it goes: it leaves first.
        shell.reset();
        model.reset();
        // Events still queued are delivered here, while the platform parts and the folder exist,
        // and not in the middle of the next test.
        QCoreApplication::processEvents();
    }

    PellorinTest::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppShell> shell;
};

TEST_F(AboutPaneTest, VersionAndBuildComeFromTheBuild)
{
    AboutPane pane(model->updates(), *platform.fileManager, model->dataDirectory(),
                   AppShell::settingsServices(*model, PellorinTest::fakeShellDesktop(platform)).showTour);
    // A build from a git checkout names its commit; one from a source archive has none and shows the
    // version alone, never a placeholder.
    const QString build = QString::fromUtf8(BuildInfo::build);
    // Version 1.2 with build abc gives "Version 1.2 (abc)", with no build "Version 1.2". The
    // two-argument arg() fills both places in one pass, so a percent sign in the version cannot be
    // taken for a place marker.
    const QString expected =
        build.isEmpty() ? QStringLiteral("Version %1").arg(QString::fromUtf8(BuildInfo::version))
                        : QStringLiteral("Version %1 (%2)").arg(QString::fromUtf8(BuildInfo::version), build);
    EXPECT_EQ(pane.versionLabel()->text(), expected);
    EXPECT_EQ(AppInfo::versionLine(), expected);
    EXPECT_FALSE(AppInfo::version().isEmpty());
}

TEST_F(AboutPaneTest, ShowInFileManagerRevealsTheDataFolderAndTheLogWithItsLatestLine)
{
    AboutPane pane(model->updates(), *platform.fileManager, model->dataDirectory(),
                   AppShell::settingsServices(*model, PellorinTest::fakeShellDesktop(platform)).showTour);
    pane.showDataButton()->click();
    // Each request is kept as its own list of paths. This click must add exactly one, which the
    // size of 2 further down counts along with the log's.
    EXPECT_EQ(platform.fileManager->requests, QList<QStringList>{{model->dataDirectory()}});

    // The log is written out before it is shown: the line just logged is in the file by then.
    const QString marker = QStringLiteral("about-pane-marker-") + QUuid::createUuid().toString(QUuid::Id128);
    // The marker carries a fresh UUID, so a line left in the log by an earlier run cannot satisfy
    // the search below.
    Velmor::Log::info(marker);
    pane.showLogButton()->click();
    ASSERT_EQ(platform.fileManager->requests.size(), 2);
    EXPECT_EQ(platform.fileManager->requests.last(), QStringList{Velmor::Log::fileURL()});
    QFile log(Velmor::Log::fileURL());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(marker.toUtf8()));
}

TEST_F(AboutPaneTest, WithoutAnUpdateFeedThePaneOffersNoUpdateControls)
{
    ASSERT_FALSE(model->updates().isConfigured()) << "test builds carry no update feed";
    AboutPane pane(model->updates(), *platform.fileManager, model->dataDirectory(),
                   AppShell::settingsServices(*model, PellorinTest::fakeShellDesktop(platform)).showTour);
    EXPECT_EQ(pane.updatesCard(), nullptr);
    // findChild searches the whole tree under the pane, so a card that was built but not returned
    // by updatesCard() would show up here.
    EXPECT_EQ(pane.findChild<UpdatesCard*>(), nullptr);
}

TEST_F(AboutPaneTest, TheUpdateSwitchWritesOncePerFlipAndOpeningWritesNothing)
{
    // Asks whether the key exists, not what it holds: a stored false would count as a write too.
    const auto stored = [] {
        return Velmor::UserDefaults::open()->contains(Velmor::Updates::automaticChecksKey);
    };
    // Clears what an earlier run may have left, so that a key found after the card is made can
    // only have been written by making it.
    Velmor::UserDefaults::open()->remove(Velmor::Updates::automaticChecksKey);
    Velmor::Updates::Environment environment = Velmor::Updates::Environment::standard(model->appWindows());
    // The model's own updates have no feed, so this test configures a separate object. Names under
    // .invalid never resolve, so no real server can be reached.
    environment.buildFeedURL = QStringLiteral("https://updates.invalid/feed.xml");
    environment.buildPublicKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    Velmor::Updates updates(environment);
    ASSERT_TRUE(updates.isConfigured());
    UpdatesCard card(updates);
    EXPECT_FALSE(stored());
    EXPECT_FALSE(card.automaticChecksRow()->isOn());

    // The signal is emitted by hand, without a click. Both the stored choice and the switch itself
    // must follow from it.
    emit card.automaticChecksRow()->toggled(true);
    EXPECT_TRUE(updates.automaticallyChecks());
    EXPECT_TRUE(card.automaticChecksRow()->isOn());
    // A change made elsewhere does not move the switch while the pane stays.
    updates.setAutomaticallyChecks(false);
    EXPECT_TRUE(card.automaticChecksRow()->isOn());
    // The switch still shows on although the setting is already off, so this flip brings the two
    // back together.
    emit card.automaticChecksRow()->toggled(false);
    EXPECT_FALSE(updates.automaticallyChecks());
    EXPECT_EQ(card.checkForUpdatesButton()->text(), Velmor::Updates::menuTitle());
}

TEST_F(AboutPaneTest, OpenGuideStartsTheTourAgainAtItsFirstStep)
{
    model->settings().setHasCompletedOnboarding(true);
    // Moves the tour off its first step; at index 0 the check below would pass even if the button
    // did not rewind it.
    shell->windows().onboardingFlow().go(2);
    AboutPane pane(model->updates(), *platform.fileManager, model->dataDirectory(),
                   AppShell::settingsServices(*model, PellorinTest::fakeShellDesktop(platform)).showTour);
    pane.openGuideButton()->click();
    ASSERT_NE(shell->windows().onboardingWindow(), nullptr);
    EXPECT_TRUE(shell->windows().onboardingWindow()->isVisible());
    EXPECT_EQ(shell->windows().onboardingFlow().index(), 0);
    shell->windows().onboardingWindow()->close();
}

} // namespace
