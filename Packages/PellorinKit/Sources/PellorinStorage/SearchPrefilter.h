#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Pellorin {

// A cheap test that rules out, before any lowering, most texts that cannot contain a short search term
// once lowered: every character of the lowered text comes from a character of the text whose lower case
// holds it, so the text's own bytes must hold one of those for each character of the term. A search of
// one or two letters that matches little then reads each text with a few memchr calls instead of lowering
// all of it. It never rules out a text that matches, so the matches are exactly those of the full test.
class SearchPrefilter {
public:
    // For a term in lower case (valid UTF-8), as the full test is given it.
    explicit SearchPrefilter(std::string_view term);

    // False only when the text, once lowered, surely does not contain the term.
    bool mayContain(std::string_view text) const;

    // The characters whose lower case, as the search lowers texts, holds c, in UTF-8; empty for U+FFFD
    // (which bytes that are not UTF-8 become), which no character of a text need hold.
    static std::vector<std::string> sourcesOf(char32_t c);

private:
    // For each character of the term that can be tested: the UTF-8 forms of the characters whose lower
    // case holds it.
    std::vector<std::vector<std::string>> m_sources;
};

} // namespace Pellorin
