#include "PellorinStorage/SearchRestriction.h"

#include "PellorinStorage/Chunked.h"
#include "PellorinStorage/Database/Connection.h"

namespace Pellorin {

namespace {

// The rows of the full-text table read straight from the table FTS5 keeps their text in (c1 title,
// c2 body, c3 appName), under the names a condition uses. A condition of short terms only reads every
// row's text, which costs about half as much this way as through the virtual table.
const QString textRows = QStringLiteral(
    "(SELECT id, c1 AS title, c2 AS body, c3 AS appName FROM clip_fts_content)");

} // namespace

SearchRestriction SearchRestriction::choose(Connection& db, const SearchQuery::Condition& condition)
{
    const bool usesIndex = SearchQuery::usesTrigramIndex(condition);
    QString firstPassSql;
    QList<SqlValue> firstPass;
    if (usesIndex) {
        firstPassSql = QStringLiteral("SELECT rowid FROM clip_fts WHERE ") + condition.sql;
        firstPass = condition.arguments;
    } else {
        // Short terms only: every row's text is read and lowered, once for all terms, and tested with
        // a plain substring search instead of three lowerings and LIKEs per term.
        firstPassSql = QStringLiteral("SELECT id FROM clip_fts_content WHERE pellorin_contains_terms(c1, c2, c3, ")
            + placeholders(condition.shortTerms.size()) + u')';
        for (const QString& term : condition.shortTerms)
            firstPass.append(term);
    }
    firstPass.append(qint64(fewMatches) + 1);
    QList<qint64> rows;
    rows.reserve(fewMatches + 1);
    db.forEachRow(firstPassSql + QStringLiteral(" LIMIT ?"), firstPass,
                  [&](const Row& row) { rows.append(row.int64(0)); });

    SearchRestriction restriction;
    if (rows.isEmpty()) {
        restriction.matchesNothing = true;
        return restriction;
    }
    if (rows.size() <= fewMatches) {
        // One fixed statement text whatever the number of rows, so the prepared statement is reused.
        QByteArray list = "[";
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i > 0)
                list += ',';
            list += QByteArray::number(rows[i]);
        }
        list += ']';
        restriction.indexHint = QStringLiteral(" INDEXED BY clip_item_on_searchRowID");
        restriction.sql = QStringLiteral(" AND clip_item.searchRowID IN (SELECT value FROM json_each(?))");
        restriction.arguments.append(QString::fromLatin1(list));
        return restriction;
    }
    if (usesIndex) {
        // The trigram index hands out every match at once, cheaper than asking row by row.
        restriction.sql = QStringLiteral(" AND clip_item.searchRowID IN (SELECT rowid FROM clip_fts WHERE ")
            + condition.sql + u')';
    } else {
        // Short terms only: the full table would be read to collect every match, so each item the
        // walk reaches is looked up by its row instead.
        restriction.sql = QStringLiteral(" AND EXISTS (SELECT 1 FROM ") + textRows
            + QStringLiteral(" WHERE id = clip_item.searchRowID AND ") + condition.sql + u')';
    }
    restriction.arguments = condition.arguments;
    return restriction;
}

} // namespace Pellorin
