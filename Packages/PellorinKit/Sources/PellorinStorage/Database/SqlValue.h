#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace Pellorin {

// One value bound to a statement or read from a column, in the database's own encodings: identifiers
// are 16-byte BLOBs in the order of their hyphenated text, dates are UTC text "yyyy-MM-dd HH:mm:ss.SSS"
// (so text order is time order), truth values are 0 and 1, absent values are NULL.
class SqlValue {
public:
    using Storage = std::variant<std::monostate, qint64, double, QString, QByteArray>;

    SqlValue() = default;
    SqlValue(std::nullopt_t) {}
    SqlValue(int value)
        : m_value(qint64(value))
    {
    }
    SqlValue(qint64 value)
        : m_value(value)
    {
    }
    SqlValue(bool value)
        : m_value(qint64(value ? 1 : 0))
    {
    }
    SqlValue(double value)
        : m_value(value)
    {
    }
    SqlValue(const QString& value)
        : m_value(value)
    {
    }
    SqlValue(const char* value)
        : m_value(QString::fromUtf8(value))
    {
    }
    SqlValue(const QByteArray& value)
        : m_value(value)
    {
    }
    SqlValue(const QUuid& value)
        : m_value(encodeUuid(value))
    {
    }
    SqlValue(const QDateTime& value)
        : m_value(encodeDate(value))
    {
    }
    template <typename T>
    SqlValue(const std::optional<T>& value)
    {
        if (value)
            *this = SqlValue(*value);
    }

    const Storage& storage() const { return m_value; }
    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool operator==(const SqlValue&) const = default;

    static QByteArray encodeUuid(const QUuid& id) { return id.toRfc4122(); }
    static QString encodeDate(const QDateTime& date);
    // A 16-byte BLOB, or TEXT in the hyphenated form; anything else is no identifier.
    static std::optional<QUuid> decodeUuid(const QByteArray& blob);
    static std::optional<QUuid> decodeUuidText(const QString& text);
    static std::optional<QDateTime> decodeDate(const QString& text);

private:
    Storage m_value;
};

} // namespace Pellorin
