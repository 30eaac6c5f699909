#include "PellorinStorage/SearchRestriction.h"

#include "PellorinStorage/Database/Connection.h"
#include "PellorinStorage/SearchIndex.h"
#include "PellorinStorage/SearchPhrases.h"
#include "PellorinStorage/SearchPrefilter.h"
#include "PellorinStorage/SearchSignature.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>

namespace Pellorin {

namespace {

// A call of the store's text test `function` on an item's title, `body` (the argument, or arguments, for
// its body) and application name, for every term.
QString textTest(const char* function, const QString& body, const QStringList& terms)
{
    // Spaced: the connection takes "?,?" for an IN list of varying length and does not cache it, while a
    // search of a few terms runs again at every keystroke.
    return QStringLiteral("%1(coalesce(clip_item.searchTitle, clip_item.title, ''), %2, "
                          "coalesce(clip_item.sourceAppName, ''), %3)")
        .arg(QLatin1String(function), body,
             QStringList(terms.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
}

void appendTerms(SearchRestriction& restriction, const QStringList& terms)
{
    for (const QString& term : terms)
        restriction.arguments.append(term);
}

// Short terms tested on the texts the index was made of, read from the item's own row: each text
// lowered once for all terms and searched as a substring, the same answer as the condition's LIKEs. As
// for long terms below, a text longer than its preview is read and folded whole only where the preview
// leaves a term unfound: the preview ends where a character does, so what it holds the whole text holds.
void appendShortTermTest(SearchRestriction& restriction, const QStringList& terms)
{
    if (terms.isEmpty())
        return;
    restriction.sql +=
        QStringLiteral(" AND (%1 OR (clip_item.searchBody IS NULL AND %2 AND %3))")
            .arg(textTest(
                     "pellorin_contains_terms",
                     QStringLiteral("coalesce(clip_item.searchBody, pellorin_fold(clip_item.previewText))"),
                     terms),
                 SearchIndex::previewIsCutExpression,
                 textTest("pellorin_contains_terms",
                          QStringLiteral("pellorin_fold(%1)").arg(SearchIndex::wholeTextExpression), terms));
    appendTerms(restriction, terms);
    appendTerms(restriction, terms);
}

// Long terms, whose trigrams the index found together in a row, tested there as written (see
// SearchPhrases). The body goes to the test before its search folding, which the test does as it reads
// it, instead of into a folded copy first. A text longer than its preview is tested on the preview first
// and read whole only when that leaves a term unfound: rows holding several words are mostly long texts,
// and each read whole is up to 64 kB copied out of a chain of pages.
void appendLongTermTest(SearchRestriction& restriction, const QStringList& terms)
{
    if (terms.isEmpty())
        return;
    const auto test = [&](const QString& body, const QString& bodyIsCut) {
        return textTest("pellorin_item_contains_phrases",
                        QStringLiteral("clip_item.searchBody, %1, %2").arg(body, bodyIsCut), terms);
    };
    restriction.sql +=
        QStringLiteral(" AND CASE %1 WHEN 1 THEN 1 WHEN 2 THEN %2 ELSE 0 END")
            .arg(test(QStringLiteral("clip_item.previewText"), SearchIndex::previewIsCutExpression),
                 test(SearchIndex::wholeTextExpression, QStringLiteral("0")));
    appendTerms(restriction, terms);
    appendTerms(restriction, terms);
}

// Whether the index never holds the character as it is: a capital of the Latin blocks (to U+024F) or
// of Cyrillic (U+0400 to U+04FF), which the index's case tables lower, every one of them. Its tables
// are older than those of Unicode's newer capitals, which it keeps as they are.
bool indexLowers(char32_t c)
{
    return c != 0x130 && QChar::toLower(c) != c && (c < 0x250 || (c >= 0x400 && c < 0x500));
}

// The forms the index may hold a character in: itself, or its case folding (the index folds case by
// tables of its own, which agree with one of these). Each form costs a lookup in every segment of the
// index, so a capital the index always lowers is left out.
QSet<QString> indexedForms(const std::string& source)
{
    const QString text = QString::fromStdString(source);
    const char32_t c = text.toUcs4().value(0);
    QSet<QString> forms{QString::fromUcs4(std::array{QChar::toLower(c)}.data(), 1),
                        QString::fromUcs4(std::array{QChar::toCaseFolded(c)}.data(), 1)};
    if (!indexLowers(c))
        forms.insert(text);
    return forms;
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

// Past every trigram of the index that begins with `start`: two characters at the top of Unicode added.
QString lastBeginning(const QString& start)
{
    return start + QString::fromUcs4(std::array<char32_t, 2>{0x10FFFF, 0x10FFFF}.data(), 2);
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
    // A row holds a trigram once per place it holds it, so a few long texts can give many instances.
    qint64 instances = cap * SearchRestriction::instancesPerCandidate;
    QSet<qint64> rows;
    for (const QString& start : *starts) {
        db.forEachRow(
            QStringLiteral("SELECT doc FROM clip_fts_instances WHERE term >= ? AND term <= ? LIMIT ?"),
            {start, lastBeginning(start), instances + 1}, [&](const Row& row) {
                rows.insert(row.int64(0));
                --instances;
            });
        if (instances < 0 || rows.size() > cap)
            return std::nullopt;
    }
    return rows;
}

// The match of the trigram index for the rows that hold any trigram that begins as a text holding `term`
// must: those that may hold the term, which the index hands out newest first. The vocabulary lists a
// trigram once per instance, all of its instances together, so each trigram is asked for alone, from just
// past the last one. Absent when the term has no bound, none or more than `maxTrigrams`.
std::optional<SqlValue> anyTrigramBeginning(Connection& db, const QString& term, qint64 maxTrigrams)
{
    const auto starts = trigramStarts(term);
    if (!starts)
        return std::nullopt;
    QStringList trigrams;
    for (const QString& start : *starts) {
        QString from = start;
        while (const auto next =
                   db.fetchValue(QStringLiteral("SELECT term FROM clip_fts_instances WHERE term >= ? AND "
                                                "term <= ? LIMIT 1"),
                                 {from, lastBeginning(start)})) {
            const QString* trigram = std::get_if<QString>(&next->storage());
            if (!trigram || trigrams.size() == maxTrigrams)
                return std::nullopt;
            trigrams.append(*trigram);
            // Nothing the index holds lies between a trigram and this.
            from = *trigram + QChar(1);
        }
    }
    if (trigrams.isEmpty())
        return std::nullopt;
    return SqlValue(SearchPhrases::anyTrigramQuery(trigrams));
}

// The rows as one JSON array, for json_each: one fixed statement text whatever the number of rows, so
// the prepared statement is reused.
QString jsonList(const QList<qint64>& rows)
{
    QByteArray list = "[";
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            list += ',';
        list += QByteArray::number(rows[i]);
    }
    list += ']';
    return QString::fromLatin1(list);
}

SearchRestriction byRows(const QList<qint64>& rows)
{
    SearchRestriction restriction;
    restriction.indexHint = QStringLiteral(" INDEXED BY clip_item_on_searchRowID");
    restriction.sql = QStringLiteral(" AND clip_item.searchRowID IN (SELECT value FROM json_each(?))");
    restriction.arguments.append(jsonList(rows));
    return restriction;
}

// Whether the trigram index lists `row` for `match`.
bool isMatch(Connection& db, const SqlValue& match, qint64 row)
{
    return db
        .fetchValue(QStringLiteral("SELECT 1 FROM clip_fts WHERE clip_fts MATCH ? AND rowid = ?"),
                    {match, row})
        .has_value();
}

// What a page of `limit` needs of the matches, with room for those the page's other tests refuse.
qint64 pageNeed(qint64 limit)
{
    return limit + limit / 4 + 16;
}

// The live item not marked as used out of order (see UseOrder) whose search row is the highest from
// `highest` down to `lowest`, and its last use; absent when all there are marked or gone.
std::optional<std::pair<qint64, QString>> unmarkedAtOrBelow(Connection& db, qint64 highest, qint64 lowest)
{
    std::optional<std::pair<qint64, QString>> found;
    db.forEachRow(
        QStringLiteral("SELECT searchRowID, lastUsedAt FROM clip_item INDEXED BY "
                       "clip_item_on_searchRowID WHERE searchRowID <= ? AND searchRowID >= ? AND "
                       "deletedAt IS NULL AND usedOutOfOrder = 0 ORDER BY searchRowID DESC LIMIT 1"),
        {highest, lowest}, [&](const Row& row) { found.emplace(row.int64(0), row.text(1)); });
    return found;
}

// The same rows as the walk below gives from its start at the most recently used item, found without
// handing out each item walked. `newest` holds every match from its last row up, newest first. An item
// the store has not marked as used out of order (see UseOrder) was used before every item copied after
// it, and after every unmarked item copied before it. So, from the first unmarked item at or below the
// `wanted`-th newest match, the matches used no earlier than it are the newest down to it, all of them,
// and marked items copied before it, which one statement names from their own index, each then asked
// alone (`isMatchAlone`) where it is not among the newest. Absent when no such item is among the newest
// or near enough below the `wanted`-th (a clock once set far back marks most of a history), or too many
// items were used again since to ask about alone.
std::optional<SearchRestriction> newestInUseOrder(Connection& db, const QList<qint64>& newest, qint64 wanted,
                                                  const std::function<bool(qint64)>& isMatchAlone,
                                                  const std::optional<QString>& usedBefore = std::nullopt)
{
    if (wanted < 1 || newest.size() < wanted)
        return std::nullopt;
    const auto cut =
        unmarkedAtOrBelow(db, newest[wanted - 1],
                          std::max(newest.last(), newest[wanted - 1] - SearchRestriction::markedBeforeCut));
    if (!cut)
        return std::nullopt;
    const auto& [cutRow, since] = *cut;

    QList<qint64> rows;
    for (const qint64 row : newest) {
        if (row < cutRow)
            break;
        rows.append(row);
    }
    const QSet<qint64> known(newest.cbegin(), newest.cend());
    // A page that goes on below earlier rounds asks nothing of the items those rounds took.
    Statement usedAgain = db.prepare(
        QStringLiteral("SELECT searchRowID FROM clip_item INDEXED BY "
                       "clip_item_used_out_of_order_on_lastUsedAt_searchRowID WHERE usedOutOfOrder = "
                       "1 AND deletedAt IS NULL AND lastUsedAt >= ? AND searchRowID < ?") +
        (usedBefore ? QStringLiteral(" AND lastUsedAt < ?") : QString()));
    QList<SqlValue> bounds{since, cutRow};
    if (usedBefore)
        bounds.append(*usedBefore);
    usedAgain.bind(bounds);
    qint64 lookups = 0;
    while (usedAgain.step()) {
        const qint64 row = usedAgain.row().int64(0);
        if (row >= newest.last()) {
            if (known.contains(row))
                rows.append(row);
            continue;
        }
        if (++lookups > SearchRestriction::singleLookups)
            return std::nullopt;
        if (isMatchAlone(row))
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    SearchRestriction restriction = byRows(rows);
    restriction.wanted = wanted;
    restriction.walkedTo = since;
    restriction.listed = rows.size();
    return restriction;
}

// The rows of the trigram index's matches for `match` among the items walked most recently used first,
// at least `wanted` of them and every one sharing the last one's time of use, or the end of the history.
// `newest` is the first pass's answer: the newest matches, newest first, `batch` of them asked for, as
// many as are read at once further on. With `usedBefore`, the walk starts at the items used before that
// moment. Absent when the whole list of matches costs less: the walk went beyond `maxWalked` rows, or too
// many items had to be asked alone.
std::optional<SearchRestriction> walkInUseOrder(Connection& db, const SqlValue& match,
                                                const QList<qint64>& newest, qint64 batch, qint64 wanted,
                                                qint64 maxWalked, const std::optional<QString>& usedBefore)
{
    // The matches from `lowest` to `highest`, all of them; outside, only those asked alone. A walk that
    // goes on below earlier ones starts with none known: those of its first row are read when it is met.
    QSet<qint64> known;
    qint64 lowest = 0;
    qint64 highest = -1;
    qint64 span = 0;
    bool allKnown = false;
    if (!usedBefore) {
        known = QSet<qint64>(newest.cbegin(), newest.cend());
        lowest = newest.last();
        highest = std::numeric_limits<qint64>::max();
        span = newest.first() - lowest + 1;
        allKnown = newest.size() < batch;
    }
    // The matches at or below `top`, a batch of them, newest first.
    const auto readFrom = [&](qint64 top) {
        qint64 read = 0;
        qint64 last = top;
        db.forEachRow(QStringLiteral("SELECT rowid FROM clip_fts WHERE clip_fts MATCH ? AND rowid <= ? "
                                     "ORDER BY rowid DESC LIMIT ?"),
                      {match, top, batch}, [&](const Row& row) {
                          last = row.int64(0);
                          known.insert(last);
                          ++read;
                      });
        allKnown = read < batch;
        span = top - last + 1;
        lowest = allKnown ? 0 : last;
    };
    qint64 lookups = 0;
    const auto isMatchAlone = [&](qint64 row) {
        ++lookups;
        return isMatch(db, match, row);
    };

    QList<qint64> rows;
    std::optional<QString> lastUse;
    bool complete = true;
    qint64 walked = 0;
    Statement walk = db.prepare(QStringLiteral("SELECT searchRowID, lastUsedAt FROM clip_item INDEXED BY "
                                               "clip_item_on_deletedAt_lastUsedAt_searchRowID "
                                               "WHERE deletedAt IS NULL AND searchRowID IS NOT NULL") +
                                (usedBefore ? QStringLiteral(" AND lastUsedAt < ?") : QString()) +
                                QStringLiteral(" ORDER BY lastUsedAt DESC"));
    if (usedBefore)
        walk.bind(1, *usedBefore);
    while (walk.step()) {
        const Row row = walk.row();
        // Items used at the same moment are all in, or all out: the page breaks their tie by identifier.
        if (lastUse && row.text(1) != *lastUse) {
            complete = false;
            break;
        }
        if (++walked > maxWalked)
            return std::nullopt;
        const qint64 searchRow = row.int64(0);
        // Walked in order of use, items come mostly in the order they were copied, just below the matches
        // read so far; one used again long after it was copied is far from them.
        if (highest < 0) {
            readFrom(searchRow);
            highest = searchRow;
        } else if (searchRow < lowest && !allKnown && searchRow >= lowest - span) {
            readFrom(lowest - 1);
        }
        bool matches = false;
        if (searchRow >= lowest && searchRow <= highest) {
            matches = known.contains(searchRow);
        } else {
            if (lookups == SearchRestriction::singleLookups)
                return std::nullopt;
            matches = isMatchAlone(searchRow);
        }
        if (!matches)
            continue;
        rows.append(searchRow);
        if (!lastUse && rows.size() >= wanted)
            lastUse = row.text(1);
    }
    SearchRestriction restriction;
    if (rows.isEmpty()) {
        restriction.matchesNothing = true;
        return restriction;
    }
    std::sort(rows.begin(), rows.end());
    restriction = byRows(rows);
    if (!complete) {
        restriction.wanted = wanted;
        restriction.walkedTo = *lastUse;
    }
    restriction.listed = rows.size();
    return restriction;
}

// A page among the items of one kind other than plain text, of terms the whole history holds too often
// for their rows to be read one by one: the index of those items in order of use is walked until the page
// is full, and the items whose signature lacks a character of the terms are passed over there, unread. A
// kind's items are a share of the history, and those holding a term the same share, or none, of the
// history's: the ways below, which tell terms apart by what the whole history holds, would go on below
// rounds that found none of the kind, again and again.
SearchRestriction ofOneKind(const SearchQuery::Condition& condition, const std::optional<QString>& usedBefore)
{
    SearchRestriction restriction;
    restriction.indexHint = QStringLiteral(" INDEXED BY ") + SearchRestriction::oneKindIndex;
    // The index leaves plain texts out, and SQLite takes it only for a query saying so.
    restriction.sql =
        QStringLiteral(" AND clip_item.kind <> 'text' AND (coalesce(clip_item.searchSignature, ?) & ?) = ?");
    const qint64 bits =
        SearchSignature::ofTerms(condition.shortTerms) | SearchSignature::ofLongTerms(condition.longTerms);
    restriction.arguments = {SearchSignature::unknown, bits, bits};
    if (usedBefore) {
        restriction.sql += QStringLiteral(" AND clip_item.lastUsedAt < ?");
        restriction.arguments.append(*usedBefore);
    }
    if (!condition.longTerms.isEmpty())
        restriction.sql += QStringLiteral(" AND clip_item.searchRowID IS NOT NULL");
    appendLongTermTest(restriction, condition.longTerms);
    appendShortTermTest(restriction, condition.shortTerms);
    return restriction;
}

SearchRestriction byTrigramIndex(Connection& db, const SearchQuery::Condition& condition, qint64 limit,
                                 SearchRestriction::Order order, qint64 wanted,
                                 const std::optional<QString>& usedBefore)
{
    const SqlValue match = condition.arguments.first();
    const bool byUse = order != SearchRestriction::Order::byOther;
    const bool oneKind = order == SearchRestriction::Order::byUseOfOneKind;
    // What the page needs, with room for matches of the trigrams that the text tests refuse.
    wanted = std::max(wanted, pageNeed(limit));
    // The newest matches first: those the walk in order of use meets first. For that walk about as many
    // as the page needs tell how far apart matches are, and cost far less than a thousand where each of
    // many terms is in a large part of the history: the index reads its lists as far back as the matches
    // it hands out reach.
    const qint64 asked = byUse && !oneKind ? std::clamp<qint64>(wanted, SearchRestriction::fewestNewest,
                                                                SearchRestriction::fewMatches + 1)
                                           : SearchRestriction::fewMatches + 1;
    QList<qint64> rows;
    rows.reserve(asked);
    db.forEachRow(
        QStringLiteral("SELECT rowid FROM clip_fts WHERE clip_fts MATCH ? ORDER BY rowid DESC LIMIT ?"),
        {match, asked}, [&](const Row& row) { rows.append(row.int64(0)); });

    SearchRestriction restriction;
    if (rows.isEmpty()) {
        restriction.matchesNothing = true;
        return restriction;
    }
    const bool allRead = rows.size() < asked;
    if (oneKind && !allRead)
        return ofOneKind(condition, usedBefore);
    // How many of the newest rows held the newest matches: the walk meets about as many rows per match,
    // and the history holds about as many matches in all at that rate.
    const qint64 rowCount = SearchIndex::nextRowID(db);
    const qint64 rowsPerMatch = (rowCount - rows.last()) / rows.size();
    const qint64 walked = rowsPerMatch * limit;
    const qint64 matches = rowCount / std::max<qint64>(rowsPerMatch, 1);
    std::optional<SearchRestriction> inUseOrder;
    // The walk meets about as many rows per match as the newest matches are apart; where that is more
    // than the whole list would cost, the list is read at once.
    const qint64 maxWalked = std::max(matches, wanted) * SearchRestriction::walkedRowsPerListedMatch;
    if (!allRead && byUse && std::max<qint64>(rowsPerMatch, 1) * wanted <= maxWalked) {
        // The walk hands out every item it passes, matching or not; a page that starts at the most
        // recently used item is found without it where the items used out of order allow.
        if (!usedBefore)
            inUseOrder =
                newestInUseOrder(db, rows, wanted, [&](qint64 row) { return isMatch(db, match, row); });
        if (!inUseOrder)
            inUseOrder = walkInUseOrder(db, match, rows, asked, wanted, maxWalked, usedBefore);
    }
    if (inUseOrder && inUseOrder->matchesNothing)
        return *inUseOrder;
    if (inUseOrder) {
        restriction = std::move(*inUseOrder);
    } else if (allRead) {
        restriction = byRows(rows);
    } else if (!byUse && walked <= SearchRestriction::walkedRows &&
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
    // Whatever the way, the rows of a page that goes on are those used before the ones it already holds.
    if (usedBefore) {
        restriction.sql += QStringLiteral(" AND clip_item.lastUsedAt < ?");
        restriction.arguments.append(*usedBefore);
    }
    appendLongTermTest(restriction, condition.longTerms);
    appendShortTermTest(restriction, condition.shortTerms);
    return restriction;
}

// The candidates of the term that has fewest, where one has at most `cap`; `none` when a term has none.
std::optional<QSet<qint64>> fewestCandidatesOf(Connection& db, const QStringList& terms, qint64 cap,
                                               bool& none)
{
    std::optional<QSet<qint64>> fewest;
    for (const QString& term : terms) {
        auto rows = candidateRows(db, term, cap);
        if (!rows)
            continue;
        if (rows->isEmpty()) {
            none = true;
            return std::nullopt;
        }
        if (!fewest || rows->size() < fewest->size())
            fewest = std::move(rows);
    }
    return fewest;
}

// How many of the newest texts must hold the terms for the walk in order to fill a page of `limit` within
// SearchRestriction::walkedShortRows rows.
qint64 enoughInNewest(qint64 limit)
{
    return (limit * SearchRestriction::sampledShortRows + SearchRestriction::walkedShortRows - 1) /
           SearchRestriction::walkedShortRows;
}

// How many of the SearchRestriction::sampledShortRows texts copied last before search row `top` hold the
// terms, counted no further than enoughInNewest: how soon the walk from there would fill the page, told at
// the same cost at any size of history. For a page's first round `top` is the next search row to be handed
// out, so these are the newest texts; rows deleted since leave fewer to count, which only sends a term to
// its candidates. The count stops at what suffices, so a common term tests a few of the texts, which the
// walk then meets again.
qint64 heldBelow(Connection& db, const SearchQuery::Condition& condition, qint64 limit, qint64 top)
{
    SearchRestriction test;
    test.arguments.append(top - SearchRestriction::sampledShortRows);
    test.arguments.append(top);
    appendShortTermTest(test, condition.shortTerms);
    test.arguments.append(enoughInNewest(limit));
    const auto found = db.fetchValue(
        QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM clip_item INDEXED BY clip_item_on_searchRowID "
                       "WHERE searchRowID >= ? AND searchRowID < ? AND deletedAt IS NULL") +
            test.sql + QStringLiteral(" LIMIT ?)"),
        test.arguments);
    const auto* matches = found ? std::get_if<qint64>(&found->storage()) : nullptr;
    return matches ? *matches : 0;
}

// The search row of the item copied first of those used at or after `moment` and not out of order (see
// UseOrder): every item copied before it was used before `moment`, unless marked, and every item copied
// after it at or after that. Absent when the items used since that are all marked, as far as this looks.
std::optional<qint64> firstInOrderUsedFrom(Connection& db, const QString& moment)
{
    const auto found = db.fetchValue(
        QStringLiteral(
            "SELECT searchRowID FROM (SELECT searchRowID, usedOutOfOrder FROM clip_item INDEXED BY "
            "clip_item_on_deletedAt_lastUsedAt_searchRowID WHERE deletedAt IS NULL AND lastUsedAt "
            ">= ? AND searchRowID IS NOT NULL ORDER BY lastUsedAt, searchRowID LIMIT ?) WHERE "
            "usedOutOfOrder = 0 LIMIT 1"),
        {moment, SearchRestriction::markedBeforeCut});
    const qint64* row = found ? std::get_if<qint64>(&found->storage()) : nullptr;
    return row ? std::optional<qint64>(*row) : std::nullopt;
}

// A page in order of use of short terms that one of them holds where it is found among its newest
// candidates and the items used again since (see newestInUseOrder), as for long terms; the candidates
// named by the trigram index, the items used again tested on their texts. Those of search rows below
// `top` only: with `usedBefore`, the page goes on below the items used at or after that moment, and `top`
// is the first of them in order (see firstInOrderUsedFrom); the items used again are asked about up to
// that moment. Absent where no term allows it.
std::optional<SearchRestriction> newestOfShortTerms(Connection& db, const QStringList& terms, qint64 wanted,
                                                    qint64 maxTrigrams, qint64 top,
                                                    const std::optional<QString>& usedBefore)
{
    for (const QString& term : terms) {
        const auto match = anyTrigramBeginning(db, term, maxTrigrams);
        if (!match)
            continue;
        QList<qint64> rows;
        db.forEachRow(
            QStringLiteral("SELECT rowid FROM clip_fts WHERE clip_fts MATCH ? AND rowid < ? ORDER BY "
                           "rowid DESC LIMIT ?"),
            {*match, top, wanted}, [&](const Row& row) { rows.append(row.int64(0)); });
        if (rows.isEmpty()) {
            SearchRestriction restriction;
            restriction.matchesNothing = true;
            return restriction;
        }
        if (rows.size() < wanted) {
            std::reverse(rows.begin(), rows.end());
            return byRows(rows);
        }
        SearchRestriction test;
        test.arguments.append(SqlValue());
        appendShortTermTest(test, terms);
        const QString holds =
            QStringLiteral(
                "SELECT 1 FROM clip_item INDEXED BY clip_item_on_searchRowID WHERE searchRowID = ? "
                "AND deletedAt IS NULL") +
            test.sql;
        return newestInUseOrder(
            db, rows, wanted,
            [&](qint64 row) {
                test.arguments[0] = row;
                return db.fetchValue(holds, test.arguments).has_value();
            },
            usedBefore);
    }
    return std::nullopt;
}

// The last use of an item about SearchRestriction::boundedShortRows items back in order of use from
// search row `top`, the first row in order of the items used at or after `usedBefore` where a page goes on
// below those. Mostly that of an item copied that far back and not used again out of order since: every
// item copied after it was used no earlier (see UseOrder), so a walk down to it meets them all, and the
// items used again since besides. Where the items there are all marked (a clock once set far back marks
// most of a history), the index in order of use is counted down instead, which costs more. Absent when the
// history holds fewer.
std::optional<QString> walkBound(Connection& db, qint64 top, const std::optional<QString>& usedBefore)
{
    const qint64 back = top - SearchRestriction::boundedShortRows;
    if (const auto unmarked = unmarkedAtOrBelow(db, back, back - SearchRestriction::boundedShortRows + 1))
        return unmarked->second;
    QList<SqlValue> arguments;
    if (usedBefore)
        arguments.append(*usedBefore);
    arguments.append(SearchRestriction::boundedShortRows - 1);
    const auto bound = db.fetchValue(
        QStringLiteral(
            "SELECT lastUsedAt FROM clip_item INDEXED BY clip_item_on_deletedAt_lastUsedAt_searchRowID "
            "WHERE deletedAt IS NULL") +
            (usedBefore ? QStringLiteral(" AND lastUsedAt < ?") : QString()) +
            QStringLiteral(" ORDER BY lastUsedAt DESC LIMIT 1 OFFSET ?"),
        arguments);
    const QString* moment = bound ? std::get_if<QString>(&bound->storage()) : nullptr;
    return moment ? std::optional<QString>(*moment) : std::nullopt;
}

SearchRestriction byShortTerms(Connection& db, const SearchQuery::Condition& condition, qint64 limit,
                               SearchRestriction::Order order, qint64 wanted,
                               const std::optional<QString>& usedBefore)
{
    const qint64 nextRow = SearchIndex::nextRowID(db);
    const qint64 cap =
        std::max(SearchRestriction::fewestCandidates, nextRow / SearchRestriction::candidateShare);
    // A big history allows thousands of candidates, and a common term's are read up to that many before
    // the walk is taken. So first those few enough for any history; then, unless the newest texts say
    // that the walk fills the page soon, a page in order of use is looked for among the newest that the
    // trigram index names, which reads no more of them than the page needs, and failing that, as many
    // candidates are read as the history allows. The rest of a page that one round left short lies
    // behind the newest texts, which say nothing of it: it is looked for the same way below what that
    // round took.
    const bool byUse = order != SearchRestriction::Order::byOther;
    bool none = false;
    bool boundedWalk = false;
    std::optional<qint64> top;
    std::optional<SearchRestriction> newest;
    std::optional<QSet<qint64>> fewest =
        fewestCandidatesOf(db, condition.shortTerms, SearchRestriction::fewestCandidates, none);
    if (!fewest && !none && order == SearchRestriction::Order::byUseOfOneKind)
        return ofOneKind(condition, usedBefore);
    if (!fewest && !none && cap > SearchRestriction::fewestCandidates) {
        // The search rows the page's rest lies below: none of those the earlier rounds took, of which this
        // is the first in order of copying. Absent where a clock once set far back left none of them in
        // order: the rest is then found as in a history too small to tell.
        top = usedBefore ? firstInOrderUsedFrom(db, *usedBefore) : std::optional<qint64>(nextRow);
        const qint64 held = top ? heldBelow(db, condition, limit, *top) : 0;
        const bool common = top && held >= enoughInNewest(limit);
        // Held by none of the texts there, the terms may lie far back, all of them, where the walk would go.
        if (!common && byUse && top) {
            // The fewer of those texts hold the terms, the further the walk goes for a page: each of them
            // allows fewer trigrams, down to the number for terms held often.
            const qint64 maxTrigrams =
                held == 0 ? SearchRestriction::trigramsOfATermOnlyOlderTextsHold
                          : std::max(SearchRestriction::trigramsOfAShortTerm,
                                     SearchRestriction::trigramsOfATermOnlyOlderTextsHold / held);
            newest = newestOfShortTerms(db, condition.shortTerms, std::max(wanted, pageNeed(limit)),
                                        maxTrigrams, *top, usedBefore);
        }
        if (!common && !newest)
            fewest = fewestCandidatesOf(db, condition.shortTerms, cap, none);
        // With more candidates than the history allows, terms held now and then may still have the rest of
        // the page far back: the walk stops where it does for common terms, and the page goes on from there.
        boundedWalk = top && (common || (!newest && !fewest && !none));
    }
    SearchRestriction restriction;
    if (none) {
        restriction.matchesNothing = true;
        return restriction;
    }
    if (newest) {
        restriction = std::move(*newest);
    } else if (boundedWalk && byUse) {
        // What the texts sampled hold says nothing of the older ones, where the terms may be rare: the
        // walk that they send the page to stops a few times further back than they promise, and a page
        // still short there goes on below that in a round of its own. No stop in a history of fewer
        // items: the walk ends there anyway.
        if (const std::optional<QString> bound = walkBound(db, *top, usedBefore)) {
            restriction.sql = QStringLiteral(" AND clip_item.lastUsedAt >= ?");
            restriction.arguments.append(*bound);
            restriction.wanted = limit;
            restriction.walkedTo = *bound;
            // How many of the rows walked hold the terms is not known here: the rest of the page asks no
            // more than it needs.
            restriction.listed = 0;
        }
    }
    // Without candidates every term is common: the walk in order meets matches soon.
    if (fewest) {
        QList<qint64> rows(fewest->cbegin(), fewest->cend());
        std::sort(rows.begin(), rows.end(), std::greater<>());
        // Every candidate tested costs its row and texts read: a page in order of use needs only the
        // newest candidates and those used again since, as for long terms. The list is whole, so an item
        // below its oldest is none.
        std::optional<SearchRestriction> inUseOrder;
        if (byUse && !usedBefore) {
            inUseOrder =
                newestInUseOrder(db, rows, std::max(wanted, pageNeed(limit)), [](qint64) { return false; });
        }
        if (inUseOrder) {
            restriction = std::move(*inUseOrder);
        } else {
            std::reverse(rows.begin(), rows.end());
            restriction = byRows(rows);
        }
    }
    // The rest of a page that one round left short (its newest candidates refused by the page's other
    // tests, or the walk's stop reached): the items used before what that round took, which were used
    // again since where they are among the candidates.
    if (usedBefore) {
        restriction.sql += QStringLiteral(" AND clip_item.lastUsedAt < ?");
        restriction.arguments.append(*usedBefore);
    }
    appendShortTermTest(restriction, condition.shortTerms);
    return restriction;
}

} // namespace

SearchRestriction SearchRestriction::choose(Connection& db, const SearchQuery::Condition& condition,
                                            qint64 limit, Order order, qint64 wanted,
                                            const std::optional<QString>& usedBefore)
{
    if (SearchQuery::usesTrigramIndex(condition))
        return byTrigramIndex(db, condition, limit, order, wanted, usedBefore);
    return byShortTerms(db, condition, limit, order, wanted, usedBefore);
}

} // namespace Pellorin
