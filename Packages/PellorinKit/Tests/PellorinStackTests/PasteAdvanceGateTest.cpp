/*
 * Decides whether a paste key press may advance the stack, from two pieces of state: an advance
 * still pending and a moment before which presses are ignored. The caller passes the time of each
 * press, so the tests use fixed times and need no clock. An accepted press blocks later ones until
 * advanceCompleted() or reset().
 */
#include "PellorinStack/PasteAdvanceGate.h"

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);

QDateTime at(qint64 ms)
{
    return t0.addMSecs(ms);
}

} // namespace

TEST(PasteAdvanceGateTest, OneAdvanceAtATime)
{
    PasteAdvanceGate gate;
    EXPECT_TRUE(gate.registerPaste(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)));
    EXPECT_FALSE(gate.registerPaste(at(0)));
    // Waiting doesn't help: ten seconds later the press is still refused, because only completion
    // frees the gate.
    EXPECT_FALSE(gate.registerPaste(at(10'000)));
    gate.advanceCompleted();
    EXPECT_TRUE(gate.registerPaste(at(10'001)));
}

TEST(PasteAdvanceGateTest, IgnoreWindow)
{
    PasteAdvanceGate gate;
    gate.ignorePastes(at(800));
    EXPECT_FALSE(gate.registerPaste(at(799)));
    EXPECT_TRUE(gate.registerPaste(at(800))); // exactly at the end counts
    gate.advanceCompleted();
    EXPECT_FALSE(gate.registerPaste(at(0))) << "advanceCompleted must not clear the window";

    gate.ignorePastes(at(100)); // an earlier moment shortens the window
    EXPECT_TRUE(gate.registerPaste(at(100)));

    gate.ignorePastes(at(5'000));
    gate.reset(); // clears both the pending advance and the window
    EXPECT_TRUE(gate.registerPaste(at(0)));
    // Compares the whole state with a new gate. The press at 2 lies past the window ending at 1,
    // so reset() has a pending advance and a window to clear.
    EXPECT_EQ(PasteAdvanceGate(), [] {
        PasteAdvanceGate g;
        g.ignorePastes(at(1));
        g.registerPaste(at(2));
        g.reset();
        return g;
    }());
}

TEST(PasteAdvanceGateTest, RefusedPressChangesNothing)
{
    PasteAdvanceGate gate;
    gate.ignorePastes(at(800));
    const PasteAdvanceGate before = gate;
    EXPECT_FALSE(gate.registerPaste(at(500)));
    EXPECT_EQ(gate, before); // not pending: a later press after the window is accepted
    EXPECT_TRUE(gate.registerPaste(at(900)));
}
