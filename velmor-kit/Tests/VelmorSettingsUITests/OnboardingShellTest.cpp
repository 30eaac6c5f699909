/*
 * Drives the onboarding window through clicks and key presses and reads back its labels, row
 * states and the stored step. The flow holds the state: the shell, its step rows and the Next
 * button show it, and clicks on them turn into moves of the flow. The permission row works apart
 * from this, fed by a monitor over fake services that is refreshed after each status change. The
 * step key is cleared around every fixture test, as settings outlive it.
 */
#include "VelmorSettingsUI/OnboardingBullet.h"
#include "VelmorSettingsUI/OnboardingFlow.h"
#include "VelmorSettingsUI/OnboardingNextButton.h"
#include "VelmorSettingsUI/OnboardingPage.h"
#include "VelmorSettingsUI/OnboardingShell.h"
#include "VelmorSettingsUI/OnboardingStepRow.h"
#include "VelmorSettingsUI/PermissionRow.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSystem/PermissionsMonitor.h"
#include "VelmorSystem/UserDefaults.h"

#include "Platform/Fake/Permissions/FakePermissionServices.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

using namespace Velmor;

namespace {

const QString key = QStringLiteral("onboardingShellStepUnderTest");

// Four steps make 3 the last index, which the tests below use as a plain number.
QList<OnboardingStep> fourSteps()
{
    return {{"Welcome", "hand.raised.fill", QColor(Qt::blue)},
            {"Permissions", "lock.shield.fill", QColor(Qt::green)},
            {"Shortcuts", "command", QColor(Qt::magenta)},
            {"Done", "checkmark.circle.fill", QColor(Qt::red)}};
}

void storeStep(const QVariant& value)
{
    const auto defaults = UserDefaults::open();
    if (value.isValid())
        defaults->setValue(key, value);
    else
        defaults->remove(key);
    defaults->sync();
}

// A snapshot of one row, so that a whole step list can be compared in a single check.
struct RowState {
    bool enabled;
    bool checkmark;
    bool current;
    bool operator==(const RowState&) const = default;
};

// Lets gtest print readable rows when a comparison fails.
std::ostream& operator<<(std::ostream& out, const RowState& s)
{
    return out << "{enabled " << s.enabled << ", check " << s.checkmark << ", current " << s.current << "}";
}

// For tests that depend on the window being active. The result of the wait is dropped, so a
// platform that never activates it doesn't fail the test at this point.
void showActive(QWidget& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitForWindowActive(&window);
}

class OnboardingShellTest : public testing::Test {
protected:
    void SetUp() override { storeStep({}); }
    void TearDown() override { storeStep({}); }

    // Returns the states in the order of stepRows(), so position 0 is the first step.
    std::vector<RowState> rows(const OnboardingShell& shell) const
    {
        std::vector<RowState> states;
        for (const OnboardingStepRow* row : shell.stepRows())
            states.push_back({row->isEnabled(), row->showsCheckmark(), row->isCurrent()});
        return states;
    }
};

TEST_F(OnboardingShellTest, FooterFollowsTheFlow)
{
    OnboardingFlow flow(fourSteps(), key);
    int finishes = 0;
    auto* page = new QLabel("page");
    OnboardingShell shell(
        flow, [&] { ++finishes; }, page);
    shell.show();
    // The static constant OnboardingShell::size hides QWidget's method, hence the qualified call.
    // The width check below takes 210 + 1 + 56 = 267 pixels off the shell's width; these numbers
    // are repeated here, so a change of the shell's layout has to be made in both places.
    EXPECT_EQ(shell.QWidget::size(), OnboardingShell::size);
    // The page takes the whole column beside the step list, however small its own size hint.
    EXPECT_EQ(page->width(), OnboardingShell::size.width() - 210 - 1 - 2 * 28);
    EXPECT_GT(page->height(), OnboardingShell::size.height() / 2);
    EXPECT_FALSE(shell.backButton()->isVisible()) << "no Back on the first step";
    EXPECT_EQ(shell.stepCounter()->text(), "Step 1 of 4");
    // Given only a finish callback, the shell supplies a single Next button of its own.
    ASSERT_EQ(shell.buttons().size(), 1);
    auto* next = qobject_cast<OnboardingNextButton*>(shell.buttons().first());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text(), "Next");

    next->click();
    EXPECT_EQ(flow.index(), 1);
    EXPECT_TRUE(shell.backButton()->isVisible());
    EXPECT_EQ(shell.stepCounter()->text(), "Step 2 of 4");

