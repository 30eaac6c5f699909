/*
 * Runs the application's root model on a real X display and checks what a paste delivers to
 * another program's window. Each test stores its items through the model's store, hands them to
 * the paste service and then reads the result from outside: the target window's record of pastes,
 * the window titles or the clipboard. Pasting goes on after the call returns, so the tests wait
 * for a visible result and for the service to fall idle before they count pastes.
 */
#include "Composition/SystemEnvironment.h"
#include "Model/AppModel.h"
#include "Support/AppSettings.h"
#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"
#include "Platform/X11/Keyboard/X11KeyboardEventAccess.h"
#include "Platform/X11/Permissions/X11PermissionServices.h"
#include "Services/PasteService.h"
#include "VelmorSystem/SystemPermission.h"
#include "VelmorSystem/UserDefaults.h"

#include "TestSupport/X11Peers.h"
#include "TestSupport/PasteTargetWindow.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/XvfbSession.h"
#include "TestSupport/TestImages.h"
#include "TestSupport/Xclip.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Pellorin;
using namespace PellorinTest;

namespace {

// False when the program did not finish as well as when it returned an error, so a failed key
// press shows up at its own call and not later as a missing paste.
bool run(const QString& program, const QStringList& arguments)
{
    const ProcessResult result = runProcess(program, arguments);
    return result.finished && result.exitCode == 0;
}

QByteArray png(int side, bool noise)
{
    // RGB32 has no alpha channel: the top byte of each random 32-bit value is dropped and the
    // picture stays opaque.
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (noise) { // incompressible, so the payload is stored as a file of its own
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                image.setPixel(x, y, QRandomGenerator::global()->generate());
    }
    return PellorinTest::encodedImage(image);
}

// The application's own root model on the test display: the real clipboard, keystrokes, presence,
// permissions and toasts; only the folders are the test's.
class PasteServiceX11Test : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        startModel(SystemEnvironment::make().model);
    }
    // Also replaces the model SetUp made, for a test that needs another environment. The paths are
    // set before the environment is moved into the model, so nothing is read from or written to
    // the user's own folders.
    void startModel(AppModel::Environment environment)
    {
        // The old model is gone before the new one opens the same settings file and data folder.
        model.reset();
        environment.settingsFile = folder.path() + QStringLiteral("/Pellorin.conf");
        environment.dataDirectory = folder.path() + QStringLiteral("/data");
        environment.beep = [] {};
        model = std::make_unique<AppModel>(std::move(environment));
        model->settings().setHasCompletedOnboarding(true);
        model->start();
    }
    void TearDown() override
    {
        // A held key is state of the X server, not of the test, and would reach into the next
        // test. Releasing a key that is not down changes nothing, so this runs after each test and
        // its result is not checked.
        run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("shift")});
        model.reset();
    }

    // Stores one item with the given flavors and returns it as the store holds it, so that fields
    // such as useCount have their stored values. A failed store marks the test as failed and
    // yields an empty item.
    ClipItem add(const QList<QPair<QString, QByteArray>>& flavors)
    {
        QList<CapturedClip::Flavor> list;
        for (const auto& [type, data] : flavors)
            list.append({type, data, 0});
        const auto result = model->store().ingest(CapturedClip(list, QDateTime::currentDateTimeUtc()), false);
        EXPECT_TRUE(result.has_value());
        return result ? model->store().item(result->id).value_or(ClipItem{}) : ClipItem{};
    }
    ClipItem text(const QString& value) { return add({{PasteboardTypes::plainText, value.toUtf8()}}); }

    // True as soon as the service is idle, even if nothing was pasted, so it proves nothing alone:
    // the tests pair it with text, a paste count or a window title.
    bool waitForPasteToEnd()
    {
        return waitUntil([&] { return !model->pasting().isPasting(); });
    }
    // The toast is a window of its own with its text as title; found the way another client sees it.
    static bool waitForWindowTitled(const QString& pattern)
    {
        return waitUntil([&] { return !X11Peers::visibleWindows(pattern).isEmpty(); });
    }
    // xclip asks our clipboard, which answers only while our event loop turns.
    static QString clipboardText() { return QString::fromUtf8(PellorinTest::xclipPaste()); }

    // Declared before the model and therefore destroyed after it: the folder outlives the files
    // the model has open.
    QTemporaryDir folder;
    std::unique_ptr<AppModel> model;
};

} // namespace

