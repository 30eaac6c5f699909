#include "Platform/X11/GlobalShortcuts/X11GlobalShortcuts.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventRecording.h"

#include "TestSupport/TestHelpers.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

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

// The keycodes that carry the keysym now, from the server's core map.
std::vector<xcb_keycode_t> keycodesOf(xcb_connection_t* c, xcb_keysym_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const Platform::XcbReply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr));
    std::vector<xcb_keycode_t> codes;
    if (!map)
        return codes;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    for (int key = 0; key < count; ++key) {
        for (int level = 0; level < per; ++level) {
            if (symbols[key * per + level] == keysym) {
                codes.push_back(xcb_keycode_t(setup->min_keycode + key));
                break;
            }
        }
    }
    return codes;
}

// A keycode the map leaves without symbols, for the test to put keys on.
xcb_keycode_t spareKeycode(xcb_connection_t* c)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const Platform::XcbReply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr));
    if (!map)
        return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    for (int key = count - 1; key >= 0; --key) {
        if (std::all_of(symbols + key * per, symbols + (key + 1) * per,
                        [](xcb_keysym_t symbol) { return symbol == XCB_NO_SYMBOL; }))
            return xcb_keycode_t(setup->min_keycode + key);
    }
    return 0;
}

// Puts the keysym (none: XCB_NO_SYMBOL) on the keycode at every level, as a keymap change does.
void setKey(xcb_connection_t* c, xcb_keycode_t keycode, xcb_keysym_t keysym)
{
    const xcb_keysym_t symbols[2] = {keysym, keysym};
    xcb_change_keyboard_mapping(c, 1, keycode, 2, symbols);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Whether another client could take the combination (Control+Alt on that keycode) right now.
bool isFreeForOthers(xcb_connection_t* c, xcb_keycode_t keycode)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (error) {
        std::free(error);
        return false;
    }
    xcb_ungrab_key(c, keycode, root, modifiers);
    xcb_flush(c);
    return true;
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

// The server tells every client of a keymap change, also of one that moves no key of ours (a device whose
// map differs taking over: the first synthetic key press on a fresh display does it). Between letting go
// of the combination and taking it again, a press of it would reach the focused window instead, and
// another program could take it for good.
TEST(X11GlobalShortcutsTest, AKeymapChangeNeverLetsTheCombinationGo)
{
    X11GlobalShortcuts shortcuts;
    ASSERT_TRUE(shortcuts.setShortcut(QStringLiteral("togglePanel"), panelKeys));
    Fired spy(shortcuts);
    const Platform::XcbConnection changer = Platform::connectToDisplay({});
    ASSERT_TRUE(changer);
    const std::vector<xcb_keycode_t> vKeys = keycodesOf(changer.get(), 'v');
    ASSERT_FALSE(vKeys.empty());
    const xcb_keycode_t spare = spareKeycode(changer.get());
    ASSERT_NE(spare, 0);

    // Another program tries to take the combination all along.
    std::atomic<bool> probing = true;
    std::atomic<int> probes = 0;
    std::atomic<int> taken = 0;
    std::thread prober([&] {
        const Platform::XcbConnection other = Platform::connectToDisplay({});
        while (other && probing) {
            if (isFreeForOthers(other.get(), vKeys.front()))
                ++taken;
            ++probes;
        }
    });
    // Changes that leave our keys where they are, each handled before the next comes: the server
    // answers ours in order, and our connection has read the notice once a probe after it was answered.
    for (int change = 0; change < 40; ++change) {
        setKey(changer.get(), spare,
               change % 2 == 0 ? xcb_keysym_t(0xffc9 + 1) : xcb_keysym_t(XCB_NO_SYMBOL));
        const int seen = probes;
        waitUntil([&] { return probes > seen + 2; });
        QCoreApplication::processEvents();
    }
    probing = false;
    prober.join();
    EXPECT_EQ(taken, 0) << "another program took the combination while the keymap changed";
    pressKeys(QStringLiteral("ctrl+alt+v"));
    EXPECT_TRUE(waitUntil([&] { return spy.count() == 1; }));

    // A change that moves the key: the combination follows it, and its old key is free again.
    setKey(changer.get(), spare, 'v');
    setKey(changer.get(), vKeys.front(), 'x');
    EXPECT_TRUE(waitUntil([&] { return isFreeForOthers(changer.get(), vKeys.front()); }));
    EXPECT_FALSE(isFreeForOthers(changer.get(), spare));
    pressKeys(QStringLiteral("ctrl+alt+v"));
    EXPECT_TRUE(waitUntil([&] { return spy.count() == 2; }));
    setKey(changer.get(), vKeys.front(), 'v');
    setKey(changer.get(), spare, XCB_NO_SYMBOL);

    // Moved onto a key another program holds the combination of: the name is unbound and says so, and
    // holds none of it by half.
    EXPECT_TRUE(waitUntil([&] { return isFreeForOthers(changer.get(), spare); }));
    QStringList unbound;
    QObject::connect(&shortcuts, &X11GlobalShortcuts::unbound,
                     [&](const QString& name, const QString&) { unbound << name; });
    const Platform::XcbConnection holder = Platform::connectToDisplay({});
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(holder.get())).data->root;
    xcb_grab_key(holder.get(), 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, spare, XCB_GRAB_MODE_ASYNC,
                 XCB_GRAB_MODE_ASYNC);
    setKey(holder.get(), spare, 'v');
    setKey(changer.get(), vKeys.front(), 'x');
    EXPECT_TRUE(waitUntil([&] { return unbound == QStringList{QStringLiteral("togglePanel")}; }));
    EXPECT_TRUE(shortcuts.shortcut(QStringLiteral("togglePanel")).isEmpty());
    EXPECT_TRUE(isFreeForOthers(changer.get(), vKeys.front()));
    setKey(changer.get(), vKeys.front(), 'v');
    setKey(changer.get(), spare, XCB_NO_SYMBOL);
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
