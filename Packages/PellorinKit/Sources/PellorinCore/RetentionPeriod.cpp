/*
 * Maps each retention choice to its stored day count, back again, and to a duration; rawValue() is
 * the one table the other two use.
 */
#include "PellorinCore/RetentionPeriod.h"

namespace Pellorin::RetentionPeriods {

qint64 rawValue(RetentionPeriod period)
{
    switch (period) {
    case RetentionPeriod::day:
        return 1;
    case RetentionPeriod::week:
        return 7;
    case RetentionPeriod::month:
        return 30;
    case RetentionPeriod::threeMonths:
        return 90;
    case RetentionPeriod::year:
        return 365;
    case RetentionPeriod::forever_:
        return 0;
    }
    return 0;
}

std::optional<RetentionPeriod> fromRawValue(qint64 days)
{
    // Searching through rawValue() keeps both directions in step.
    for (RetentionPeriod period : allCases) {
        if (rawValue(period) == days)
            return period;
    }
    return std::nullopt;
}

std::optional<std::chrono::seconds> interval(RetentionPeriod period)
{
    // Tested first because its raw 0 would otherwise become a zero-length limit; week gives 7
    // days, 604,800 seconds.
    if (period == RetentionPeriod::forever_)
        return std::nullopt;
    return std::chrono::days(rawValue(period));
}

} // namespace Pellorin::RetentionPeriods