    // Set while the flow is on step 1, and checked after the next click has brought it to step 2.
    flow.canGoBack = [](qint64 step) { return step != 2; };
    next->click();
    EXPECT_FALSE(shell.backButton()->isVisible()) << "canGoBack refuses step 2";
    flow.canGoBack = [](qint64) { return true; };
    // The clicks lead from step 2 to 3, back to 2 and to 3 again, so the test ends on the last
    // step having used both buttons.
    next->click();
    shell.backButton()->click();
    EXPECT_EQ(flow.index(), 2);
    next->click();

    EXPECT_EQ(next->text(), "Done");
    EXPECT_EQ(UserDefaults::open()->value(key).toInt(), 3);
    // The key goes to the shell and not to the button, so the window itself has to pass Return on.
    // On the last step this calls the finish callback once and leaves the index at 3.
    QTest::keyClick(&shell, Qt::Key_Return);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(flow.index(), 3);
    EXPECT_FALSE(UserDefaults::open()->value(key).isValid()) << "Done forgets the stored step";
}

TEST_F(OnboardingShellTest, StepListShowsReachedCurrentAndDoneSteps)
{
    storeStep(2);
    OnboardingFlow flow(fourSteps(), key);
    OnboardingShell shell(flow, new QLabel("page"), {});
    // With a stored step of 2, rows 0 and 1 carry a checkmark, row 2 is current, and row 3 has not
    // been reached yet and is disabled.
    EXPECT_EQ(rows(shell),
              (std::vector<RowState>{
                  {true, true, false}, {true, true, false}, {true, false, true}, {false, false, false}}));

    flow.go(3);
    // Going back to step 1 leaves rows 2 and 3 enabled, because they were reached, but only the
    // row before the current one keeps its checkmark.
    shell.stepRows()[1]->click();
    EXPECT_EQ(flow.index(), 1);
    EXPECT_EQ(rows(shell),
              (std::vector<RowState>{
                  {true, true, false}, {true, false, true}, {true, false, false}, {true, false, false}}));

    shell.stepRows()[0]->click();
    EXPECT_EQ(flow.index(), 0);
}

