#include "PellorinProcess.h"
#include "RealApplication.h"
#include "SwayControl.h"

#include "Platform/Wayland/Keyboard/WaylandKeyEventPoster.h"
#include "Platform/Wayland/Keyboard/WaylandKeymap.h"
#include "Platform/Wayland/WaylandConnection.h"
#include "TestSupport/PasteTargetWindow.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/WlClipboard.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

using namespace PellorinTest;

namespace {

// The programs people copy from and paste into, as Debian ships them, as native Wayland clients of the
// test's headless sway, driven with real keys from a virtual keyboard. Results are read from what the
// programs themselves wrote: the editor's saved file, the terminal's command's output.
struct Application {
    const char* label;
    QString program;
    // The desktop entry's id, which the excluded applications picker stores for it.
    QString desktopID;
    QString name;
    bool terminal = false;
    // What the editor adds to a file it saves.
    QByteArray savedSuffix;
};

const Application mousepad{"Mousepad",
                           QStringLiteral("mousepad"),
                           QStringLiteral("org.xfce.mousepad"),
                           QStringLiteral("Mousepad"),
                           false,
                           {}};
const Application featherpad{"FeatherPad",
                             QStringLiteral("featherpad"),
                             QStringLiteral("featherpad"),
                             QStringLiteral("FeatherPad"),
                             false,
                             "\n"};
const Application foot{"Foot", QStringLiteral("foot"), QStringLiteral("foot"), QStringLiteral("Foot"), true,
                       {}};

void PrintTo(const Application& application, std::ostream* stream)
{
    *stream << application.label;
}

std::string label(const testing::TestParamInfo<Application>& info)
{
    return info.param.label;
}

// The windows sway shows, from its IPC socket (next to the Wayland socket, as sway makes it).
struct SwayWindow {
    qint64 pid = 0;
    QString appID;
    QString title;
    bool focused = false;
};

void collectWindows(const QJsonObject& node, QList<SwayWindow>& windows)
{
    if (node.contains(QStringLiteral("pid")))
        windows << SwayWindow{
            node.value(QStringLiteral("pid")).toInteger(), node.value(QStringLiteral("app_id")).toString(),
            node.value(QStringLiteral("name")).toString(), node.value(QStringLiteral("focused")).toBool()};
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
            collectWindows(child.toObject(), windows);
    }
}

QList<SwayWindow> swayWindows()
{
    QList<SwayWindow> windows;
    collectWindows(SwayControl::message({QStringLiteral("-t"), QStringLiteral("get_tree")}).object(),
                   windows);
    return windows;
}

SwayWindow focusedWindow()
{
    for (const SwayWindow& window : swayWindows()) {
        if (window.focused)
            return window;
    }
    return {};
}

// A virtual keyboard of the test's own, with the compositor's keymap, made before any program starts: the
// seat then has a keyboard from the start, as a desktop has, and each program binds it at once.
class Keyboard {
public:
    bool isAvailable() const { return m_poster.isAvailable() && m_keymap.isValid(); }

    // Types the text, each character with Shift where the keymap puts it on the second level.
    bool type(const QString& text)
    {
        for (const char32_t character : text.toUcs4()) {
            if (!press(xkb_utf32_to_keysym(character)))
                return false;
        }
        return true;
    }

