/*
 * Pins the two-way mapping between retention periods and their day counts, the interval in seconds
 * derived from it, and the rejection of day counts that belong to no period.
 */
#include "PellorinCore/RetentionPeriod.h"

#include <gtest/gtest.h>

using namespace Pellorin;
using namespace std::chrono_literals;

TEST(RetentionPeriodTest, RawValuesAndIntervals)
{
    struct Case {
        RetentionPeriod period;
        qint64 days;
        std::optional<std::chrono::seconds> interval;
    };
    const std::array<Case, 6> cases{{
        {RetentionPeriod::day, 1, 86'400s},
        {RetentionPeriod::week, 7, 604'800s},
        {RetentionPeriod::month, 30, 2'592'000s},
        {RetentionPeriod::threeMonths, 90, 7'776'000s},
        {RetentionPeriod::year, 365, 31'536'000s},
        {RetentionPeriod::forever_, 0, std::nullopt},
    }};
    // The index also fixes the order of allCases. Intervals are days times 86,400, so week is 7 *
    // 86,400 = 604,800 s; forever_ has raw value 0 and no interval.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(RetentionPeriods::allCases[i], c.period) << i;
        EXPECT_EQ(RetentionPeriods::rawValue(c.period), c.days) << i;
        EXPECT_EQ(RetentionPeriods::id(c.period), c.days) << i;
        EXPECT_EQ(RetentionPeriods::interval(c.period), c.interval) << i;
        EXPECT_EQ(RetentionPeriods::fromRawValue(c.days), c.period) << i;
    }
}

TEST(RetentionPeriodTest, UnknownDayCountsGiveNothing)
{
    // Zero is absent because it is the valid raw value of forever_.
    for (qint64 days : {-1LL, 2LL, 14LL, 31LL, 364LL, 366LL, 86'400LL, std::numeric_limits<qint64>::max(),
                        std::numeric_limits<qint64>::min()})
        EXPECT_FALSE(RetentionPeriods::fromRawValue(days).has_value()) << days;
}
