#pragma once

#include "PellorinStorage/Database/SqlValue.h"
#include "PellorinStorage/SearchQuery.h"

#include <QList>
#include <QString>

#include <optional>

namespace Pellorin {

class Connection;

// How the history query narrows clip_item to the rows of a search. The same condition calls for
// opposite plans depending on how many rows it matches, which SQLite cannot know in advance:
// - few matches: start from them and read their items through the searchRowID index; walking the
//   history in order would visit every item to find none;
// - many matches: walk the history most recently used first and stop at the limit, which takes a
//   few dozen items, where reading every match's item would take tens of thousands. When the matches
//   are dense the walk tests the texts of the rows it meets; otherwise it asks the index for every match
//   once.
// Terms of three or more characters are told apart by a first pass over the trigram index, cut off
// just past the threshold, or, for a page in order of use, at about what the page needs. A term of one or two
// characters has no trigram of its own, but every character of an indexed text begins one of its trigrams
// (SearchIndex pads the texts), so the trigrams that begin with the term, read from the index's vocabulary,
// name the rows that can hold it without reading any text.
struct SearchRestriction {
    // Matches up to this many are read by index.
    static constexpr int fewMatches = 1000;
    // Short terms start from the rows their trigrams name when these are at most one in this many of
    // the history's search rows (and at least fewestCandidates): beyond that the walk, which tests the
    // items it reaches, fills a page sooner than the candidates are all tested.
    static constexpr qint64 candidateShare = 250;
    static constexpr qint64 fewestCandidates = 64;
    // Trigram instances read per candidate at most before the walk is taken instead.
    static constexpr qint64 instancesPerCandidate = 4;
    // Where a history allows more than fewestCandidates, the walk is taken without reading them when the
    // newest sampledShortRows texts hold the terms often enough for the walk to fill the page within
    // walkedShortRows rows.
    static constexpr qint64 sampledShortRows = 200;
    static constexpr qint64 walkedShortRows = 1000;
    // That walk goes back about this many items copied, and those used again since.
    static constexpr qint64 boundedShortRows = 4 * walkedShortRows;
    // A term with more than the fewest candidates that the newest texts seldom hold may lie anywhere back,
    // as far as no walk should go: for a page in order of use its newest candidates are read from the
    // trigram index as any of the trigrams that begin with it, where those are at most this many. Each is
    // found alone in the index's vocabulary and read in every segment of the index, some 20 to 40 µs in
    // all in a history of a million.
    static constexpr qint64 trigramsOfAShortTerm = 64;
    // Or this many, where none of the newest texts holds it: the walk would then pass a few hundred rows
    // per match at least, and likely far more, a millisecond and more per ten matches, while a letter
    // beginning a few hundred trigrams has its newest candidates read in 5 to 15 ms at a million. Where a
    // few of the newest hold it, this many divided by how many, as the walk goes about that much less far.
    // A term beginning more trigrams, with more candidates than the history allows, is walked for no
    // further back than a common term, and the rest of its page is read the same way below.
    static constexpr qint64 trigramsOfATermOnlyOlderTextsHold = 512;

    // True when nothing matches: the query can answer an empty list without running.
    bool matchesNothing = false;
    // " INDEXED BY ..." to follow the clip_item table in the FROM clause, or empty.
    QString indexHint;
    // The fragment to append to the WHERE clause (starting with " AND "), and its arguments.
    QString sql;
    QList<SqlValue> arguments;

    // Long terms with more matches than that are tested on the texts of the rows the walk meets, without
    // the index, when the newest matches say that a page of results takes the walk no further than this
    // many rows.
    static constexpr qint64 walkedRows = 8000;
    // And when the index's list would hold at least this many matches per row walked: below that,
    // reading every match from the index costs less than testing the texts of the rows walked.
    static constexpr qint64 matchesPerWalkedRow = 4;

    // Long terms matching more than fewMatches rows, in a page ordered by last use: the history is walked
    // most recently used first on an index that holds each item's search row, so the walk reads no item
    // and no text, and the rows the trigram index lists for the terms are read newest first alongside,
    // a batch at a time, as far as the walk goes; an item used again long after it was copied is asked of
    // the index alone. The walk stops once it holds enough matches for the page, so its cost follows the
    // page, not the history. A page that starts at the most recently used item needs no walk where the
    // items used out of the order of copying are few: it is the newest matches, and those of them used
    // since (see UseOrder).
    // A match read from the index's whole list costs about as much as this many rows walked (its item is
    // read and its texts tested; a walked row is an entry of an index): beyond that many walked rows per
    // match the whole list is cheaper.
    static constexpr qint64 walkedRowsPerListedMatch = 32;
    // Items asked of the index one by one, at most, before the whole list is read instead.
    static constexpr qint64 singleLookups = 500;
    // Rows passed at most, below the page's last match, for an item not used out of order.
    static constexpr qint64 markedBeforeCut = 1000;
    // The newest matches the walk reads at once, at least: about what its page needs, or this many.
    static constexpr qint64 fewestNewest = 64;

    // The items of each kind other than plain text in order of use, each with its SearchSignature.
    static constexpr const char* oneKindIndex = "clip_item_of_a_kind_on_kind_lastUsedAt_searchRowID";

    // How the page the restriction serves is ordered.
    enum class Order {
        byUse, // most recently used first: the history, with or without kinds or an application
        // The same, of the items of one kind other than plain text, which oneKindIndex holds in that order;
        // the page's query asks for that kind.
        byUseOfOneKind,
        byOther, // a pinboard's own order
    };
    // Non-zero when the rows named are the matches among the most recently used items only, this many,
    // which fill the page unless the query's other tests refuse some, or when a walk stops at `walkedTo`.
    // Zero when every match may be among the rows.
    qint64 wanted = 0;
    // With `wanted`: every item used at or after this moment was walked, and none before it. A page that
    // comes out short goes on with the items used before it (choose with `usedBefore`), whose matches all
    // come after the page's rows in its order.
    QString walkedTo;
    // The matches of the trigram index that the rows name: the page's other tests keep a share of them.
    // Zero where the share is not known.
    qint64 listed = 0;

    // Runs the first pass on `db`, inside the caller's read, for a page of `limit` items in that order;
    // `wanted`, when above the page's own need, asks the walk for that many matches; `usedBefore` starts
    // the walk in order of use after the items used at or after that moment.
    static SearchRestriction choose(Connection& db, const SearchQuery::Condition& condition, qint64 limit,
                                    Order order = Order::byOther, qint64 wanted = 0,
                                    const std::optional<QString>& usedBefore = std::nullopt);
};

} // namespace Pellorin
