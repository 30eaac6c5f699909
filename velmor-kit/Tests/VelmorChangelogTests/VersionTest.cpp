/*
 * Runs two functions on version texts through tables of cases. isVersion judges the form and takes
 * numeric characters beyond ASCII, while compare accepts any text and reads an unreadable piece as
 * zero, so a text can pass the first and still order as 0.
 */
#include "VelmorChangelog/Version.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

using Velmor::Version::Order;

namespace {

TEST(VersionTest, FormAcceptsNumericPiecesOnly)
{
    // Each dot needs a numeric piece on both sides, so ".1", "1." and "1..2" fail.
    const struct {
        const char* text;
        bool isVersion;
    } cases[] = {
        {"1", true},     {"1.2.3", true}, {"10.0", true},  {"١.٢", true}, // Arabic-Indic digits
        {"½.3", true},   {"Ⅻ", true},     {"", false},     {".1", false},
        {"1.", false},   {"1..2", false}, {"v1.2", false}, {"1.2-beta", false},
        {"1.2b", false}, {"1 .2", false}, {"+1.2", false}, {"1.2 ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Velmor::Version::isVersion(QString::fromUtf8(c.text)), c.isVersion) << c.text;
}

TEST(VersionTest, OrderComparesPieceByPieceAndReadsOddPiecesAsZero)
{
    // Missing trailing pieces count as zero, but empty ones in the middle are dropped: "1..2"
    // equals 1.2, not 1.0.2. A piece outside the signed 64-bit range reads as zero.
    const struct {
        const char* lhs;
        const char* rhs;
        Order order;
    } cases[] = {
        {"1.2", "1.2.0", Order::same},
        {"1.2.0.0", "1.2", Order::same},
        {"1.10", "1.9", Order::descending},
        {"1.9", "1.10", Order::ascending},
        {"2", "1.99.99", Order::descending},
        {"1..2", "1.2", Order::same},
        {"2b", "0", Order::same},
        {"", "0", Order::same},
        {"", "0.0.1", Order::ascending},
        {"-1", "0", Order::ascending},
        {"+3", "3", Order::same},
        {"١", "0", Order::same}, // only ASCII digits count
        {"+", "0", Order::same},
        {"9223372036854775807", "9223372036854775806", Order::descending},
        {"9223372036854775808", "0", Order::same}, // beyond 64 bits
        {"-9223372036854775808", "-9223372036854775807", Order::ascending},
        {"-9223372036854775809", "0", Order::same},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Velmor::Version::compare(QString::fromUtf8(c.lhs), QString::fromUtf8(c.rhs)), c.order)
            << c.lhs << " vs " << c.rhs;
}

} // namespace
