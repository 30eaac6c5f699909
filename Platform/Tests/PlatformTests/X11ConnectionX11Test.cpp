/*
 * Checks the X connection wrapper against the live test display, then against a display name
 * expected to have no server. The first two tests need a server, and the first also a window
 * manager that fills _NET_SUPPORTED; the last shows that callers get empty answers instead of a
 * crash when connecting fails.
 */
#include "Platform/X11/X11Connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

using Platform::X11Connection;

TEST(X11ConnectionX11Test, RootAtomsAndPropertiesOfTheTestDisplay)
{
    const X11Connection x11;
    ASSERT_TRUE(x11.isConnected());
    EXPECT_NE(x11.root(), static_cast<xcb_window_t>(XCB_NONE));
    EXPECT_EQ(x11.screenNumber(), 0);

    const xcb_atom_t supported = x11.atom("_NET_SUPPORTED");
    EXPECT_NE(supported, static_cast<xcb_atom_t>(XCB_ATOM_NONE));
    // Atoms are numbered per server, so a separate lookup of the same name must give the same
    // number.
    EXPECT_EQ(Platform::internAtom(x11.get(), "_NET_SUPPORTED"), supported);
    // Predefined atoms come back as themselves.
    EXPECT_EQ(x11.atom("WM_NAME"), static_cast<xcb_atom_t>(XCB_ATOM_WM_NAME));

    // The window manager lists what it supports on the root window.
    const std::vector<uint32_t> features = x11.values(x11.root(), supported, XCB_ATOM_ATOM, 1024);
    EXPECT_FALSE(features.empty());
    EXPECT_NE(std::find(features.begin(), features.end(), x11.atom("_NET_ACTIVE_WINDOW")), features.end());
    EXPECT_EQ(x11.value(x11.root(), supported, XCB_ATOM_ATOM), features.front());

    // Missing properties, a type that does not match, a window that does not exist: empty answers.
    EXPECT_TRUE(x11.values(x11.root(), x11.atom("_PELLORIN_NOT_SET"), XCB_ATOM_CARDINAL, 4).empty());
    // The property exists but holds atoms; on a type mismatch the server sends back no data.
    EXPECT_TRUE(x11.values(x11.root(), supported, XCB_ATOM_CARDINAL, 4).empty());
    EXPECT_FALSE(x11.value(0x7fffff0, supported, XCB_ATOM_ATOM).has_value());
}

TEST(X11ConnectionX11Test, AtomsFromManyThreadsAgree)
{
    const X11Connection x11;
    ASSERT_TRUE(x11.isConnected());
    std::vector<xcb_atom_t> seen(8, XCB_ATOM_NONE);
    std::vector<std::thread> threads;
    // The vector has its full size beforehand and each thread writes only its own element, so the
    // results need no lock; the connection is what they share.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&x11, &seen, i] { seen[i] = x11.atom("_PELLORIN_SHARED_ATOM"); });
    for (std::thread& thread : threads)
        thread.join();
    for (xcb_atom_t atom : seen)
        EXPECT_EQ(atom, seen.front());
    // Equality alone would also pass if every lookup had failed with the none atom.
    EXPECT_NE(seen.front(), static_cast<xcb_atom_t>(XCB_ATOM_NONE));
}

TEST(X11ConnectionX11Test, NoServerGivesEmptyAnswers)
{
    const X11Connection x11(QStringLiteral(":4097"));
    EXPECT_FALSE(x11.isConnected());
    EXPECT_EQ(x11.get(), nullptr);
    EXPECT_EQ(x11.root(), static_cast<xcb_window_t>(XCB_NONE));
    EXPECT_EQ(x11.atom("_NET_ACTIVE_WINDOW"), static_cast<xcb_atom_t>(XCB_ATOM_NONE));
    // The window and atom numbers are arbitrary: without a connection there is nobody to ask.
    EXPECT_TRUE(x11.values(1, 1, XCB_ATOM_CARDINAL, 4).empty());
    EXPECT_EQ(Platform::connectToDisplay(QStringLiteral(":4097")), nullptr);
    EXPECT_FALSE(Platform::hasExtension(nullptr, nullptr));
}