TEST_F(OnboardingShellTest, CanOpenDisablesStepsAndNext)
{
    OnboardingFlow flow(fourSteps(), key, 2);
    // Set before the button and the shell are built, so their first state already takes it into
    // account. Step 1 lies behind the current step 2, and step 3 is where Next would lead.
    flow.canOpen = [](qint64 step) { return step != 1 && step != 3; };
    OnboardingNextButton* next = nullptr;
    auto* button = new OnboardingNextButton(flow, [] {});
    next = button;
    OnboardingShell shell(flow, new QLabel("page"), {button});
    showActive(shell);
    EXPECT_FALSE(shell.stepRows()[1]->isEnabled()) << "reached but refused";
    EXPECT_TRUE(shell.stepRows()[0]->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    // Return must not get around the disabled button: the flow stays on step 2.
    QTest::keyClick(&shell, Qt::Key_Return);
    EXPECT_EQ(flow.index(), 2);
}

TEST_F(OnboardingShellTest, PagesAndBulletsShowTheirTextsAsGiven)
{
    OnboardingFlow flow(fourSteps());
    auto* page =
        new OnboardingPage("<b>Title</b>", "A subtitle that is long enough to wrap onto more lines than one.",
                           new OnboardingBullet("info", QColor(Qt::blue), "One bullet"));
    OnboardingShell shell(flow, page, {});
    // A QLabel guesses its format by default and would show "<b>Title</b>" as bold text; plain
    // text keeps the tags visible.
    EXPECT_EQ(page->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->titleLabel()->text(), "<b>Title</b>");
    EXPECT_TRUE(page->subtitleLabel()->wordWrap());
    EXPECT_EQ(shell.content(), page);

    auto* replacement = new QLabel("next page");
    // The first page is not used after this call, as the shell no longer shows it.
    shell.setContent(replacement);
    EXPECT_EQ(shell.content(), replacement);
    EXPECT_EQ(replacement->parentWidget()->objectName(), "OnboardingPageColumn");
}

TEST(PermissionRowTest, ButtonFollowsStatusAndWhetherItWasAsked)
{
    // Declared before the monitor, which is given a reference to it, so it is destroyed after the
    // monitor.
    auto services = std::make_shared<Platform::FakePermissionServices>();
    {
        const auto defaults = UserDefaults::open();
        // A flag left by an earlier run would change the row's first state, so it is removed
        // before the monitor and the row exist.
        defaults->remove(SystemPermissions::requestedKey(SystemPermission::microphone));
        defaults->sync();
    }
    PermissionsMonitor monitor(*services, {SystemPermission::microphone});
    PermissionRow row(SystemPermission::microphone, "To hear you.", monitor);
    row.show();

    // The status alone does not decide: a denied permission that was never asked for still offers
    // "Allow", and only after a request does the button lead to the settings.
    const struct {
        int status;
        bool asked;
        const char* button; // nullptr: "Allowed"
    } cases[] = {
        {Platform::PermissionServices::notDetermined, false, "Allow"},
        {Platform::PermissionServices::denied, false, "Allow"},
        {Platform::PermissionServices::denied, true, "Open Settings"},
        {Platform::PermissionServices::authorized, true, nullptr},
    };
    for (const auto& c : cases) {
        services->microphone = c.status;
        const auto defaults = UserDefaults::open();
        defaults->setValue(SystemPermissions::requestedKey(SystemPermission::microphone), c.asked);
        defaults->sync();
        monitor.refresh();
        // The second and third cases share the status "denied" and differ only in the stored flag,
        // which the monitor may not report as a change. The row is therefore told to read
        // everything again.
        row.refresh();
        if (c.button) {
            EXPECT_TRUE(row.button()->isVisible());
            EXPECT_FALSE(row.allowedLabel()->isVisible());
            EXPECT_EQ(row.button()->text(), c.button);
        } else {
            EXPECT_FALSE(row.button()->isVisible());
            EXPECT_TRUE(row.allowedLabel()->isVisible());
            EXPECT_EQ(row.allowedLabel()->text(), "Allowed");
        }
        EXPECT_FALSE(row.missingLabel()->isVisible());
    }

    // Where nothing can be granted the row says why instead of offering a button, until it is there.
    row.setMissingText(QStringLiteral("This display has no microphone."));
    services->microphone = Platform::PermissionServices::denied;
    // This time only the monitor is refreshed, so the row has to follow it without a refresh of
    // its own.
    monitor.refresh();
    EXPECT_FALSE(row.button()->isVisible());
    EXPECT_FALSE(row.allowedLabel()->isVisible());
    EXPECT_TRUE(row.missingLabel()->isVisible());
    EXPECT_EQ(row.missingLabel()->text(), QStringLiteral("This display has no microphone."));
    // A granted permission wins over the missing text, which stays set but is no longer shown.
    services->microphone = Platform::PermissionServices::authorized;
    monitor.refresh();
    EXPECT_TRUE(row.allowedLabel()->isVisible());
    EXPECT_FALSE(row.missingLabel()->isVisible());
}

// The last step swaps Next for a much wider button. A counter placed in the space left over would
// shift then, so its centre is recorded on all four steps and compared.
TEST_F(OnboardingShellTest, TheStepCounterStaysInTheMiddleOnEveryPage)
{
    OnboardingFlow flow(fourSteps(), key);
    auto* wide = new PillButton(QStringLiteral("Start Using Something Long"), true);
    auto* next = new OnboardingNextButton(flow, {});
    OnboardingShell shell(flow, new QLabel("page"), {next, wide});
    // The test switches the buttons itself, since both were handed to the shell ready-made.
    const auto follow = [&] {
        next->setVisible(!flow.isLast());
        wide->setVisible(flow.isLast());
    };
    follow();
    showActive(shell);
    auto* counter = shell.findChild<QLabel*>(QStringLiteral("OnboardingStepCounter"));
    ASSERT_NE(counter, nullptr);
    QList<int> centres;
    for (int step = 0; step < 4; ++step) {
        if (step > 0)
            flow.next();
        follow();
        QApplication::processEvents();
        // Changing a button's visibility posts layout requests, and handling them can post more;
        // the second round lets the layout settle before the position is read.
        QApplication::processEvents();
        // Mapped to the shell, because the label's own coordinates would not show that its parent
        // had moved.
        centres.append(counter->mapTo(&shell, counter->rect().center()).x());
    }
    // One pixel of difference is allowed, as halving an odd width rounds.
    for (int centre : centres)
        EXPECT_NEAR(centre, centres.first(), 1) << "the counter moved between pages";
}

} // namespace
