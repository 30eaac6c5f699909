/*
 * Exercises recording, refusing and resetting global shortcuts against a fake desktop, with real
 * settings in a temporary folder. A recorder or row works through the shortcut service, while the
 * tests look at both ends: the chord stored in the settings and the chord bound on the fake.
 * Starting to record releases both shortcuts, and ending it in any way, by a good chord, a
 * refusal, Escape or destruction, binds them again. The two ends must agree afterwards, and a
 * refused chord must leave both as they were.
 */
#include "Support/AppShortcuts.h"
#include "Model/AppModel.h"
#include "Support/AppSettings.h"
#include "Platform/Fake/GlobalShortcuts/FakeGlobalShortcuts.h"
#include "Services/ShortcutService.h"
#include "Settings/KeyCaps.h"
#include "Settings/ShortcutRecorder.h"
#include "Settings/ShortcutRow.h"

#include "VelmorSettingsUI/PillButton.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {
// Read when used: the names are statics of another translation unit.
#define panel (AppShortcuts::togglePanel)
// The macros ignore the namespace they stand in and replace the whole words panel and stack down
// to the end of the file. A local variable can't have either name; panelRow and stackRow are
// different words and stay untouched.
#define stack (AppShortcuts::togglePasteStack)

class ShortcutRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Binds both defaults on the fake directly, so each test starts with Ctrl+Alt+V for the
        // panel and Ctrl+Alt+Shift+C for the stack.
        for (const QString& name : {panel, stack})
            shortcuts.setShortcut(name, AppShortcuts::defaultSequence(name));
    }

    // Gives a recorder both names, not just its own, since it must release and compare with the
    // other shortcut too. The beep callback captures the fixture, so a recorder must not outlive
    // it.
    ShortcutRecorder::Context context()
    {
        return {settings, service, {panel, stack}, &AppShortcuts::defaultSequence, [this] { ++beeps; }};
    }

    static QKeySequence keys(const char* text) { return QKeySequence(QString::fromLatin1(text)); }

    QTemporaryDir dir;
    AppSettings settings{dir.path() + QStringLiteral("/Pellorin.conf")};
    // The desktop's shortcuts, under the service the recorders work through.
    std::unique_ptr<Platform::FakeGlobalShortcuts> desktopShortcuts =
        std::make_unique<Platform::FakeGlobalShortcuts>();
    // Must stay between its neighbours: the reference is taken while desktopShortcuts still owns
    // the fake, because the next line moves the pointer away and leaves it null. The fake itself
    // does not move, so the reference holds as long as the service does.
    Platform::FakeGlobalShortcuts& shortcuts = *desktopShortcuts;
    ShortcutService service{std::move(desktopShortcuts), settings};
    int beeps = 0;
};
} // namespace

TEST_F(ShortcutRecorderTest, RecordingReleasesEveryShortcutAndKeepsAGoodChord)
{
    ShortcutRecorder recorder(context(), panel);
    recorder.show();
    EXPECT_EQ(recorder.text(), QStringLiteral("Ctrl+Alt+V"));
    recorder.startRecording();
    EXPECT_TRUE(shortcuts.shortcut(panel).isEmpty());
    EXPECT_TRUE(shortcuts.shortcut(stack).isEmpty()) << "a chord must not fire the other shortcut meanwhile";

    QTest::keyClick(&recorder, Qt::Key_Control, Qt::ControlModifier); // a lone modifier waits for the key
    EXPECT_TRUE(recorder.isRecording());
    QTest::keyClick(&recorder, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(recorder.isRecording());
    // The fallback is empty, so a match proves that the chord was really stored.
    EXPECT_EQ(settings.shortcut(panel, {}), keys("Ctrl+Alt+B"));
    EXPECT_EQ(shortcuts.shortcut(panel), keys("Ctrl+Alt+B"));
    EXPECT_EQ(shortcuts.shortcut(stack), keys("Ctrl+Alt+Shift+C")) << "taken again after recording";
    EXPECT_EQ(recorder.text(), QStringLiteral("Ctrl+Alt+B"));
    EXPECT_EQ(beeps, 0);
}

TEST_F(ShortcutRecorderTest, ChordsWithoutCtrlAltOrMetaAreRefusedUnlessFunctionKeys)
{
    // A bare key or one with Shift alone would be lost to normal typing, so it needs Ctrl, Alt or
    // Meta. Function keys pass without them: F5 and Shift+F12 are fine, Shift+B is not.
    struct Case {
        QKeyCombination combination;
        bool acceptable;
    };
    const Case cases[] = {
        {QKeyCombination(Qt::NoModifier, Qt::Key_B), false},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_B), false},
        {QKeyCombination(Qt::NoModifier, Qt::Key_Space), false},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_B), true},
        {QKeyCombination(Qt::AltModifier, Qt::Key_1), true},
        {QKeyCombination(Qt::MetaModifier, Qt::Key_B), true},
        {QKeyCombination(Qt::NoModifier, Qt::Key_F5), true},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_F12), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutRecorder::isAcceptable(c.combination), c.acceptable) << c.combination.toCombined();

    ShortcutRecorder recorder(context(), panel);
    recorder.show();
    recorder.startRecording();
    // An unacceptable chord beeps and gives a reason, but recording goes on until a good chord or
    // Escape.
    QTest::keyClick(&recorder, Qt::Key_B);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(recorder.isRecording()) << "the user may try another chord";
    EXPECT_FALSE(recorder.refusal().isEmpty());
    QTest::keyClick(&recorder, Qt::Key_Escape);
    EXPECT_FALSE(recorder.isRecording());
    // Nothing was stored, so the fallback comes back, here the default Ctrl+Alt+V.
    EXPECT_EQ(settings.shortcut(panel, AppShortcuts::defaultSequence(panel)), keys("Ctrl+Alt+V"));
    EXPECT_EQ(shortcuts.shortcut(panel), keys("Ctrl+Alt+V")) << "cancelling takes the old chord again";

    recorder.startRecording();
    QTest::keyClick(&recorder, Qt::Key_F5);
    EXPECT_EQ(shortcuts.shortcut(panel), keys("F5"));
}