    // Presses the key of the keysym with the modifiers held (Control_L, Shift_L keysyms).
    bool press(uint32_t keysym, const QList<uint32_t>& modifiers = {})
    {
        const std::optional<std::pair<Platform::KeyCode, bool>> key = find(keysym);
        if (!key)
            return false;
        QList<Platform::KeyCode> held;
        for (const uint32_t modifier : modifiers) {
            const std::optional<std::pair<Platform::KeyCode, bool>> modifierKey = find(modifier);
            if (!modifierKey)
                return false;
            held << modifierKey->first;
        }
        if (key->second && !modifiers.contains(XKB_KEY_Shift_L))
            held << find(XKB_KEY_Shift_L)->first;
        for (const Platform::KeyCode modifier : held)
            m_poster.postKey(modifier, true);
        m_poster.postKey(key->first, true);
        m_poster.postKey(key->first, false);
        for (auto modifier = held.crbegin(); modifier != held.crend(); ++modifier)
            m_poster.postKey(*modifier, false);
        // Each key reaches the compositor before the next, so none overtakes another.
        m_poster.flush();
        return true;
    }

private:
    // The key that gives the keysym, and whether it needs Shift.
    std::optional<std::pair<Platform::KeyCode, bool>> find(uint32_t keysym) const
    {
        xkb_keymap* keymap = m_keymap.keymap();
        for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap);
             ++key) {
            for (xkb_level_index_t level = 0; level < 2; ++level) {
                const xkb_keysym_t* symbols = nullptr;
                if (xkb_keymap_key_get_syms_by_level(keymap, key, 0, level, &symbols) > 0 &&
                    symbols[0] == keysym)
                    return std::pair{Platform::KeyCode(key), level == 1};
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<Platform::WaylandConnection> m_connection =
        std::make_shared<Platform::WaylandConnection>();
    Platform::WaylandKeyEventPoster m_poster{m_connection};
    Platform::WaylandKeymap m_keymap{m_connection->keyboardKeymap()};

public:
    Platform::WaylandConnection& connection() { return *m_connection; }
};

class RealApplicationsWaylandTest : public testing::TestWithParam<Application> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RealApplication::isInstalled(GetParam().program))
            << GetParam().program.toStdString() << " is not installed (scripts/debian-packages.txt)";
        ASSERT_TRUE(keyboard.isAvailable());
        ASSERT_FALSE(bus.address().isEmpty());
        // The panel floats as the README has the user's sway place it, instead of taking half of the
        // program's window while it is shown.
        QString answer;
        ASSERT_TRUE(SwayControl::applyReadmePanelRule(&answer)) << answer.toStdString();
        QDir().mkpath(QFileInfo(app.settingsPath()).path());
        QSettings settings(app.settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
    }

    // On Wayland the launch's toast is a desktop notification, which takes no keyboard from the window the
    // test types into; the start is over once the program has looked for a tray.
    void startPellorin()
    {
        ASSERT_TRUE(app.start()) << app.log().toStdString() << app.standardError().constData();
        ASSERT_TRUE(app.waitForLog(QStringLiteral("No system tray is running"))) << app.log().toStdString();
    }

    void launchForTyping()
    {
        // The terminal's command prints the line typed into it, then renames the window: the terminal
        // reads its command's output in order, so once the compositor shows the new name the line is on
        // the screen, and a search finds it.
        if (GetParam().terminal)
            launch({QStringLiteral("--title"), QStringLiteral("realapps-terminal"), QStringLiteral("sh"),
                    QStringLiteral("-c"),
                    QStringLiteral("stty -echo; IFS= read -r line; printf '%s\\n\\033]2;%s\\007' \"$line\" "
                                   "\"$0\"; exec cat"),
                    typedTitle},
                   QStringLiteral("realapps-terminal"));
        else
            launchEditor(QByteArray());
    }

    void launchForPaste()
    {
        if (GetParam().terminal) {
            output = QDir::tempPath() + QStringLiteral("/realapps-terminal-output");
            QFile::remove(output);
            launch({QStringLiteral("--title"), QStringLiteral("realapps-terminal"), QStringLiteral("sh"),
                    QStringLiteral("-c"), QStringLiteral("stty raw -echo; exec cat > \"$0\""), output},
                   QStringLiteral("realapps-terminal"));
        } else {
            launchEditor(QByteArray());
        }
    }

    void launchEditor(const QByteArray& contents)
    {
        output =
            QDir::tempPath() + QStringLiteral("/realapps-") + GetParam().program + QStringLiteral(".txt");
        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();
        QStringList arguments;
        if (GetParam().program == QStringLiteral("featherpad"))
            arguments << QStringLiteral("--standalone");
        launch(arguments << output, QFileInfo(output).fileName());
    }

    void launch(const QStringList& arguments, const QString& titlePart)
    {
        program = std::make_unique<RealApplication>(GetParam().program, arguments, bus.address(),
                                                    QStringLiteral("wayland"));
        ASSERT_TRUE(program->start()) << program->output().constData();
        const bool inFront = waitUntil(
            [&] {
                const SwayWindow focused = focusedWindow();
                return focused.pid == program->processId() && focused.title.contains(titlePart);
            },
            20000);
        ASSERT_TRUE(inFront) << focusedWindow().title.toStdString() << "\n" << program->output().constData();
    }

    void control(uint32_t keysym) { ASSERT_TRUE(keyboard.press(keysym, {XKB_KEY_Control_L})); }

    void copyTyped(const QString& text)
    {
        if (GetParam().terminal) {
            // The terminal's search selects the line the command printed; the copy key puts it on the
            // clipboard.
            ASSERT_TRUE(keyboard.press(XKB_KEY_Return));
            ASSERT_TRUE(waitUntil([&] { return focusedWindow().title == typedTitle; }, 10000))
                << focusedWindow().title.toStdString();
            ASSERT_TRUE(keyboard.press(XKB_KEY_r, {XKB_KEY_Control_L, XKB_KEY_Shift_L}));
            ASSERT_TRUE(keyboard.type(text));
            ASSERT_TRUE(keyboard.press(XKB_KEY_Return));
            ASSERT_TRUE(keyboard.press(XKB_KEY_c, {XKB_KEY_Control_L, XKB_KEY_Shift_L}));
        } else {
            control(XKB_KEY_a);
            control(XKB_KEY_c);
        }
    }

    QByteArray waitForPasted(const QByteArray& expected)
    {
        if (!GetParam().terminal) {
            if (!waitUntil([&] { return focusedWindow().title.startsWith(QLatin1Char('*')); }, 10000))
                return "(the document did not change)";
            // The save key is only the test's way to read the document. On a loaded machine the document
            // once stayed unsaved after it; the key is then pressed again, and the document is still
            // compared whole.
            control(XKB_KEY_s);
            const auto saved = [&] {
                return fileContents(output) == expected ||
                       !focusedWindow().title.startsWith(QLatin1Char('*'));
            };
            if (!waitUntil(saved, 5000)) {
                std::cerr << "The editor had not saved 5 s after the save key (window \""
                          << focusedWindow().title.toStdString() << "\"); the key is pressed again\n";
                control(XKB_KEY_s);
                // Seen now and then under load, with FeatherPad: the window in front and its keys arriving,
                // but its cursor no longer blinking and no shortcut taken, as if the toolkit had missed
                // that it was made active again when the panel closed. Another activation ends that.
                if (!waitUntil(saved, 3000)) {
                    for (const SwayWindow& window : swayWindows())
                        std::cerr << "Window of " << window.pid << " (" << window.appID.toStdString()
                                  << "): \"" << window.title.toStdString() << "\""
                                  << (window.focused ? ", focused" : "") << "\n";
                    openPanel();
                    waitUntil([] { return false; }, 500);
                    keyboard.press(XKB_KEY_Escape);
                    waitUntil([&] { return focusedWindow().pid == program->processId(); }, 10000);
                    waitUntil([] { return false; }, 500);
                    control(XKB_KEY_s);
                    std::cerr << "After the panel was opened and closed and the save key pressed again, the "
                              << "editor " << (waitUntil(saved, 5000) ? "saved" : "had still not saved")
                              << "\n";
                }
            }
        }
        waitUntil([&] { return fileContents(output) == expected; }, 10000);
        if (!GetParam().terminal && fileContents(output) != expected)
            std::cerr << "The editor's window at the end: \"" << focusedWindow().title.toStdString()
                      << "\"\n";
        return fileContents(output);
    }

    // Opens the panel as the desktop's shortcut would, and waits until it has the keyboard.
    void openPanel()
    {
        QProcess toggle;
        toggle.setProcessEnvironment(app.environment());
        toggle.start(PellorinProcess::binaryPath(), {QStringLiteral("pellorin://toggle")});
        ASSERT_TRUE(toggle.waitForFinished(15000));
        ASSERT_EQ(toggle.exitCode(), 0);
        ASSERT_TRUE(waitUntil(
            [&] { return keyboard.connection().activeAppId() == QStringLiteral("pellorin"); }, 10000))
            << keyboard.connection().activeAppId().value_or(QStringLiteral("none")).toStdString();
    }

    // The terminal's window name once its command has printed the line typed into it.
    const QString typedTitle = QStringLiteral("realapps-terminal-typed");
    Keyboard keyboard;
    PrivateBus bus;
    PellorinProcess app;
    std::unique_ptr<RealApplication> program;
    QString output;
};

