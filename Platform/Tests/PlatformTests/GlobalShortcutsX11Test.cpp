#include "Platform/GlobalShortcuts/X11GlobalShortcuts.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventRecording.h"

#include "TestSupport/TestHelpers.h"

#include <QCoreApplication>
#include <QStringList>

#include <atomic>

#include <gtest/gtest.h>

using PellorinTest::runProcess;
using PellorinTest::waitUntil;
using Platform::X11GlobalShortcuts;

namespace {

const QKeySequence panelKeys(QStringLiteral("Ctrl+Alt+V"));

// The names fired, in order.
struct Fired {
    explicit Fired(X11GlobalShortcuts& shortcuts)
    {
        QObject::connect(&shortcuts, &X11GlobalShortcuts::activated,
                         [this](const QString& name) { names << name; });
    }
    qsizetype count() const { return names.size(); }
    QStringList names;
};

void pressKeys(const QString& keys)
{
    const auto result = runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    ASSERT_TRUE(result.finished && result.exitCode == 0) << result.standardError.constData();
}

} // namespace

TEST(X11GlobalShortcutsTest, PressAnywhereFiresTheNamedShortcutOnce)
{
    X11GlobalShortcuts shortcuts;
    ASSERT_TRUE(shortcuts.isConnected());
    ASSERT_TRUE(shortcuts.setShortcut(QStringLiteral("togglePanel"), panelKeys));
    ASSERT_TRUE(shortcuts.setShortcut(QStringLiteral("togglePasteStack"),
                                      QKeySequence(QStringLiteral("Ctrl+Alt+Shift+C"))));
    EXPECT_EQ(shortcuts.shortcut(QStringLiteral("togglePanel")), panelKeys);
    Fired spy(shortcuts);

    pressKeys(QStringLiteral("ctrl+alt+v"));
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.names.at(0), QStringLiteral("togglePanel"));

    pressKeys(QStringLiteral("ctrl+alt+shift+c"));
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 2; }));
    EXPECT_EQ(spy.names.at(1), QStringLiteral("togglePasteStack"));

    // Without Alt it is a different combination and stays with the application in front.
    pressKeys(QStringLiteral("ctrl+v"));
    pressKeys(QStringLiteral("ctrl+alt+v"));
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 3; }));
    EXPECT_EQ(spy.names.at(2), QStringLiteral("togglePanel"));
}

TEST(X11GlobalShortcutsTest, HoldingTheCombinationFiresItOnce)
{
    X11GlobalShortcuts shortcuts;
    ASSERT_TRUE(shortcuts.setShortcut(QStringLiteral("togglePanel"), panelKeys));
    Fired spy(shortcuts);
    // Every press the server delivers, its repeats of a held key included, seen beside the grab.
    const Platform::XcbConnection control = Platform::connectToDisplay({});
    const Platform::XcbConnection data = Platform::connectToDisplay({});
    const std::unique_ptr<Platform::X11EventRecording> recording =
        Platform::X11EventRecording::create(control.get(), data.get(), XCB_KEY_PRESS, XCB_KEY_PRESS);
    ASSERT_TRUE(recording);
    std::atomic<int> presses = 0;
    ASSERT_TRUE(recording->run([&](const uint8_t*) { ++presses; }, {}));

    ASSERT_TRUE(
        runProcess(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("ctrl+alt+v")})
            .finished);
    // Control, Alt, V, and then the server's repeats of V once it has been held past the repeat delay.
    const bool repeated = waitUntil([&] { return presses.load() >= 8; });
    ASSERT_TRUE(
        runProcess(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("v")}).finished);
    ASSERT_TRUE(runProcess(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("ctrl+alt")})
                    .finished);
    ASSERT_TRUE(repeated) << "the server did not repeat the held key";
    recording->stop();

    // A press after the release is a new one; it comes after the repeats, so by then they were all handled.
    pressKeys(QStringLiteral("ctrl+alt+v"));
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 2) << "each repeat of the held combination fired it again";
}

TEST(X11GlobalShortcutsTest, CapsLockAndNumLockDoNotDisableIt)
{
    X11GlobalShortcuts shortcuts;
    ASSERT_TRUE(shortcuts.setShortcut(QStringLiteral("togglePanel"), panelKeys));
    Fired spy(shortcuts);
    int expected = 0;
    for (const QString& lock : {QStringLiteral("Caps_Lock"), QStringLiteral("Num_Lock")}) {
        SCOPED_TRACE(lock.toStdString());
        pressKeys(lock); // lock on
        pressKeys(QStringLiteral("ctrl+alt+v"));
        ASSERT_TRUE(waitUntil([&] { return spy.count() == expected + 1; }));
        ++expected;
        pressKeys(lock); // and off again
    }
}

