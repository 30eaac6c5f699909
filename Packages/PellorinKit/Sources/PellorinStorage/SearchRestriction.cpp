#include "PellorinStorage/SearchRestriction.h"

#include "PellorinStorage/Chunked.h"
#include "PellorinStorage/Database/Connection.h"

namespace Pellorin {

namespace {

// Short terms tested on a row of the table FTS5 keeps the texts in (c1 title, c2 body, c3 appName):
// each text lowered once for all terms and searched as a substring, instead of three lowerings and
// LIKEs per term; read there rather than through the virtual table, which costs about twice as much.
QString shortTermsTest(const SearchQuery::Condition& condition)
{
    return QStringLiteral("pellorin_contains_terms(c1, c2, c3, ") +
           placeholders(condition.shortTerms.size()) + u')';
}

QList<SqlValue> shortTermValues(const SearchQuery::Condition& condition)
{
    QList<SqlValue> values;
    for (const QString& term : condition.shortTerms)
        values.append(term);
    return values;
}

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
        firstPassSql = QStringLiteral("SELECT id FROM clip_fts_content WHERE ") + shortTermsTest(condition);
        firstPass = shortTermValues(condition);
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
        restriction.sql = QStringLiteral(" AND clip_item.searchRowID IN (SELECT rowid FROM clip_fts WHERE ") +
                          condition.sql + u')';
        restriction.arguments = condition.arguments;
    } else {
        // Short terms only: the full table would be read to collect every match, so each item the
        // walk reaches is looked up by its row instead.
        restriction.sql =
            QStringLiteral(
                " AND EXISTS (SELECT 1 FROM clip_fts_content WHERE id = clip_item.searchRowID AND ") +
            shortTermsTest(condition) + u')';
        restriction.arguments = shortTermValues(condition);
    }
    return restriction;
}

} // namespace Pellorin
