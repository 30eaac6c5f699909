#include "PellorinStorage/SearchRestriction.h"

#include "PellorinStorage/Chunked.h"
#include "PellorinStorage/Database/Connection.h"
#include "PellorinStorage/SearchIndex.h"
#include "PellorinStorage/SearchPrefilter.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <optional>

namespace Pellorin {

namespace {

// Short terms tested on the texts the index was made of, read from the item's own row: each text
// lowered once for all terms and searched as a substring, the same answer as the condition's LIKEs.
// Keeps the rows whose title, body or application name pass the store's function for every term: short
// terms are searched for as they are; long ones, whose trigrams the index found together in a row, are tested
// there as written (see SearchPhrases).
void appendTextTest(SearchRestriction& restriction, const char* function, const QStringList& terms)
{
    if (terms.isEmpty())
        return;
    restriction.sql += QStringLiteral(" AND %1(coalesce(clip_item.searchTitle, clip_item.title, ''), ")
                           .arg(QLatin1String(function)) +
                       SearchIndex::bodyExpression +
                       QStringLiteral(", coalesce(clip_item.sourceAppName, ''), ") +
                       placeholders(terms.size()) + u')';
    for (const QString& term : terms)
        restriction.arguments.append(term);
}

// The forms the index may hold a character in: itself, or its case folding (the index folds case by
// tables of its own, which agree with one of these).
QSet<QString> indexedForms(const std::string& source)
{
    const QString text = QString::fromStdString(source);
    const char32_t c = text.toUcs4().value(0);
    return {text, QString::fromUcs4(std::array{QChar::toLower(c)}.data(), 1),
            QString::fromUcs4(std::array{QChar::toCaseFolded(c)}.data(), 1)};
}

QSet<QString> indexedForms(const std::vector<std::string>& sources)
{
    QSet<QString> forms;
    for (const std::string& source : sources)
        forms.unite(indexedForms(source));
    return forms;
}

// The beginnings of the trigrams that a text holding `term` (one or two characters, lowered) must have.
// Absent when the term has a character no text need hold, so that no bound can be given.
std::optional<QSet<QString>> trigramStarts(const QString& term)
{
    const QList<uint> characters = term.toUcs4();
    if (characters.isEmpty() || characters.size() > 2)
        return std::nullopt;
    std::vector<std::vector<std::string>> sources;
    for (const uint c : characters) {
        sources.push_back(SearchPrefilter::sourcesOf(char32_t(c)));
        if (sources.back().empty())
            return std::nullopt;
    }
    if (sources.size() == 1)
        return indexedForms(sources[0]);
    QSet<QString> starts;
    const QSet<QString> seconds = indexedForms(sources[1]);
    for (const QString& first : indexedForms(sources[0])) {
        for (const QString& second : seconds)
            starts.insert(first + second);
    }
    // A character whose lower case is two characters (U+0130) holds both alone.
    for (const std::string& source : sources[0]) {
        if (std::find(sources[1].cbegin(), sources[1].cend(), source) != sources[1].cend())
            starts.unite(indexedForms(source));
    }
    return starts;
}

// The rows that may hold `term`: those holding a trigram of the index that begins as a text holding the
// term must, when there are at most `cap` of them. Read from the index's list of trigram instances,
// which hands them out term by term without counting whole lists, so a common term costs no more than
// reading `cap` of its instances.
std::optional<QSet<qint64>> candidateRows(Connection& db, const QString& term, qint64 cap)
{
    const auto starts = trigramStarts(term);
    if (!starts)
        return std::nullopt;
    // Past every trigram that begins with the start: two characters at the top of Unicode.
    const QString last = QString::fromUcs4(std::array<char32_t, 2>{0x10FFFF, 0x10FFFF}.data(), 2);
    // A row holds a trigram once per place it holds it, so a few long texts can give many instances.
    qint64 instances = cap * SearchRestriction::instancesPerCandidate;
    QSet<qint64> rows;
    for (const QString& start : *starts) {
        db.forEachRow(
            QStringLiteral("SELECT doc FROM clip_fts_instances WHERE term >= ? AND term <= ? LIMIT ?"),
            {start, start + last, instances + 1}, [&](const Row& row) {
                rows.insert(row.int64(0));
                --instances;
            });
        if (instances < 0 || rows.size() > cap)
            return std::nullopt;
    }
    return rows;
}

SearchRestriction byRows(const QList<qint64>& rows)
{
    // One fixed statement text whatever the number of rows, so the prepared statement is reused.
    QByteArray list = "[";
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            list += ',';
        list += QByteArray::number(rows[i]);
    }
    list += ']';
    SearchRestriction restriction;
    restriction.indexHint = QStringLiteral(" INDEXED BY clip_item_on_searchRowID");
    restriction.sql = QStringLiteral(" AND clip_item.searchRowID IN (SELECT value FROM json_each(?))");
    restriction.arguments.append(QString::fromLatin1(list));
    return restriction;
}

SearchRestriction byTrigramIndex(Connection& db, const SearchQuery::Condition& condition, qint64 limit)
{
    const SqlValue match = condition.arguments.first();
    QList<qint64> rows;
    rows.reserve(SearchRestriction::fewMatches + 1);
    // The newest rows first: those the walk in order of use meets first.
    db.forEachRow(
        QStringLiteral("SELECT rowid FROM clip_fts WHERE clip_fts MATCH ? ORDER BY rowid DESC LIMIT ?"),
        {match, qint64(SearchRestriction::fewMatches) + 1},
        [&](const Row& row) { rows.append(row.int64(0)); });

    SearchRestriction restriction;
    if (rows.isEmpty()) {
        restriction.matchesNothing = true;
        return restriction;
    }
    // How many of the newest rows held the newest matches: the walk meets about as many rows per match,
    // and the history holds about as many matches in all at that rate.
    const qint64 rowCount = SearchIndex::nextRowID(db);
    const qint64 rowsPerMatch = (rowCount - rows.last()) / SearchRestriction::fewMatches;
    const qint64 walked = rowsPerMatch * limit;
    const qint64 matches = rowCount / std::max<qint64>(rowsPerMatch, 1);
    if (rows.size() <= SearchRestriction::fewMatches) {
        restriction = byRows(rows);
    } else if (walked <= SearchRestriction::walkedRows &&
               walked * SearchRestriction::matchesPerWalkedRow <= matches) {
        // Matches are so many that the walk fills the page after a few rows: each row's texts are tested
        // for the terms, which holding the terms implies holding their trigrams, without the index's
        // list of every match.
        restriction.sql = QStringLiteral(" AND clip_item.searchRowID IS NOT NULL");
    } else {
        // The trigram index hands out every match at once, cheaper than asking row by row.
        restriction.sql = QStringLiteral(
            " AND clip_item.searchRowID IN (SELECT rowid FROM clip_fts WHERE clip_fts MATCH ?)");
        restriction.arguments.append(match);
    }
    appendTextTest(restriction, "pellorin_contains_phrases", condition.longTerms);
    appendTextTest(restriction, "pellorin_contains_terms", condition.shortTerms);
    return restriction;
}

SearchRestriction byShortTerms(Connection& db, const SearchQuery::Condition& condition)
{
    const qint64 cap = std::max(SearchRestriction::fewestCandidates,
                                SearchIndex::nextRowID(db) / SearchRestriction::candidateShare);
    std::optional<QSet<qint64>> fewest;
    for (const QString& term : condition.shortTerms) {
        auto rows = candidateRows(db, term, cap);
        if (!rows)
            continue;
        if (rows->isEmpty()) {
            SearchRestriction restriction;
            restriction.matchesNothing = true;
            return restriction;
        }
        if (!fewest || rows->size() < fewest->size())
            fewest = std::move(rows);
    }
    // Without candidates every term is common: the walk in order meets matches soon.
    SearchRestriction restriction;
    if (fewest) {
        QList<qint64> rows(fewest->cbegin(), fewest->cend());
        std::sort(rows.begin(), rows.end());
        restriction = byRows(rows);
    }
    appendTextTest(restriction, "pellorin_contains_terms", condition.shortTerms);
    return restriction;
}

} // namespace

SearchRestriction SearchRestriction::choose(Connection& db, const SearchQuery::Condition& condition,
                                            qint64 limit)
{
    if (SearchQuery::usesTrigramIndex(condition))
        return byTrigramIndex(db, condition, limit);
    return byShortTerms(db, condition);
}

} // namespace Pellorin
