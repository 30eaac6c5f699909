#include "PellorinPaste/KeyboardLayout.h"
#include "PellorinPaste/KeystrokeSender.h"
#include "PellorinPaste/PasteboardWriter.h"
#include "Platform/X11/Keyboard/X11KeyEventPoster.h"
#include "Platform/X11/Keyboard/X11KeyboardLayoutSource.h"
#include "Platform/X11/Pasteboard/X11Pasteboard.h"
#include "Platform/X11/Workspace/X11Workspace.h"

#include "TestSupport/PasteTargetWindow.h"
#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace PellorinTest;

namespace {

bool run(const QString& program, const QStringList& arguments)
{
    const ProcessResult result = runProcess(program, arguments);
    return result.finished && result.exitCode == 0;
}

// The real keyboard services of the test display, wired the way the application wires them.
class PasteKeysTest : public testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(layouts.get(), &Platform::KeyboardLayoutSource::layoutChanged,
                         [this] { ++layoutChanges; });
    }
    void TearDown() override
    {
        run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("shift")});
        if (layoutChanged)
            run(QStringLiteral("setxkbmap"), {QStringLiteral("us")});
    }

    // Switches the display's layout and waits until our layout source has heard of it, as it has
    // long before a user pastes.
    void switchLayout(const QStringList& setxkbmap)
    {
        const int before = layoutChanges;
        ASSERT_TRUE(run(QStringLiteral("setxkbmap"), setxkbmap));
        layoutChanged = true;
        ASSERT_TRUE(waitUntil([&] { return layoutChanges > before; }));
    }

    void putOnClipboard(const QString& text)
    {
        ASSERT_TRUE(Pellorin::PasteboardWriter::writePlainText(text, pasteboard));
    }

    Platform::X11Pasteboard pasteboard;
    std::shared_ptr<Platform::X11KeyboardLayoutSource> layouts =
        std::make_shared<Platform::X11KeyboardLayoutSource>();
    Pellorin::KeyboardLayout layout{layouts};
    Platform::X11KeyEventPoster poster;
    int layoutChanges = 0;
    bool layoutChanged = false;
};

} // namespace

TEST_F(PasteKeysTest, SyntheticPasteReachesTheWindowInEveryLayout)
{
    const QStringList layoutsToTry[] = {
        {QStringLiteral("us")},
        {QStringLiteral("de")},
        {QStringLiteral("fr")},
        {QStringLiteral("-layout"), QStringLiteral("ru,us")}, // the Russian group is the active one
        {QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"),
         QStringLiteral("dvorak")},
    };
    for (const QStringList& layout : layoutsToTry) {
        SCOPED_TRACE(qPrintable(layout.join(' ')));
        switchLayout(layout);
        PasteTargetWindow target;
        ASSERT_TRUE(target.start());
        const QString text = QStringLiteral("pasted with ") + layout.join(' ') + QStringLiteral(" ✓");
        putOnClipboard(text);
        Pellorin::KeystrokeSender::sendPaste(poster, this->layout);
        EXPECT_TRUE(target.waitForText(text)) << qPrintable(target.text());
    }
}

TEST_F(PasteKeysTest, LayoutWithoutLatinLettersGetsTheUSKeys)
{
    switchLayout({QStringLiteral("ru")});
    EXPECT_EQ(layout.keyCode(QStringLiteral("v")), 55);
    EXPECT_EQ(layout.keyCode(QStringLiteral("c")), 54);
    EXPECT_EQ(layout.keyCode(QStringLiteral("a")), 38);
    // Cyrillic letters are found like any other.
    EXPECT_EQ(layout.keyCode(QStringLiteral("м")), 55);
    switchLayout({QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"),
                  QStringLiteral("dvorak")});
    EXPECT_EQ(layout.keyCode(QStringLiteral("v")), 60);
}

TEST_F(PasteKeysTest, HeldShiftDoesNotSpoilThePaste)
{
    PasteTargetWindow target;
    ASSERT_TRUE(target.start());
    putOnClipboard(QStringLiteral("with shift held"));
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift")}));
    Pellorin::KeystrokeSender::sendPaste(poster, layout);
    EXPECT_TRUE(target.waitForText(QStringLiteral("with shift held"))) << qPrintable(target.text());
}

