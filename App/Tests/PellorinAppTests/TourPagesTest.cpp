#include "Model/AppModel.h"
#include "Support/AppSettings.h"
#include "FakeAppEnvironment.h"
#include "Support/PasteboardPermission.h"
#include "Settings/PasteboardPermissionRow.h"
#include "Settings/PermissionsCard.h"
#include "Windows/WelcomePage.h"

#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/Permissions/FakePermissionServices.h"
#include "VelmorSettingsUI/DividedRows.h"
#include "VelmorSettingsUI/PermissionRow.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/SettingsSwitch.h"
#include "VelmorSettingsUI/ToggleRow.h"
#include "VelmorSystem/PermissionsMonitor.h"
#include "VelmorSystem/SystemPermission.h"
#include "VelmorSystem/UserDefaults.h"

#include "TestSupport/TestHelpers.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Pellorin;
using Velmor::SystemPermission;

namespace {

class TourPagesTest : public testing::Test {
protected:
    void SetUp() override
    {
        requested(false);
        AppModel::Environment environment = PellorinTest::fakeAppEnvironment(platform);
        environment.settingsFile = dir.path() + QStringLiteral("/config/Pellorin.conf");
        environment.dataDirectory = dir.path() + QStringLiteral("/data/Pellorin");
        environment.pasteboard = pasteboard;
        environment.alert = [](const QString&, const QString&) {};
        environment.toast = [](const QString&, const QString&, bool) {};
        model = std::make_unique<AppModel>(std::move(environment));
    }

    void TearDown() override { requested(false); }

    static void requested(bool asked)
    {
        const auto defaults = Velmor::UserDefaults::open();
        defaults->setValue(Velmor::SystemPermissions::requestedKey(SystemPermission::postEvents), asked);
        defaults->sync();
    }

    // Shows the page as the tour does and lets it settle.
    static void appear(QWidget& page)
    {
        page.show();
        QCoreApplication::processEvents();
    }

    PellorinTest::FakePlatform platform;
    std::shared_ptr<Platform::FakePasteboard> pasteboard = std::make_shared<Platform::FakePasteboard>();
    QTemporaryDir dir;
    std::unique_ptr<AppModel> model;
};

} // namespace

TEST_F(TourPagesTest, TheConsentCardStartsOnOnceAndNeverSwitchesItselfOnAgain)
{
    AppSettings& settings = model->settings();
    ASSERT_FALSE(settings.errorReportsAsked());
    {
        WelcomePage page(settings, true);
        auto* consent = page.findChild<Velmor::ToggleRow*>(QStringLiteral("ConsentRow"));
        ASSERT_NE(consent, nullptr);
        appear(page);
        // Meeting the switch is meeting the question: stored before the user touches anything.
        EXPECT_TRUE(settings.errorReportsAsked());
        EXPECT_TRUE(settings.sendErrorReports());
        EXPECT_TRUE(consent->isOn());

        consent->toggle()->click();
        EXPECT_FALSE(settings.sendErrorReports());
        page.hide();
        appear(page);
        EXPECT_FALSE(consent->isOn()) << "coming back to the page keeps the user's choice";
        EXPECT_FALSE(settings.sendErrorReports());
    }
    // A later tour, after the user declined: shown off, nothing written.
    WelcomePage again(settings, true);
    appear(again);
    EXPECT_FALSE(again.findChild<Velmor::ToggleRow*>(QStringLiteral("ConsentRow"))->isOn());
    EXPECT_TRUE(settings.errorReportsAsked());
    EXPECT_FALSE(settings.sendErrorReports());
}

TEST_F(TourPagesTest, WithoutAReportingEndpointTheWelcomePageShowsOnlyTheBulletsAndWritesNothing)
{
    WelcomePage page(model->settings(), false);
    appear(page);
    EXPECT_EQ(page.findChild<Velmor::ToggleRow*>(QStringLiteral("ConsentRow")), nullptr);
    EXPECT_FALSE(model->settings().errorReportsAsked());
    EXPECT_FALSE(model->settings().sendErrorReports());
}

TEST_F(TourPagesTest, TheCardNamesWhatTheDisplayLacksAndOffersNothingToGrant)
{
    platform.permissions->postEvents = false;
    platform.permissions->listenEvents = true;
    model->permissions().refresh();
    PermissionsCard card(model->pasteboardAccess(), model->permissions(), std::nullopt);
    appear(card);
    EXPECT_EQ(card.footerLabel(), nullptr) << "the tour's card ends after its last row";

    const QList<Velmor::PermissionRow*> rows = card.findChildren<Velmor::PermissionRow*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->permission(), SystemPermission::postEvents);
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("PermissionTitle"))->text(),
              QStringLiteral("Send Keystrokes"));
    EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("PermissionTitle"))->text(),
              QStringLiteral("See Key Presses"));
    // Missing: said why, and no button, since an X server's extensions are nobody's to grant.
    EXPECT_FALSE(rows[0]->button()->isVisible());
    EXPECT_TRUE(rows[0]->missingLabel()->isVisible());
    EXPECT_TRUE(rows[0]->missingLabel()->text().contains(QStringLiteral("XTEST")));
    EXPECT_TRUE(rows[1]->allowedLabel()->isVisible());
    EXPECT_FALSE(rows[1]->missingLabel()->isVisible());

    platform.permissions->listenEvents = false;
    model->permissions().refresh();
    EXPECT_TRUE(rows[1]->missingLabel()->isVisible());
    EXPECT_TRUE(rows[1]->missingLabel()->text().contains(QStringLiteral("RECORD")));
    EXPECT_FALSE(rows[1]->button()->isVisible());
}

TEST_F(TourPagesTest, TheHintRowShowsOnlyAfterAPasteAskedInVainAndGoesOnceKeystrokesWork)
{
    platform.permissions->postEvents = false;
    model->permissions().refresh();
    PermissionsCard card(model->pasteboardAccess(), model->permissions(),
                         QStringLiteral("Your clipboard history never leaves this computer."));
    appear(card);
    ASSERT_NE(card.footerLabel(), nullptr);
    auto* hint = card.findChild<QWidget*>(QStringLiteral("PermissionsHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(card.showsHint()) << "never asked: no hint";

    requested(true);
    card.hide();
    appear(card); // the asked-once flag is read when the card comes back
    EXPECT_TRUE(card.showsHint());
    const QList<QWidget*> order = card.rows()->rows();
    EXPECT_EQ(order.indexOf(hint), order.size() - 1) << "below the key-presses row";
    EXPECT_TRUE(hint->findChildren<QAbstractButton*>().isEmpty()) << "nothing to press on X11";

    platform.permissions->postEvents = true;
    model->permissions().refresh();
    EXPECT_FALSE(card.showsHint());
}

TEST_F(TourPagesTest, ThePasteboardRowOffersSettingsForEveryStateButAllowed)
{
    PermissionsCard card(model->pasteboardAccess(), model->permissions(), std::nullopt);
    appear(card);
    auto* row = card.findChild<PasteboardPermissionRow*>();
    ASSERT_NE(row, nullptr);
    const std::pair<int, bool> cases[] = {{2, true}, {1, false}, {3, false}, {0, false}};
    for (const auto& [behaviour, allowed] : cases) {
        SCOPED_TRACE(behaviour);
        pasteboard->setAccessBehavior(behaviour);
        model->pasteboardAccess().refresh();
        EXPECT_EQ(row->showsAllowed(), allowed);
        EXPECT_EQ(row->openSettingsButton()->isVisible(), !allowed);
        EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("PasteboardAllowed"))->isVisible(), allowed);
    }
}
