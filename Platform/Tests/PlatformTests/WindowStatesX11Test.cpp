#include "Platform/X11/Screens/X11WindowStates.h"
#include "Platform/X11/X11Connection.h"
#include "TestSupport/TestHelpers.h"

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using PellorinTest::waitUntil;

namespace {

// A window of another X client, seen through Qt as a foreign window.
struct OtherWindow {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t window = 0;
    xcb_window_t frame = 0;
    std::unique_ptr<QWindow> foreign;

    ~OtherWindow()
    {
        foreign.reset();
        xcb_disconnect(c);
    }
    xcb_window_t create(xcb_window_t parent, int x, int y, bool overrideRedirect)
    {
        const xcb_window_t id = xcb_generate_id(c);
        const uint32_t values[] = {overrideRedirect ? 1u : 0u};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, parent, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
        return id;
    }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    QWindow* asQt()
    {
        xcb_aux_sync(c);
        foreign.reset(QWindow::fromWinId(window));
        return foreign.get();
    }
    static void xcb_aux_sync(xcb_connection_t* c)
    {
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
};

} // namespace

TEST(WindowStatesX11Test, ServerPlaceIsTrustedOnlyForAWindowOnScreenThatIsManagedOrUnmanagedByChoice)
{
    // As a window manager leaves a window it is taking over: reparented into a frame still at the corner,
    // mapped, with no WM_STATE set yet.
    {
        OtherWindow other;
        other.frame = other.create(other.root(), 0, 0, true);
        other.window = other.create(other.root(), 400, 300, false);
        xcb_reparent_window(other.c, other.window, other.frame, 0, 0);
        xcb_map_window(other.c, other.window);
        xcb_map_window(other.c, other.frame);
        EXPECT_EQ(Platform::X11WindowStates().rootPosition(other.asQt()), std::nullopt) << "being taken over";
    }
    // Unmanaged by its own choice: it stands where the server says.
    {
        OtherWindow other;
        other.window = other.create(other.root(), 420, 310, true);
        xcb_map_window(other.c, other.window);
        EXPECT_EQ(Platform::X11WindowStates().rootPosition(other.asQt()), QPoint(420, 310))
            << "override-redirect";
        xcb_unmap_window(other.c, other.window);
        EXPECT_EQ(Platform::X11WindowStates().rootPosition(other.asQt()), std::nullopt) << "not on screen";
    }
    // Managed by the window manager once it is framed and placed.
    QWidget window;
    window.setGeometry(300, 200, 200, 100);
    window.show();
    ASSERT_TRUE(waitUntil([&] {
        return Platform::X11WindowStates().rootPosition(window.windowHandle()).has_value();
    })) << "the window manager never took the window over";
    const QPoint placed = *Platform::X11WindowStates().rootPosition(window.windowHandle());
    EXPECT_NE(placed, QPoint(0, 0));
}