TEST_F(PasteKeysTest, TheTerminalsKeystrokePastesIntoXtermWhereCtrlVDoesNot)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty())
        << "xterm is not installed";
    QTemporaryDir dir;
    const QString apps = dir.filePath(QStringLiteral("applications"));
    QDir().mkpath(apps);
    QFile entry(apps + QStringLiteral("/debian-xterm.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\nStartupWMClass=XTerm\n"
                "Categories=System;TerminalEmulator;\n");
    entry.close();
    Platform::X11Workspace workspace(QString(), QDBusConnection(QStringLiteral("none")),
                                     Platform::DesktopEntries({apps}));

    // What the terminal receives lands in a file, byte for byte.
    const QString typed = dir.filePath(QStringLiteral("typed"));
    QProcess xterm;
    xterm.start(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                          QStringLiteral("stty -icanon -echo; exec cat > '%1'").arg(typed)});
    ASSERT_TRUE(xterm.waitForStarted(5000));
    const auto read = [&] {
        QFile file(typed);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto front = workspace.frontmostApplication();
            return front && front->isTerminalEmulator && QFile::exists(typed);
        },
        15000));

    // The primary selection holds a selection made elsewhere; the item is on the clipboard.
    ASSERT_TRUE(run(QStringLiteral("sh"),
                    {QStringLiteral("-c"), QStringLiteral("printf stale | xclip -selection primary")}));
    putOnClipboard(QStringLiteral("pasted into xterm"));

    // Ctrl+V reaches the terminal as a control character: nothing is pasted.
    Pellorin::KeystrokeSender::sendPaste(poster, layout);
    ASSERT_TRUE(waitUntil([&] { return read() == "\x16"; })) << read().toStdString();

    Pellorin::KeystrokeSender::sendPasteToFront(poster, layout, workspace, pasteboard);
    EXPECT_TRUE(waitUntil([&] { return read() == "\x16pasted into xterm"; }, 10000)) << read().toStdString();
    xterm.kill();
    xterm.waitForFinished(3000);
}

// Emacs scrolls on Ctrl+V and gvim's insert mode takes the next key literally: an item pasted into either
// arrives by the keystroke the paste-key table gives them, with the primary selection holding it too.
TEST_F(PasteKeysTest, TheItemArrivesInEmacsAndGvim)
{
    const struct {
        const char* program;
        QStringList arguments; // the file to edit is appended
        const char* windowClass;
        QStringList before; // xdotool keys that make the program ready to take text
        QStringList save;   // and that save the file and quit
    } cases[] = {
        {"emacs", {QStringLiteral("-Q")}, "Emacs", {}, {QStringLiteral("ctrl+x"), QStringLiteral("ctrl+s")}},
        {"gvim",
         {QStringLiteral("-f")},
         "Gvim",
         {QStringLiteral("i")},
         {QStringLiteral("Escape"), QStringLiteral("colon"), QStringLiteral("w"), QStringLiteral("Return")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(c.program)).isEmpty())
            << c.program << " is not installed";
        QTemporaryDir dir;
        Platform::X11Workspace workspace(QString(), QDBusConnection(QStringLiteral("none")),
                                         Platform::DesktopEntries({dir.filePath(QStringLiteral("none"))}));
        const QString file = dir.filePath(QStringLiteral("pasted.txt"));
        QProcess editor;
        editor.start(QString::fromLatin1(c.program), c.arguments + QStringList{file});
        ASSERT_TRUE(editor.waitForStarted(5000));
        // Only a bound for a broken setup: Emacs starts slowly on a loaded machine.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto front = workspace.frontmostApplication();
                return front && front->windowClass == QString::fromLatin1(c.windowClass);
            },
            30000));
        QTest::qWait(500); // the editor takes keys once its first frame is drawn
        for (const QString& key : c.before)
            ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), key}));

        ASSERT_TRUE(run(QStringLiteral("sh"),
                        {QStringLiteral("-c"), QStringLiteral("printf stale | xclip -selection primary")}));
        putOnClipboard(QStringLiteral("pasted from the history"));
        Pellorin::KeystrokeSender::sendPasteToFront(poster, layout, workspace, pasteboard);
        QTest::qWait(300);
        for (const QString& key : c.save)
            ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), key}));
        const auto read = [&] {
            QFile saved(file);
            return saved.open(QIODevice::ReadOnly) ? saved.readAll().trimmed() : QByteArray();
        };
        EXPECT_TRUE(waitUntil([&] { return read() == "pasted from the history"; }, 10000))
            << read().toStdString();
        editor.kill();
        editor.waitForFinished(3000);
    }
}