class RealApplicationCopyWaylandTest : public RealApplicationsWaylandTest {};

TEST_P(RealApplicationCopyWaylandTest, IsStoredAsTypedWithoutPrivateFormats)
{
    startPellorin();
    launchForTyping();
    const QString text = GetParam().terminal
                             ? QStringLiteral("copied from the terminal 42")
                             : QStringLiteral("Typed in %1 on Wayland 42").arg(GetParam().name);
    ASSERT_TRUE(keyboard.type(text));
    copyTyped(text);
    ASSERT_TRUE(waitUntil([&] { return app.storedTexts().contains(text); }, 10000))
        << app.storedTexts().join(QLatin1Char('|')).toStdString() << "\n"
        << app.log().toStdString();

    EXPECT_EQ(storedCopyFaults(storedRepresentations(app, text), text.toUtf8()).toStdString(), "");
}

class RealApplicationExclusionWaylandTest : public RealApplicationsWaylandTest {};

TEST_P(RealApplicationExclusionWaylandTest, KeepsTheApplicationsCopiesUnrecorded)
{
    startPellorin();
    ASSERT_TRUE(app.stop(SIGTERM));
    ASSERT_TRUE(addIgnoreRule(app, GetParam().desktopID, GetParam().name));
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return app.log().count(QStringLiteral("No system tray is running")) == 2; }, 15000))
        << app.log().toStdString();

    launchForTyping();
    const QString secret = QStringLiteral("typed where nothing is recorded 7");
    ASSERT_TRUE(keyboard.type(secret));
    copyTyped(secret);
    // The copy happened: the clipboard holds it.
    ASSERT_TRUE(waitUntil([&] { return wlPaste() == secret.toUtf8(); }, 10000));

    // Another window comes to the front and the next copy is made there.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "wayland");
    PasteTargetWindow other;
    const bool started = other.start();
    qputenv("QT_QPA_PLATFORM", platform);
    ASSERT_TRUE(started);
    ASSERT_TRUE(waitUntil([&] { return focusedWindow().pid != program->processId(); }));
    ASSERT_TRUE(wlCopy("copied in another window"));
    ASSERT_TRUE(waitUntil(
        [&] { return app.storedTexts().contains(QStringLiteral("copied in another window")); }, 10000))
        << app.log().toStdString();
    EXPECT_FALSE(app.storedTexts().contains(secret)) << app.log().toStdString();
    EXPECT_TRUE(
        app.query(QStringLiteral("SELECT id FROM clip_item WHERE previewText = '%1'").arg(secret)).isEmpty())
        << "not even as a deleted item";
}