TEST_F(ShortcutRecorderTest, AChordHeldElsewhereOrByTheOtherShortcutIsRefusedAndTheOldOneStays)
{
    // Makes the fake treat this chord as taken by another program.
    shortcuts.heldElsewhere.insert(keys("Ctrl+Alt+N"));
    ShortcutRecorder recorder(context(), panel);
    recorder.show();
    recorder.startRecording();
    QTest::keyClick(&recorder, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(beeps, 1);
    // Unlike a chord without a modifier, one that can't be bound ends the recording, and the old
    // chord is bound again.
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(recorder.refusal().contains(QStringLiteral("another program")));
    EXPECT_EQ(shortcuts.shortcut(panel), keys("Ctrl+Alt+V"));
    EXPECT_EQ(settings.shortcut(panel, AppShortcuts::defaultSequence(panel)), keys("Ctrl+Alt+V"));

    recorder.startRecording();
    // This is the stack's own chord. Recording has released it on the desktop, yet it still counts
    // as belonging to the other shortcut.
    QTest::keyClick(&recorder, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(shortcuts.shortcut(panel), keys("Ctrl+Alt+V"));
    EXPECT_EQ(shortcuts.shortcut(stack), keys("Ctrl+Alt+Shift+C"));
}

TEST_F(ShortcutRecorderTest, ResetPutsBackOnlyItsOwnDefault)
{
    // Both shortcuts are moved off their defaults, so a reset that touched more than its own would
    // show up in the panel's chord.
    settings.setShortcut(panel, keys("Ctrl+Alt+B"));
    settings.setShortcut(stack, keys("Ctrl+Alt+K"));
    ShortcutRow row(QStringLiteral("Paste Stack"), std::nullopt, context(), stack);
    row.show();
    EXPECT_EQ(row.recorder()->text(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_EQ(row.resetButton()->toolTip(), QStringLiteral("Reset to Default"));
    row.resetButton()->click();
    EXPECT_EQ(settings.shortcut(stack, {}), keys("Ctrl+Alt+Shift+C"));
    EXPECT_EQ(settings.shortcut(panel, {}), keys("Ctrl+Alt+B"));
    EXPECT_EQ(row.recorder()->text(), QStringLiteral("Ctrl+Alt+Shift+C"));
}

TEST_F(ShortcutRecorderTest, AResetToADefaultSomeoneElseHoldsIsRefusedAndTheOldOneStays)
{
    // The chord is put in the settings and on the desktop alike, so that a failed reset can be
    // seen to change neither.
    settings.setShortcut(panel, keys("Ctrl+Alt+B"));
    shortcuts.setShortcut(panel, keys("Ctrl+Alt+B"));
    ShortcutRow row(QStringLiteral("Open Pellorin"), std::nullopt, context(), panel);
    row.show();

    shortcuts.heldElsewhere.insert(keys("Ctrl+Alt+V"));
    row.resetButton()->click();
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(row.recorder()->refusal().contains(QStringLiteral("another program")));
    EXPECT_EQ(settings.shortcut(panel, {}), keys("Ctrl+Alt+B"));
    EXPECT_EQ(shortcuts.shortcut(panel), keys("Ctrl+Alt+B"));

    // The other shortcut took the default meanwhile: refused as well, said as such.
    shortcuts.heldElsewhere.clear();
    // Here the clash lies in the stack's stored chord, which equals the panel's default; the
    // refusal therefore names another shortcut instead of another program.
    settings.setShortcut(stack, keys("Ctrl+Alt+V"));
    row.resetButton()->click();
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(row.recorder()->refusal().contains(QStringLiteral("another shortcut")));
    EXPECT_EQ(settings.shortcut(panel, {}), keys("Ctrl+Alt+B"));

    // With the stack back on its own default, Ctrl+Alt+V is free. The reset now succeeds, clears
    // the earlier refusal and adds no beep, so the count stays at 2.
    settings.setShortcut(stack, AppShortcuts::defaultSequence(stack));
    row.resetButton()->click();
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(row.recorder()->refusal().isEmpty());
    EXPECT_EQ(settings.shortcut(panel, {}), keys("Ctrl+Alt+V"));
    EXPECT_EQ(shortcuts.shortcut(panel), keys("Ctrl+Alt+V"));
}

TEST_F(ShortcutRecorderTest, ARecorderClosedMidRecordingGivesTheShortcutsBack)
{
    {
        // The inner scope destroys the recorder while it is still recording; both shortcuts must
        // be bound again by then, or they would stay dead.
        ShortcutRecorder recorder(context(), panel);
        recorder.show();
        recorder.startRecording();
        EXPECT_TRUE(shortcuts.shortcut(panel).isEmpty());
    }
    EXPECT_EQ(shortcuts.shortcut(panel), keys("Ctrl+Alt+V"));
    EXPECT_EQ(shortcuts.shortcut(stack), keys("Ctrl+Alt+Shift+C"));
}

TEST(KeyCapsTest, ShowsTheTextAsGivenAndGrowsInWidthOnly)
{
    KeyCaps shortCap(QStringLiteral("Tab"));
    KeyCaps longCap(QStringLiteral("Ctrl+Click \u00B7 Shift+Click"));
    EXPECT_EQ(longCap.keys(), QStringLiteral("Ctrl+Click \u00B7 Shift+Click"));
    // The height is the same 22 for short and long text; only the width follows the text.
    EXPECT_EQ(shortCap.sizeHint().height(), 22);
    EXPECT_EQ(longCap.sizeHint().height(), 22);
    EXPECT_GT(longCap.sizeHint().width(), shortCap.sizeHint().width());
}

TEST_F(ShortcutRecorderTest, ARowSaysWhileItsCombinationIsNotBoundWhyAndWhatWorksInstead)
{
    // Returns the text of the row's hint, or an empty string when the label is missing or hidden.
    // isVisibleTo asks about visibility within the row, so the answer does not depend on the row
    // being on screen.
    const auto line = [](const ShortcutRow& row) {
        auto* hint = row.findChild<QLabel*>(QStringLiteral("ShortcutNotBound"));
        return hint && hint->isVisibleTo(&row) ? hint->text() : QString();
    };
    ShortcutRow panelRow(QStringLiteral("Open Pellorin"), std::nullopt, context(), panel);
    ShortcutRow stackRow(QStringLiteral("Paste Stack"), std::nullopt, context(), stack);
    panelRow.show();
    stackRow.show();
    EXPECT_EQ(line(panelRow), QString()) << "bound: nothing to say";

    // The desktop takes it back later (a portal that asked the user, a keymap change).
    shortcuts.refuseLater(panel, QStringLiteral("the user refused"));
    // The row words the refusal itself: the reason passed to the fake does not have to appear in
    // the line.
    EXPECT_TRUE(line(panelRow).contains(QStringLiteral("another program holds it")))
        << line(panelRow).toStdString();
    EXPECT_TRUE(line(panelRow).contains(QStringLiteral("pellorin pellorin://toggle")));
    EXPECT_EQ(line(stackRow), QString());

    // Recording a free combination binds it, and the line goes; while recording, none shows.
    panelRow.recorder()->startRecording();
    EXPECT_EQ(line(panelRow), QString());
    QTest::keyClick(panelRow.recorder(), Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(shortcuts.shortcut(panel), keys("Ctrl+Alt+B"));
    EXPECT_EQ(line(panelRow), QString());

    // A desktop without any shortcut service: every row says so; only the panel has a command to bind.
    shortcuts.unavailable = QStringLiteral("the desktop offers no GlobalShortcuts portal");
    // Both names are refused after unavailable is set, so the rows can tell a desktop without
    // shortcuts from a chord that someone else holds.
    for (const QString& name : {panel, stack})
        shortcuts.refuseLater(name, shortcuts.unavailable);
    // The line starts with the chord recorded last, Ctrl+Alt+B, and not with the default.
    EXPECT_TRUE(
        line(panelRow).startsWith(QStringLiteral("Ctrl+Alt+B does nothing: this desktop lets no program")))
        << line(panelRow).toStdString();
    EXPECT_TRUE(line(panelRow).contains(QStringLiteral("pellorin pellorin://toggle")));
    EXPECT_TRUE(line(stackRow).contains(QStringLiteral("tray icon's menu"))) << line(stackRow).toStdString();
    EXPECT_FALSE(line(stackRow).contains(QStringLiteral("pellorin://")));
    // Recording there is refused with the true reason, not another program.
    panelRow.recorder()->startRecording();
    QTest::keyClick(panelRow.recorder(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(panelRow.recorder()->refusal().contains(QStringLiteral("lets no program")))
        << panelRow.recorder()->refusal().toStdString();

    // Back where shortcuts can be bound: the line goes once the row is shown again.
    shortcuts.unavailable.clear();
    shortcuts.setShortcut(panel, keys("Ctrl+Alt+B"));
    panelRow.hide();
    panelRow.show();
    EXPECT_EQ(line(panelRow), QString());
}
