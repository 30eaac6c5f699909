#pragma once

#include "PellorinStorage/Database/SqlValue.h"

#include <QList>
#include <QString>

#include <optional>

namespace Pellorin {

class Connection;

// Turns the user's search text into a condition over the full-text table clip_fts. Terms of three or
// more characters use the trigram index through their trigrams, each quoted (so the text can never add
// FTS5 operators), and are then tested on the texts (see SearchPhrases); shorter terms, which a trigram
// cannot find, are matched with LIKE over pellorin_lower.
namespace SearchQuery {

struct Condition {
    QString sql;
    QList<SqlValue> arguments;
    // The terms too short for the trigram index, in lower case as their LIKE patterns hold them, without
    // the escaping; pellorin_contains_terms tests them the way the condition does.
    QStringList shortTerms;
    // The terms of three or more characters, as the search text holds them; the index names the rows
    // that may hold them and pellorin_contains_phrases tests those rows.
    QStringList longTerms;
    bool operator==(const Condition&) const = default;
};

// Absent when the text holds no term. The caller trims the text first.
std::optional<Condition> build(const QString& text);
// True when the condition asks the trigram index (it has a term of three or more characters).
bool usesTrigramIndex(const Condition& condition);
// Registers pellorin_lower(x) on the connection: the full Unicode lower case of TEXT, or of a BLOB
// that is valid UTF-8; NULL for anything else. Also pellorin_contains_terms(title, body, appName,
// term...): 1 when every term (already in lower case) occurs in the pellorin_lower of one of the three
// texts, else 0; the same answer as the condition's LIKE tests for those terms, in one call per row
// and without an allocation per text. Also pellorin_search_signature(title, body, appName): the
// SearchSignature of the three texts as that test lowers them. Also pellorin_fold(x): the SearchFolding of
// TEXT, or of a BLOB decoded as copied text is; NULL for anything else. And pellorin_contains_phrases (see
// SearchPhrases).
void registerOn(Connection& connection);

} // namespace SearchQuery

} // namespace Pellorin
