#pragma once

#include <QStringList>

#include <string_view>

namespace Pellorin {

// Which characters an item's searchable texts hold, lowered as the test of short terms lowers them, as
// the bits of one integer: a letter of a-z or a digit has a bit of its own, the other characters of ASCII
// share 7 bits and those beyond it 20, and white space, which no term holds, has none. Kept with each item of
// a kind other than plain text in the index that walks a kind in order of use, so that a search of one or two
// letters among colors, say, passes over the items lacking a letter without reading their rows. A bit says
// "may hold", never "holds": the texts decide.
namespace SearchSignature {

// Every bit: the signature that rules nothing out, of a text holding a character not assigned yet (see
// ofLowered) and for an item that has none. Any other signature is positive.
inline constexpr qint64 unknown = -1;

// The bits of the characters of lowered, valid UTF-8 text; `unknown` where it holds a character this
// Unicode does not assign yet.
qint64 ofLowered(std::string_view text);
// The bits that the signature of every item holding all the terms (in lower case, as the short-term test
// takes them) has.
qint64 ofTerms(const QStringList& terms);
// The same for terms as the trigram index's folding matches them (see SearchPhrases), from their ASCII
// characters only: the index folds those to their lower case, and a text holds each where it holds it
// in either case, or holds one of the two characters beyond ASCII that the index folds into it (U+017F
// to s, U+212A to k), whose signatures have its bit. Other characters the index and the lowering of
// texts may fold apart.
qint64 ofLongTerms(const QStringList& terms);

} // namespace SearchSignature

} // namespace Pellorin
