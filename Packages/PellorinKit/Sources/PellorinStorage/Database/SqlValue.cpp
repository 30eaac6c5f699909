/*
 * Converts dates and identifiers between Qt's types and the forms a column holds. Dates are
 * written digit by digit in UTC at a fixed width and read back by position, with the seconds and
 * the fraction optional. The decoders answer nullopt for input that does not fit, so a caller can
 * tell a malformed value from a real one.
 */
#include "PellorinStorage/Database/SqlValue.h"

namespace Pellorin {

namespace {

// Fills the buffer from the last digit to the first, so 7 at width 3 gives "007". The width may
// not exceed 4, the size of the buffer.
void appendDigits(QString& out, int value, int width)
{
    QChar digits[4];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    out.append(digits, width);
}

// Takes exactly `width` ASCII digits and leaves `out` untouched on failure. The length test comes
// first, so a text that is too short is never indexed past its end.
bool parseDigits(QStringView text, qsizetype from, int width, int& out)
{
    if (from + width > text.size())
        return false;
    int value = 0;
    for (int i = 0; i < width; ++i) {
        const QChar c = text[from + i];
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    out = value;
    return true;
}

} // namespace

// Written by hand: this runs for every date of every row, and QDateTime::toString with a format is
// several times slower than these few divisions.
QString SqlValue::encodeDate(const QDateTime& date)
{
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    QString out;
    out.reserve(23);
    appendDigits(out, d.year(), 4);
    out.append(u'-');
    appendDigits(out, d.month(), 2);
    out.append(u'-');
    appendDigits(out, d.day(), 2);
    out.append(u' ');
    appendDigits(out, t.hour(), 2);
    out.append(u':');
    appendDigits(out, t.minute(), 2);
    out.append(u':');
    appendDigits(out, t.second(), 2);
    out.append(u'.');
    appendDigits(out, t.msec(), 3);
    return out;
}

// Accepts "yyyy-MM-dd HH:mm", with optional ":ss" and ".SSS" (fewer or more fraction digits too),
// and "T" in place of the blank.
std::optional<QDateTime> SqlValue::decodeDate(const QString& text)
{
    const QStringView s(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    // The size test has to come before the first s[4]: 16 characters cover every fixed position up
    // to the minutes, and the later conditions index without further tests.
    if (!parseDigits(s, 0, 4, year) || s.size() < 16 || s[4] != u'-' || !parseDigits(s, 5, 2, month) ||
        s[7] != u'-' || !parseDigits(s, 8, 2, day) || (s[10] != u' ' && s[10] != u'T') ||
        !parseDigits(s, 11, 2, hour) || s[13] != u':' || !parseDigits(s, 14, 2, minute))
        return std::nullopt;
    qsizetype pos = 16;
    if (pos < s.size()) {
        if (s[pos] != u':' || !parseDigits(s, pos + 1, 2, second))
            return std::nullopt;
        pos += 3;
        if (pos < s.size()) {
            if (s[pos] != u'.')
                return std::nullopt;
            ++pos;
            int scale = 100;
            const qsizetype start = pos;
            while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9') {
                // The first digit counts hundreds of milliseconds, so ".5" gives 500. After three
                // digits the scale is 0 and further ones add nothing: ".1239" gives 123, cut off
                // and not rounded.
                msec += (s[pos].unicode() - u'0') * scale;
                scale /= 10;
                ++pos;
            }
            // Refuses a point without digits and anything after the fraction, such as a zone
            // suffix.
            if (pos == start || pos != s.size())
                return std::nullopt;
        }
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    // The digits alone may still spell month 13 or hour 24; Qt's validity tests turn those away.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

std::optional<QUuid> SqlValue::decodeUuid(const QByteArray& blob)
{
    if (blob.size() != 16)
        return std::nullopt;
    return QUuid::fromRfc4122(blob);
}

std::optional<QUuid> SqlValue::decodeUuidText(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    // A failed parse also gives the null identifier, so only the all-zero text itself may yield
    // it. The length test above already excludes the form in braces, which has 38 characters.
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

} // namespace Pellorin
