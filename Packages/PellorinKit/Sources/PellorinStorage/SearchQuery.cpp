#include "PellorinStorage/SearchQuery.h"

#include "PellorinStorage/Database/Connection.h"
#include "PellorinStorage/Database/DatabaseError.h"

#include <QStringDecoder>

#include <sqlite3.h>

namespace Pellorin::SearchQuery {

namespace {

const QString shortTermCondition = QStringLiteral(
    "(pellorin_lower(body) LIKE ? ESCAPE '\\' OR pellorin_lower(title) LIKE ? ESCAPE '\\' OR "
    "pellorin_lower(appName) LIKE ? ESCAPE '\\')");

qsizetype scalarCount(QStringView term)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < term.size(); ++i) {
        if (term[i].isHighSurrogate() && i + 1 < term.size() && term[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// Every character with the Unicode White_Space property lies in the BMP, and QChar::isSpace() is
// exactly that property.
QList<QStringView> terms(QStringView text)
{
    QList<QStringView> result;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text[i].isSpace();
        if (space && start >= 0) {
            result.append(text.sliced(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return result;
}

QString escapeLike(QString term)
{
    term.replace(u'\\', QStringLiteral("\\\\"));
    term.replace(u'%', QStringLiteral("\\%"));
    term.replace(u'_', QStringLiteral("\\_"));
    return term;
}

// Lower case of UTF-8 bytes into SQLite's result. Pure ASCII, the common case, is lowered byte by
// byte: a search of one or two letters runs this over every row of the history.
void resultLower(sqlite3_context* context, const char* data, int size, bool knownValid)
{
    bool ascii = true;
    for (int i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        auto* out = static_cast<char*>(sqlite3_malloc64(sqlite3_uint64(size) + 1));
        if (!out) {
            sqlite3_result_error_nomem(context);
            return;
        }
        for (int i = 0; i < size; ++i) {
            const char c = data[i];
            out[i] = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
        }
        sqlite3_result_text64(context, out, sqlite3_uint64(size), sqlite3_free, SQLITE_UTF8);
        return;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(data, size));
    if (!knownValid && decoder.hasError()) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray lower = text.toLower().toUtf8();
    sqlite3_result_text64(context, lower.constData(), sqlite3_uint64(lower.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void lowerFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    switch (sqlite3_value_type(arguments[0])) {
    case SQLITE_TEXT: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
        resultLower(context, data, sqlite3_value_bytes(arguments[0]), true);
        return;
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_value_blob(arguments[0]));
        resultLower(context, data, sqlite3_value_bytes(arguments[0]), false);
        return;
    }
    default:
        sqlite3_result_null(context);
        return;
    }
}

} // namespace

QString normalize(const QString& text)
{
    QString folded = text.normalized(QString::NormalizationForm_C);
    folded.replace(QChar(0x0451), QChar(0x0435));
    folded.replace(QChar(0x0401), QChar(0x0415));
    return folded;
}

std::optional<Condition> build(const QString& text)
{
    const QString normalized = normalize(text);
    const QList<QStringView> all = terms(normalized);
    if (all.isEmpty())
        return std::nullopt;

    QStringList phrases;
    QList<QStringView> shortTerms;
    for (const QStringView term : all) {
        if (scalarCount(term) >= 3)
            phrases.append(u'"' + term.toString().replace(u'"', QStringLiteral("\"\"")) + u'"');
        else
            shortTerms.append(term);
    }

    QStringList conditions;
    Condition condition;
    if (!phrases.isEmpty()) {
        conditions.append(QStringLiteral("clip_fts MATCH ?"));
        condition.usesIndex = true;
        condition.arguments.append(phrases.join(QStringLiteral(" AND ")));
    }
    for (const QStringView term : shortTerms) {
        const QString pattern = u'%' + escapeLike(term.toString().toLower()) + u'%';
        conditions.append(shortTermCondition);
        condition.arguments.append(pattern);
        condition.arguments.append(pattern);
        condition.arguments.append(pattern);
    }
    condition.sql = conditions.join(QStringLiteral(" AND "));
    return condition;
}

void registerOn(Connection& connection)
{
    const int rc = sqlite3_create_function_v2(connection.handle(), "pellorin_lower", 1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &lowerFunction,
                                              nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DatabaseError(rc, QString::fromUtf8(sqlite3_errmsg(connection.handle())));
}

} // namespace Pellorin::SearchQuery
