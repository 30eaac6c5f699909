#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <utility>

namespace Pellorin {

class Connection;

// Terms of three or more characters as the trigram index answers them. The index keeps which rows hold
// each trigram but not where (positions are most of its size), so it names the rows holding trigrams
// that cover each term, and pellorin_contains_phrases then keeps those whose texts hold the term itself: the
// texts and terms are folded by the index's own tokenizer, so a term matches exactly the texts it would
// match as a phrase of an index that kept positions.
namespace SearchPhrases {

// The MATCH expression naming the rows that hold enough of the trigrams of every term (each term of three
// or more characters) to cover it, with each trigram quoted so that no term can add FTS5 operators.
QString trigramQuery(const QStringList& terms);
// The MATCH expression naming the rows that hold any of `trigrams`, as the index holds them, each quoted.
QString anyTrigramQuery(const QStringList& trigrams);
// Registers pellorin_contains_phrases(title, body, appName, term...): 1 when every term occurs in one
// of the three texts, both folded by the trigram tokenizer, else 0. And pellorin_item_contains_phrases(
// title, searchBody, unfoldedText, unfoldedTextIsCut, appName, term...), the same of an item's own texts:
// its body is its searchBody where it has one, else the search folding of unfoldedText
// (see SearchIndex). When unfoldedText is only the start of the item's text (its preview,
// cut at a character's end) and a term is not found, 2: the whole text decides.
void registerOn(Connection& connection);
// A text as pellorin_contains_phrases reads it, and as the tokenizer gives it trigram by trigram: the two
// must be the same. For tests.
std::pair<std::string, std::string> foldings(Connection& connection, std::string_view text);

} // namespace SearchPhrases

} // namespace Pellorin
