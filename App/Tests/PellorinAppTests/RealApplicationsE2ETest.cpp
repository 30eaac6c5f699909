#include "PellorinProcess.h"
#include "RealApplication.h"

#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/X11Peers.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

using namespace PellorinTest;

namespace {

using X11Peers::xdotool;
using X11Peers::xdotoolOutput;

// The programs people copy from and paste into, as Debian ships them, driven with real keys on the test's
// X server. Results are read from what the programs themselves wrote: the editor's saved file, the
// terminal's command's output.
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
const Application xterm{
    "XTerm", QStringLiteral("xterm"), QStringLiteral("debian-xterm"), QStringLiteral("XTerm"), true, {}};

void PrintTo(const Application& application, std::ostream* stream)
{
    *stream << application.label;
}

std::string label(const testing::TestParamInfo<Application>& info)
{
    return info.param.label;
}

class RealApplicationsE2ETest : public testing::TestWithParam<Application> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RealApplication::isInstalled(GetParam().program))
            << GetParam().program.toStdString() << " is not installed (scripts/debian-packages.txt)";
        ASSERT_FALSE(bus.address().isEmpty());
        QDir().mkpath(QFileInfo(app.settingsPath()).path());
        QSettings settings(app.settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
    }

    void startPellorin()
    {
        ASSERT_TRUE(app.start()) << app.log().toStdString() << app.standardError().constData();
    }

    // Starts the program so that what is typed shows in it and can be selected: an editor on an empty file,
    // a terminal whose command echoes the line typed. Returns once its window is in front.
    void launchForTyping()
    {
        const Application& application = GetParam();
        if (application.terminal) {
            launch({QStringLiteral("-T"), QStringLiteral("realapps-terminal"), QStringLiteral("-xrm"),
                    // The copy key of most terminals; stock xterm copies on selection to PRIMARY only.
                    QStringLiteral("XTerm*VT100.translations: #override Ctrl Shift <Key>C: "
                                   "copy-selection(CLIPBOARD)"),
                    QStringLiteral("-xrm"), QStringLiteral("XTerm*cutNewline: false"), QStringLiteral("-e"),
                    QStringLiteral("cat")},
                   QStringLiteral("realapps-terminal"));
        } else {
            launchEditor();
        }
    }

    // Starts the program so that what is pasted into it can be read back: an editor on an empty file, a
    // stock terminal whose command writes every byte it receives to a file.
    void launchForPaste()
    {
        if (GetParam().terminal) {
            output = QDir::tempPath() + QStringLiteral("/realapps-terminal-output");
            QFile::remove(output);
            launch({QStringLiteral("-T"), QStringLiteral("realapps-terminal"), QStringLiteral("-e"),
                    QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("stty raw -echo; exec cat > \"$0\""), output},
                   QStringLiteral("realapps-terminal"));
        } else {
            launchEditor();
        }
    }

    void launchEditor(const QByteArray& contents = {})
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
                                                    QStringLiteral("x11"));
        ASSERT_TRUE(program->start()) << program->output().constData();
        // Its main window, not a window it shows on the way there, has the keyboard.
        const bool inFront = waitUntil(
            [&] {
                const QString active = xdotoolOutput({QStringLiteral("getactivewindow")});
                if (active.isEmpty() ||
                    xdotoolOutput({QStringLiteral("getwindowpid"), active}).toLongLong() !=
                        program->processId())
                    return false;
                if (!xdotoolOutput({QStringLiteral("getwindowname"), active}).contains(titlePart))
                    return false;
                window = active;
                return true;
            },
            20000);
        ASSERT_TRUE(inFront) << program->output().constData();
    }

    static bool type(const QString& text)
    {
        return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }

    static bool key(const QString& keys) { return xdotool({QStringLiteral("key"), keys}); }

    // Copies what was typed the way a user of the program does.
    void copyTyped()
    {
        if (GetParam().terminal) {
            // Three clicks select the line the command echoed, the copy key puts it on the clipboard.
            ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                 QStringLiteral("20"), QStringLiteral("8"), QStringLiteral("click"),
                                 QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("1")}));
            ASSERT_TRUE(key(QStringLiteral("ctrl+shift+c")));
        } else {
            ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
            ASSERT_TRUE(key(QStringLiteral("ctrl+c")));
        }
    }

    // What reached the program, as it wrote it out: an editor saves once the paste has changed its
    // document (its title shows the change), a terminal's command has written the bytes itself.
    QByteArray waitForPasted(const QByteArray& expected)
    {
        if (!GetParam().terminal) {
            const bool changed = waitUntil(
                [&] {
                    return xdotoolOutput({QStringLiteral("getwindowname"), window})
                        .startsWith(QLatin1Char('*'));
                },
                10000);
            if (!changed)
                return "(the document did not change)";
            // The save key is only the test's way to read the document. Should the editor let it pass on
            // a loaded machine, it is pressed again, and the document is still compared whole.
            key(QStringLiteral("ctrl+s"));
            const auto saved = [&] {
                return fileContents(output) == expected ||
                       !xdotoolOutput({QStringLiteral("getwindowname"), window}).startsWith(QLatin1Char('*'));
            };
            if (!waitUntil(saved, 5000)) {
                std::cerr << "The editor had not saved 5 s after the save key (window \""
                          << xdotoolOutput({QStringLiteral("getwindowname"), window}).toStdString()
                          << "\"); the key is pressed again\n";
                key(QStringLiteral("ctrl+s"));
            }
        }
        waitUntil([&] { return fileContents(output) == expected; }, 10000);
        if (!GetParam().terminal && fileContents(output) != expected)
            std::cerr << "The editor's window at the end: \""
                      << xdotoolOutput({QStringLiteral("getwindowname"), window}).toStdString() << "\"\n";
        return fileContents(output);
    }

    PrivateBus bus;
    PellorinProcess app;
    std::unique_ptr<RealApplication> program;
    QString window;
    QString output;
};