class RealApplicationPasteWaylandTest : public RealApplicationsWaylandTest {};

TEST_P(RealApplicationPasteWaylandTest, PutsTheItemChosenInThePanelIntoTheApplication)
{
    startPellorin();
    launchForPaste();
    const QByteArray chosen = "the chosen item: na\xc3\xafve caf\xc3\xa9 \xe2\x80\x93 1";
    for (const QByteArray& text : {chosen, QByteArray("the newest item 2")}) {
        ASSERT_TRUE(wlCopy(text));
        ASSERT_TRUE(waitUntil([&] { return app.storedTexts().contains(QString::fromUtf8(text)); }, 10000))
            << app.log().toStdString();
    }
    openPanel();
    ASSERT_TRUE(keyboard.press(XKB_KEY_Right));
    ASSERT_TRUE(keyboard.press(XKB_KEY_Return));
    // The panel took the keys: it is gone and the program's window is in front again.
    ASSERT_TRUE(waitUntil([&] { return focusedWindow().pid == program->processId(); }, 10000))
        << keyboard.connection().activeAppId().value_or(QStringLiteral("none")).toStdString();
    const QByteArray expected = chosen + GetParam().savedSuffix;
    EXPECT_EQ(describeBytes(waitForPasted(expected)), describeBytes(expected))
        << app.log().toStdString() << app.standardError().constData()
        << program->output().right(20000).constData();
}

// A megabyte copied in the GTK editor, whose clipboard serves one request at a time, is stored whole.
class RealApplicationLargeCopyWaylandTest : public RealApplicationsWaylandTest {};

TEST_P(RealApplicationLargeCopyWaylandTest, AMegabyteCopiedInTheEditorIsStoredWhole)
{
    QByteArray text;
    for (int line = 0; text.size() < 1024 * 1024; ++line)
        text += QByteArray::number(line).rightJustified(7, '0') +
                " the quick brown fox jumps over the lazy dog\n";
    text.truncate(1024 * 1024);
    startPellorin();
    launchEditor(text);
    control(XKB_KEY_a);
    control(XKB_KEY_c);
    const auto stored = [&] {
        return !app.query(
                       QStringLiteral("SELECT id FROM clip_item WHERE deletedAt IS NULL AND byteSize >= %1")
                           .arg(text.size()))
                    .isEmpty();
    };
    ASSERT_TRUE(waitUntil(stored, 30000)) << app.log().toStdString();
    EXPECT_EQ(storedCopyFaults(
                  storedRepresentations(app, app.storedTexts().value(app.storedTexts().size() - 1)), text)
                  .toStdString(),
              "");
}

INSTANTIATE_TEST_SUITE_P(Debian, RealApplicationCopyWaylandTest, testing::Values(mousepad, featherpad, foot),
                         label);
INSTANTIATE_TEST_SUITE_P(Debian, RealApplicationExclusionWaylandTest,
                         testing::Values(mousepad, featherpad, foot), label);
INSTANTIATE_TEST_SUITE_P(Debian, RealApplicationPasteWaylandTest, testing::Values(mousepad, featherpad, foot),
                         label);

INSTANTIATE_TEST_SUITE_P(Debian, RealApplicationLargeCopyWaylandTest, testing::Values(mousepad), label);

} // namespace
