#include "Platform/Wayland/Keyboard/WaylandKeyEventPoster.h"
#include "Platform/Wayland/Keyboard/WaylandKeyboardEventAccess.h"
#include "Platform/Wayland/Keyboard/WaylandKeyboardLayoutSource.h"
#include "Platform/Wayland/Pasteboard/WaylandPasteboard.h"
#include "Platform/Wayland/WaylandConnection.h"
#include "Platform/Wayland/Workspace/WaylandWorkspace.h"
#include "TestSupport/PasteTargetWindow.h"
#include "TestSupport/TestHelpers.h"

#include <gtest/gtest.h>

using namespace PellorinTest;

namespace {

// A Wayland-native Qt window (the paste target on Qt's Wayland platform), which the compositor activates.
bool startWaylandWindow(PasteTargetWindow& window)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "wayland");
    const bool started = window.start();
    qputenv("QT_QPA_PLATFORM", platform);
    return started;
}

Platform::KeyCode keyOf(const std::vector<Platform::KeyLayout>& layouts, const QString& text)
{
    for (const auto& layout : layouts)
        for (const auto& [code, shown] : layout.keyTexts)
            if (shown == text)
                return code;
    return 0;
}

} // namespace

TEST(WaylandKeyEventPosterTest, ControlVFromTheVirtualKeyboardPastesOurWriteIntoAWaylandWindow)
{
    auto connection = std::make_shared<Platform::WaylandConnection>();
    ASSERT_TRUE(connection->isConnected());
    Platform::WaylandPasteboard pasteboard(connection);
    Platform::WaylandKeyEventPoster poster(connection);
    ASSERT_TRUE(poster.isAvailable());
    EXPECT_TRUE(Platform::WaylandKeyboardEventAccess(poster.isAvailable(), true).canPostEvents());

    PasteTargetWindow window;
    ASSERT_TRUE(startWaylandWindow(window));
    Platform::WaylandWorkspace workspace(connection, nullptr);
    ASSERT_TRUE(waitUntil([&] { return workspace.frontmostApplication().has_value(); }));

    auto item = std::make_shared<Platform::PasteboardItem>();
    item->setString(QStringLiteral("pasted on Wayland \u00e9"), QStringLiteral("public.utf8-plain-text"));
    ASSERT_TRUE(pasteboard.writeObjects({item}));
    const qint64 served = pasteboard.servedRequestCount();

    Platform::WaylandKeyboardLayoutSource layouts;
    const Platform::KeyCode v = keyOf(layouts.candidateLayouts(), QStringLiteral("v"));
    const std::optional<Platform::KeyCode> control = poster.controlKeyCode();
    ASSERT_NE(v, 0);
    ASSERT_TRUE(control);
    EXPECT_TRUE(poster.heldModifierKeys().empty());
    ASSERT_TRUE(poster.postKey(*control, true));
    ASSERT_TRUE(poster.postKey(v, true));
    ASSERT_TRUE(poster.postKey(v, false));
    ASSERT_TRUE(poster.postKey(*control, false));
    // Nothing reaches the window before the flush, which sends the keystroke in one piece: an application
    // that saw Control still held while it pasted could ignore the user's next shortcuts.
    EXPECT_FALSE(
        waitUntil([&] { return pasteboard.servedRequestCount() > served || !window.text().isEmpty(); }, 500))
        << window.text().toStdString();
    poster.flush();

    EXPECT_TRUE(window.waitForText(QStringLiteral("pasted on Wayland \u00e9"), 10000))
        << window.text().toStdString();
    // The target's fetch is what the paste service and the paste stack wait for.
    EXPECT_GT(pasteboard.servedRequestCount(), served);
}