// A copy is stored byte for byte as typed, and holds nothing of the source's bookkeeping or private formats.
class RealApplicationCopyE2ETest : public RealApplicationsE2ETest {};

TEST_P(RealApplicationCopyE2ETest, IsStoredAsTypedWithoutBookkeeping)
{
    startPellorin();
    launchForTyping();
    // Plain ASCII: xdotool types other characters through a key it remaps for each, which the toolkits
    // do not all follow at once. The paste test carries them instead.
    const QString text = QStringLiteral("copied in %1 42").arg(GetParam().name);
    ASSERT_TRUE(type(text));
    copyTyped();
    ASSERT_TRUE(waitUntil([&] { return app.storedTexts().contains(text); }, 10000))
        << app.storedTexts().join(QLatin1Char('|')).toStdString() << "\n"
        << app.log().toStdString();

    EXPECT_EQ(storedCopyFaults(storedRepresentations(app, text), text.toUtf8()).toStdString(), "");
}

// With the application excluded by the id the picker stores, its copies are not recorded, while a copy
// made in another window afterwards is.
class RealApplicationExclusionE2ETest : public RealApplicationsE2ETest {};

TEST_P(RealApplicationExclusionE2ETest, KeepsTheApplicationsCopiesUnrecorded)
{
    // The rule is in the database when the program starts, as after the user added it and restarted.
    startPellorin();
    ASSERT_TRUE(app.stop(SIGTERM));
    ASSERT_TRUE(addIgnoreRule(app, GetParam().desktopID, GetParam().name));
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return app.log().count(PellorinProcess::startLine()) == 2; }, 15000))
        << app.log().toStdString();

    launchForTyping();
    const QString secret = QStringLiteral("typed where nothing is recorded 7");
    ASSERT_TRUE(type(secret));
    copyTyped();
    // The copy happened: the clipboard holds it.
    ASSERT_TRUE(waitUntil(
        [&] {
            const ProcessResult paste =
                runProcess(QStringLiteral("xclip"),
                           {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
            return paste.standardOutput == secret.toUtf8();
        },
        10000));

    // Another program's window comes to the front, and the next copy is made there.
    RealApplication other(QStringLiteral("xmessage"),
                          {QStringLiteral("-name"), QStringLiteral("realapps-other"),
                           QStringLiteral("-geometry"), QStringLiteral("300x100+700+100"),
                           QStringLiteral("another program")},
                          bus.address(), QStringLiteral("x11"));
    ASSERT_TRUE(other.start());
    QString otherWindow;
    ASSERT_TRUE(waitUntil(
        [&] {
            otherWindow =
                X11Peers::visibleWindows(QStringLiteral("^realapps-other$"), QStringLiteral("--classname"))
                    .value(0);
            return !otherWindow.isEmpty();
        },
        10000));
    ASSERT_TRUE(X11Peers::activateUntilActive(otherWindow.toUInt()));
    ASSERT_TRUE(copyWithXclip("copied in another window"));
    ASSERT_TRUE(waitUntil(
        [&] { return app.storedTexts().contains(QStringLiteral("copied in another window")); }, 10000))
        << app.log().toStdString();
    EXPECT_FALSE(app.storedTexts().contains(secret)) << app.log().toStdString();
    EXPECT_TRUE(
        app.query(QStringLiteral("SELECT id FROM clip_item WHERE previewText = '%1'").arg(secret)).isEmpty())
        << "not even as a deleted item";
}

// The item chosen in the panel (not the newest) reaches the program in front, which writes it out.
class RealApplicationPasteE2ETest : public RealApplicationsE2ETest {};

TEST_P(RealApplicationPasteE2ETest, PutsTheItemChosenInThePanelIntoTheApplication)
{
    startPellorin();
    launchForPaste();
    const QByteArray chosen = "the chosen item: na\xc3\xafve caf\xc3\xa9 \xe2\x80\x93 1";
    for (const QByteArray& text : {chosen, QByteArray("the newest item 2")}) {
        ASSERT_TRUE(copyWithXclip(text));
        ASSERT_TRUE(waitUntil([&] { return app.storedTexts().contains(QString::fromUtf8(text)); }, 10000))
            << app.log().toStdString();
    }
    ASSERT_TRUE(openPanelWithShortcut()) << app.log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Right")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    const QByteArray expected = chosen + GetParam().savedSuffix;
    EXPECT_EQ(describeBytes(waitForPasted(expected)), describeBytes(expected)) << app.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Debian, RealApplicationCopyE2ETest, testing::Values(mousepad, featherpad, xterm),
                         label);
INSTANTIATE_TEST_SUITE_P(Debian, RealApplicationExclusionE2ETest,
                         testing::Values(mousepad, featherpad, xterm), label);
INSTANTIATE_TEST_SUITE_P(Debian, RealApplicationPasteE2ETest, testing::Values(mousepad, featherpad, xterm),
                         label);

// A megabyte copied in the GTK editor, which the X server hands over in increments, is stored whole.
class RealApplicationLargeCopyE2ETest : public RealApplicationsE2ETest {};

TEST_P(RealApplicationLargeCopyE2ETest, AMegabyteCopiedInTheEditorIsStoredWhole)
{
    QByteArray text;
    for (int line = 0; text.size() < 1024 * 1024; ++line)
        text += QByteArray::number(line).rightJustified(7, '0') +
                " the quick brown fox jumps over the lazy dog\n";
    text.truncate(1024 * 1024);
    startPellorin();
    launchEditor(text);
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(key(QStringLiteral("ctrl+c")));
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

INSTANTIATE_TEST_SUITE_P(Debian, RealApplicationLargeCopyE2ETest, testing::Values(mousepad), label);

} // namespace
