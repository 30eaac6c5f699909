#include "PellorinStorage/SearchRestriction.h"

#include "PellorinStorage/Database/Connection.h"

namespace Pellorin {

SearchRestriction SearchRestriction::choose(Connection& db, const SearchQuery::Condition& condition)
{
    QList<SqlValue> firstPass = condition.arguments;
    firstPass.append(qint64(fewMatches) + 1);
    QList<qint64> rows;
    rows.reserve(fewMatches + 1);
    db.forEachRow(QStringLiteral("SELECT rowid FROM clip_fts WHERE ") + condition.sql + QStringLiteral(" LIMIT ?"),
                  firstPass, [&](const Row& row) { rows.append(row.int64(0)); });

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
    if (SearchQuery::usesTrigramIndex(condition)) {
        // The trigram index hands out every match at once, cheaper than asking row by row.
        restriction.sql = QStringLiteral(" AND clip_item.searchRowID IN (SELECT rowid FROM clip_fts WHERE ")
            + condition.sql + u')';
    } else {
        // Short terms only: the full table would be read to collect every match, so each item the
        // walk reaches is looked up by its row instead.
        restriction.sql = QStringLiteral(
                              " AND EXISTS (SELECT 1 FROM clip_fts WHERE clip_fts.rowid = clip_item.searchRowID AND ")
            + condition.sql + u')';
    }
    restriction.arguments = condition.arguments;
    return restriction;
}

} // namespace Pellorin