TEST_F(PasteServiceX11Test, AStoredItemLandsInTheWindowInFrontExactlyOnce)
{
    PasteTargetWindow target;
    ASSERT_TRUE(target.start());
    // The check mark takes three bytes in UTF-8, so a wrong encoding anywhere on the way would
    // show in the target.
    const ClipItem item = text(QStringLiteral("pasted from the history ✓"));
    model->pasting().paste({item}, false);
    EXPECT_TRUE(target.waitForText(QStringLiteral("pasted from the history ✓"))) << qPrintable(target.text());
    ASSERT_TRUE(waitForPasteToEnd());
    // Compared again once the paste has ended: a second paste arriving late would have doubled the
    // text.
    EXPECT_EQ(target.text(), QStringLiteral("pasted from the history ✓"));
    EXPECT_EQ(target.pastes().size(), 1);
    // The use is recorded in the store.
    EXPECT_TRUE(waitUntil(
        [&] { return model->store().item(item.id).value_or(ClipItem{}).useCount == item.useCount + 1; }));
}

TEST_F(PasteServiceX11Test, ThreeTextsArriveAsOneTextJoinedByLineFeeds)
{
    PasteTargetWindow target;
    ASSERT_TRUE(target.start());
    // A braced list is evaluated from left to right, so the items are stored in the order in which
    // they are pasted.
    model->pasting().paste(
        {text(QStringLiteral("one")), text(QStringLiteral("two")), text(QStringLiteral("three"))}, false);
    ASSERT_TRUE(target.waitForPastes(1));
    ASSERT_TRUE(waitForPasteToEnd());
    const auto pastes = target.pastes();
    // One paste, not three: the texts were joined before the clipboard was written, with no line
    // feed after the last.
    ASSERT_EQ(pastes.size(), 1);
    EXPECT_EQ(pastes[0].text, QStringLiteral("one\ntwo\nthree"));
    EXPECT_TRUE(pastes[0].image.isEmpty());
}

TEST_F(PasteServiceX11Test, TextAndImageArriveAsTwoPastesEachWithItsOwnContent)
{
    PasteTargetWindow target;
    ASSERT_TRUE(target.start());
    model->pasting().paste({text(QStringLiteral("caption")), add({{PasteboardTypes::png, png(24, false)}})},
                           false);
    ASSERT_TRUE(target.waitForPastes(2));
    ASSERT_TRUE(waitForPasteToEnd());
    const auto pastes = target.pastes();
    ASSERT_EQ(pastes.size(), 2);
    EXPECT_EQ(pastes[0].text, QStringLiteral("caption"));
    // The first paste must not offer the image yet; the two contents take turns on the clipboard.
    EXPECT_TRUE(pastes[0].image.isEmpty()) << qPrintable(pastes[0].formats.join(' '));
    EXPECT_TRUE(pastes[1].formats.contains(QStringLiteral("image/png")))
        << qPrintable(pastes[1].formats.join(' '));
    EXPECT_EQ(pastes[1].image, QSize(24, 24));
    EXPECT_TRUE(pastes[1].text.isEmpty());
    // The image adds nothing to the target's text.
    EXPECT_EQ(target.text(), QStringLiteral("caption"));
}

TEST_F(PasteServiceX11Test, AUserStillHoldingShiftGetsThePasteNotAnotherCommand)
{
    PasteTargetWindow target;
    ASSERT_TRUE(target.start());
    // Shift stays down during the whole paste. If it still counted when the keystroke is sent, the
    // target would see Ctrl+Shift+V. TearDown lets go of it.
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift")}));
    model->pasting().paste({text(QStringLiteral("typed with shift down"))}, false);
    EXPECT_TRUE(target.waitForText(QStringLiteral("typed with shift down"))) << qPrintable(target.text());
}