TEST(X11GlobalShortcutsTest, CombinationHeldByAnotherProgramIsRefusedNotFatal)
{
    X11GlobalShortcuts other;
    ASSERT_TRUE(other.setShortcut(QStringLiteral("theirs"), panelKeys));

    X11GlobalShortcuts shortcuts;
    EXPECT_FALSE(shortcuts.setShortcut(QStringLiteral("togglePanel"), panelKeys));
    EXPECT_TRUE(shortcuts.shortcut(QStringLiteral("togglePanel")).isEmpty());
    EXPECT_TRUE(shortcuts.unavailableReason().isEmpty()); // the refusal is the combination's own
    // The refusal leaves no half-made grab behind: once the other program lets go, it can be taken.
    other.removeShortcut(QStringLiteral("theirs"));
    EXPECT_TRUE(shortcuts.setShortcut(QStringLiteral("togglePanel"), panelKeys));

    Fired spy(shortcuts);
    pressKeys(QStringLiteral("ctrl+alt+v"));
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
}

TEST(X11GlobalShortcutsTest, RefusedRebindingKeepsTheOldCombinationWorking)
{
    const QKeySequence mine(QStringLiteral("Ctrl+Alt+B"));
    X11GlobalShortcuts other;
    ASSERT_TRUE(other.setShortcut(QStringLiteral("theirs"), panelKeys));
    X11GlobalShortcuts shortcuts;
    ASSERT_TRUE(shortcuts.setShortcut(QStringLiteral("togglePanel"), mine));

    // The X server answers the grab with BadAccess: refused, and the name keeps what it had.
    EXPECT_FALSE(shortcuts.setShortcut(QStringLiteral("togglePanel"), panelKeys));
    EXPECT_EQ(shortcuts.shortcut(QStringLiteral("togglePanel")), mine);
    // Setting the combination the name already has keeps it without a gap.
    EXPECT_TRUE(shortcuts.setShortcut(QStringLiteral("togglePanel"), mine));

    Fired spy(shortcuts);
    pressKeys(QStringLiteral("ctrl+alt+b"));
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    // The refused combination stays the other program's: no half-made grab of ours took it over.
    pressKeys(QStringLiteral("ctrl+alt+v"));
    pressKeys(QStringLiteral("ctrl+alt+b"));
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 2; }));
    EXPECT_EQ(spy.names, (QStringList{QStringLiteral("togglePanel"), QStringLiteral("togglePanel")}));
    X11GlobalShortcuts third;
    EXPECT_FALSE(third.setShortcut(QStringLiteral("x"), mine)) << "the old combination is still held";
}

TEST(X11GlobalShortcutsTest, RebindingAndRemovingReleaseTheOldCombination)
{
    X11GlobalShortcuts shortcuts;
    ASSERT_TRUE(shortcuts.setShortcut(QStringLiteral("togglePanel"), panelKeys));
    ASSERT_TRUE(
        shortcuts.setShortcut(QStringLiteral("togglePanel"), QKeySequence(QStringLiteral("Ctrl+Alt+B"))));
    // One name on two combinations is never left over, and one combination never serves two names.
    EXPECT_FALSE(shortcuts.setShortcut(QStringLiteral("other"), QKeySequence(QStringLiteral("Ctrl+Alt+B"))));

    X11GlobalShortcuts other;
    EXPECT_TRUE(other.setShortcut(QStringLiteral("theirs"), panelKeys)); // released by the rebinding
    shortcuts.removeShortcut(QStringLiteral("togglePanel"));
    EXPECT_TRUE(other.setShortcut(QStringLiteral("theirs2"), QKeySequence(QStringLiteral("Ctrl+Alt+B"))));
    EXPECT_TRUE(shortcuts.setShortcut(QStringLiteral("cleared"), QKeySequence()));
}

TEST(X11GlobalShortcutsTest, KeyChordsOfQtKeyCombinations)
{
    struct Case {
        const char* sequence;
        uint32_t keysym;
        uint16_t modifiers;
    };
    const Case cases[] = {
        {"Ctrl+Alt+V", 'v', 4 | 8}, {"Ctrl+Alt+Shift+C", 'c', 1 | 4 | 8},
        {"Meta+F12", 0xffc9, 64},   {"Ctrl+5", '5', 4},
        {"Alt+Space", ' ', 8},      {"Ctrl+Left", 0xff51, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        const auto chord = X11GlobalShortcuts::chordFor(QKeySequence(QString::fromLatin1(c.sequence))[0]);
        ASSERT_TRUE(chord.has_value());
        EXPECT_EQ(chord->keysym, c.keysym);
        EXPECT_EQ(chord->modifiers, c.modifiers);
    }
    EXPECT_FALSE(
        X11GlobalShortcuts::chordFor(QKeyCombination(Qt::ControlModifier, Qt::Key_VolumeUp)).has_value());
}

TEST(X11GlobalShortcutsTest, WithoutAnXServerNothingBinds)
{
    X11GlobalShortcuts shortcuts(QStringLiteral(":4999"));
    EXPECT_FALSE(shortcuts.isConnected());
    EXPECT_FALSE(shortcuts.setShortcut(QStringLiteral("togglePanel"), panelKeys));
}
