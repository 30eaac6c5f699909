#pragma once

#include <QHashFunctions>

#include <array>
#include <chrono>
#include <optional>

namespace Pellorin {

// How long the history keeps unpinned items. The raw value is the stored number of days; forever is 0
// (no age limit), not a large number. Qt reserves the word forever as a macro, hence forever_.
enum class RetentionPeriod { day, week, month, threeMonths, year, forever_ };

namespace RetentionPeriods {
// The six choices in declaration order, as the settings picker lists them.
inline constexpr std::array<RetentionPeriod, 6> allCases{RetentionPeriod::day,   RetentionPeriod::week,
                                                         RetentionPeriod::month, RetentionPeriod::threeMonths,
                                                         RetentionPeriod::year,  RetentionPeriod::forever_};

qint64 rawValue(RetentionPeriod period);
// 1, 7, 30, 90, 365 or 0; absent for any other number.
std::optional<RetentionPeriod> fromRawValue(qint64 days);
inline qint64 id(RetentionPeriod period)
{
    return rawValue(period);
}
// The age limit: the days times 86,400 seconds; absent for forever_.
std::optional<std::chrono::seconds> interval(RetentionPeriod period);
} // namespace RetentionPeriods

inline size_t qHash(RetentionPeriod period, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(period), seed);
}

} // namespace Pellorin
