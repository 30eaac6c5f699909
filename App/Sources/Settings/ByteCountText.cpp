#include "Settings/ByteCountText.h"

#include <QCoreApplication>

#include <array>
#include <cmath>

namespace Pellorin::ByteCountText {

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("ByteCountText", source);
}

// The number with at most `decimals` decimals and no trailing zeros, grouped as the locale groups.
QString number(double value, int decimals, const QLocale& locale)
{
    QString result = locale.toString(value, 'f', decimals);
    const QString point = locale.decimalPoint();
    if (decimals > 0 && result.contains(point)) {
        while (result.endsWith(locale.zeroDigit()))
            result.chop(locale.zeroDigit().size());
        if (result.endsWith(point))
            result.chop(point.size());
    }
    return result;
}

} // namespace

QString format(double bytes, Style style, const QLocale& locale)
{
    if (!std::isfinite(bytes) || bytes < 0)
        bytes = 0;
    if (bytes < 1000) {
        const auto whole = static_cast<qint64>(std::llround(bytes));
        return whole == 1 ? text("1 byte") : text("%1 bytes").arg(locale.toString(whole));
    }
    static const std::array<const char*, 8> units{"KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    const double base = style == Style::memory ? 1024.0 : 1000.0;
    double value = bytes / base;
    size_t unit = 0;
    // A unit step happens once the rounded number would read 1,000 or more, so 1,000 KB reads 1 MB.
    while (unit + 1 < units.size() && value >= 999.5) {
        value /= base;
        ++unit;
    }
    // Kilobytes whole, megabytes with one decimal, larger units with two.
    const int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    return number(value, decimals, locale) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace Pellorin::ByteCountText