TEST_F(PasteServiceX11Test, AnItemWhosePayloadFileVanishedIsReportedAndNothingIsPasted)
{
    PasteTargetWindow target;
    ASSERT_TRUE(target.start());
    // Typing first proves that the target has the keyboard focus, and leaves text that an unwanted
    // paste would change.
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("kept")}));
    ASSERT_TRUE(target.waitForText(QStringLiteral("kept")));
    // 200 × 200 random pixels hold about 120,000 bytes of colour that PNG cannot shrink.
    const ClipItem image = add({{PasteboardTypes::png, png(200, true)}});
    int removed = 0;
    for (QDirIterator files(folder.path() + QStringLiteral("/data/Blobs"), QDir::Files,
                            QDirIterator::Subdirectories);
         files.hasNext();)
        removed += QFile::remove(files.next()) ? 1 : 0;
    // Without a removed file the payload would still be readable and the test would prove nothing.
    ASSERT_GT(removed, 0);

    model->pasting().paste({image}, false);
    EXPECT_TRUE(waitForWindowTitled(QStringLiteral("The content of this item is no longer available")));
    ASSERT_TRUE(waitForPasteToEnd());
    EXPECT_EQ(target.pastes().size(), 0);
    EXPECT_EQ(target.text(), QStringLiteral("kept"));
}

// A server without XTEST offers no way to post key events: the paste becomes a copy and a hint.
TEST_F(PasteServiceX11Test, WithoutXTestTheItemsAreOnlyCopiedAndTheHintShows)
{
    const QByteArray display = qgetenv("DISPLAY");
    XvfbSession withoutXTest;
    const bool started = withoutXTest.start(false, {QStringLiteral("-extension"), QStringLiteral("XTEST")});
    // Put back before the ASSERT, so that even a failed start leaves this and later tests on the
    // main display.
    qputenv("DISPLAY", display);
    ASSERT_TRUE(started) << qPrintable(withoutXTest.error());
    // The application's own services, but permissions read on a display without the extension.
    AppModel::Environment environment = SystemEnvironment::make().model;
    // Only the permissions look at the second display; clipboard, windows and keystrokes stay on
    // the main one.
    environment.permissions = std::make_shared<Platform::X11PermissionServices>(
        std::make_shared<Platform::X11KeyboardEventAccess>(withoutXTest.display()));
    startModel(std::move(environment));
    // The premise of the test: with the permission granted, the service would take the ordinary
    // way.
    ASSERT_NE(model->permissionStatus(Velmor::SystemPermission::postEvents),
              Velmor::PermissionStatus::granted);
    // Clears the mark from earlier runs, so that the wasRequested() check below can only be met by
    // this paste.
    Velmor::UserDefaults::setBool(
        false, Velmor::SystemPermissions::requestedKey(Velmor::SystemPermission::postEvents));

    PasteTargetWindow target;
    ASSERT_TRUE(target.start());
    model->pasting().paste({text(QStringLiteral("copied, not pasted"))}, false);
    // The title is matched as a regular expression, in which a plus sign is an operator; the dot
    // in "Ctrl.V" stands for it.
    EXPECT_TRUE(waitForWindowTitled(QStringLiteral("^Copied .* press Ctrl.V to paste$")));
    ASSERT_TRUE(waitForPasteToEnd());
    EXPECT_EQ(clipboardText(), QStringLiteral("copied, not pasted"));
    EXPECT_TRUE(Velmor::SystemPermissions::wasRequested(Velmor::SystemPermission::postEvents));

    // Nothing was typed for the user; their own Ctrl+V brings the text exactly once.
    EXPECT_TRUE(target.pastes().isEmpty());
    // xdotool works on the main display, where key events can still be posted.
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(target.waitForText(QStringLiteral("copied, not pasted"))) << qPrintable(target.text());
    EXPECT_EQ(target.pastes().size(), 1);
}
