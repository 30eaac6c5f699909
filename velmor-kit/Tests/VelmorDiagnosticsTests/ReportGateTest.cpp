/*
 * Drives ReportGate through its states with plain integers as reports: undecided, where reports
 * wait, then on or off. Switching on takes two steps, beginSwitchOn for a ticket and
 * completeSwitchOn to redeem it and collect the waiting reports; a switch-off in between makes the
 * ticket worthless. The last test runs both switches on separate threads and checks that every
 * outcome is a consistent one.
 */
#include "VelmorDiagnostics/ReportGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

namespace Velmor {
namespace {

using Gate = ReportGate<int>;

// Files the numbers from and to inclusive and returns those admit let through at once; the others
// were either kept waiting or dropped, which waitingCount() tells apart.
std::vector<int> fileReports(Gate& gate, int from, int to)
{
    std::vector<int> sentNow;
    for (int i = from; i <= to; ++i) {
        if (gate.admit(i))
            sentNow.push_back(i);
    }
    return sentNow;
}

TEST(ReportGateTest, HoldsTheFirstReportsUntilSwitchedOnAndReleasesThemInOrder)
{
    Gate gate(20);
    EXPECT_TRUE(fileReports(gate, 1, 25).empty());
    // The gate holds 20, so of 25 reports the first 20 wait and 21 to 25 are dropped; the newest
    // give way, not the oldest.
    EXPECT_EQ(gate.waitingCount(), 20u);

    const auto ticket = gate.beginSwitchOn();
    ASSERT_EQ(ticket, 1u);
    const auto released = gate.completeSwitchOn(*ticket);
    ASSERT_TRUE(released);
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(*released, expected);
    EXPECT_EQ(gate.waitingCount(), 0u);
    EXPECT_TRUE(gate.isOn());

    // Once on, everything goes out at once and nothing waits.
    EXPECT_EQ(fileReports(gate, 26, 30), (std::vector<int>{26, 27, 28, 29, 30}));
    EXPECT_EQ(gate.waitingCount(), 0u);
}

TEST(ReportGateTest, SwitchingOffDiscardsWaitingReportsAndDropsLaterOnes)
{
    Gate gate(20);
    fileReports(gate, 1, 5);
    // switchOff returns whether the gate was on before. Here it was still undecided, so the result
    // is false although the waiting reports are discarded.
    EXPECT_FALSE(gate.switchOff());
    EXPECT_EQ(gate.waitingCount(), 0u);
    EXPECT_TRUE(fileReports(gate, 6, 8).empty());
    EXPECT_EQ(gate.waitingCount(), 0u);
    EXPECT_EQ(gate.current(), Gate::Switch::off);

    // On again: ticket 2, and what was filed while off is gone.
    EXPECT_EQ(gate.beginSwitchOn(), 1u);
    // An empty list is a success with nothing to release; a refused ticket gives no value at all.
    EXPECT_EQ(gate.completeSwitchOn(1), std::vector<int>{});
    EXPECT_TRUE(gate.switchOff());
    EXPECT_FALSE(gate.switchOff());
    // Filed while off, so it is dropped and is missing from the release below.
    fileReports(gate, 9, 9);
    const auto ticket = gate.beginSwitchOn();
    EXPECT_EQ(ticket, 2u);
    EXPECT_EQ(gate.completeSwitchOn(*ticket), std::vector<int>{});
}

TEST(ReportGateTest, ASwitchOffDuringASwitchOnWins)
{
    Gate gate(20);
    fileReports(gate, 1, 3);
    const auto ticket = gate.beginSwitchOn();
    ASSERT_TRUE(ticket);
    // Reports filed while the switch-on runs still wait.
    fileReports(gate, 4, 4);
    EXPECT_EQ(gate.waitingCount(), 4u);
    EXPECT_FALSE(gate.switchOff());
    // The switch-off came after the ticket was handed out, so the ticket is refused and all four
    // waiting reports are gone.
    EXPECT_FALSE(gate.completeSwitchOn(*ticket));
    EXPECT_EQ(gate.current(), Gate::Switch::off);
    EXPECT_EQ(gate.waitingCount(), 0u);
}

TEST(ReportGateTest, OnlyTheFirstOfOverlappingSwitchOnsProceeds)
{
    Gate gate(20);
    const auto first = gate.beginSwitchOn();
    ASSERT_TRUE(first);
    // One switch-on is already under way, so a second caller gets no ticket and can't release the
    // reports twice.
    EXPECT_FALSE(gate.beginSwitchOn());
    EXPECT_TRUE(gate.completeSwitchOn(*first));
    EXPECT_FALSE(gate.beginSwitchOn()); // already on

    // A stale ticket never switches on.
    Gate other(20);
    const auto one = other.beginSwitchOn();
    other.switchOff();
    const auto two = other.beginSwitchOn();
    ASSERT_EQ(two, 2u);
    // Ticket 1 was cancelled by the switch-off. It stays refused although another switch-on is now
    // running, because the number has to match the current ticket, 2.
    EXPECT_FALSE(other.completeSwitchOn(*one));
    EXPECT_FALSE(other.isOn());
    EXPECT_TRUE(other.completeSwitchOn(*two));
}

TEST(ReportGateTest, RacingSwitchesAlwaysLeaveAConsistentGate)
{
    // Many rounds, each with a new gate, give the two threads a chance to meet in different
    // orders.
    for (int round = 0; round < 200; ++round) {
        Gate gate(20);
        fileReports(gate, 1, 10);
        std::atomic<int> releasedTotal{0};
        std::atomic<bool> switchedOn{false};
        std::thread on([&] {
            if (const auto ticket = gate.beginSwitchOn()) {
                if (const auto released = gate.completeSwitchOn(*ticket)) {
                    releasedTotal += int(released->size());
                    switchedOn = true;
                }
            }
        });
        std::thread off([&] { gate.switchOff(); });
        // Both threads must have ended before the checks, which look at the final state and not at
        // one in between.
        on.join();
        off.join();
        EXPECT_EQ(gate.waitingCount(), 0u);
        // On at the end only when the switch-on came wholly after the switch-off, which had discarded the
        // waiting reports; a switch-on that came first released all ten; one cut in half failed.
        if (gate.current() == Gate::Switch::on) {
            EXPECT_TRUE(switchedOn && releasedTotal == 0);
        } else {
            EXPECT_EQ(gate.current(), Gate::Switch::off);
        }
        // The ten reports are released together or not at all; any number in between would mean
        // that the switch-off cut a release in two.
        EXPECT_TRUE(releasedTotal == 0 || releasedTotal == 10);
        if (!switchedOn) {
            EXPECT_EQ(releasedTotal, 0);
        }
    }
}

} // namespace
} // namespace Velmor
