#include "PellorinStorage/SearchPrefilter.h"

#include "PellorinCore/Utf8CodePoints.h"

#include <QChar>
#include <QHash>

#include <algorithm>
#include <cstring>

namespace Pellorin {

namespace {

std::string utf8(char32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

// Every character that lowers to another, by the character it lowers to: the capitals and a few others,
// about 1,400 in all. Made once, in one walk over all of Unicode, so that a search's first use of each
// character it has not met before costs a lookup instead of a walk of its own.
const QHash<char32_t, std::vector<char32_t>>& loweredFrom()
{
    static const QHash<char32_t, std::vector<char32_t>> table = [] {
        QHash<char32_t, std::vector<char32_t>> made;
        for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0x130)
                continue;
            const char32_t lower = QChar::toLower(cp);
            if (lower != cp)
                made[lower].push_back(cp);
        }
        return made;
    }();
    return table;
}

} // namespace

// The simple lower-case mapping, and U+0130, which becomes i and U+0307.
std::vector<std::string> SearchPrefilter::sourcesOf(char32_t c)
{
    std::vector<std::string> sources;
    if (c == 0xFFFD || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return sources;
    std::vector<char32_t> characters = loweredFrom().value(c);
    if (c != 0x130 && QChar::toLower(c) == c)
        characters.push_back(c);
    if (c == u'i' || c == 0x307)
        characters.push_back(0x130);
    std::sort(characters.begin(), characters.end());
    for (const char32_t character : characters)
        sources.push_back(utf8(character));
    return sources;
}

namespace {

// The code points of valid UTF-8.
std::vector<char32_t> codePoints(std::string_view text)
{
    std::vector<char32_t> result;
    forEachCodePoint(text, [&](char32_t cp) {
        result.push_back(cp);
        return true;
    });
    return result;
}

bool holds(std::string_view text, const std::string& piece)
{
    // An empty text may have no storage at all, and memchr must never be handed a null pointer.
    if (text.empty())
        return piece.empty();
    if (piece.size() == 1)
        return std::memchr(text.data(), piece[0], text.size()) != nullptr;
    return text.find(piece) != std::string_view::npos;
}

} // namespace

SearchPrefilter::SearchPrefilter(std::string_view term)
{
    for (const char32_t c : codePoints(term)) {
        std::vector<std::string> sources = sourcesOf(c);
        // A character nothing lowers to, or one that cannot be tested, rules nothing out here: the full
        // test decides.
        if (!sources.empty())
            m_sources.push_back(std::move(sources));
    }
}

bool SearchPrefilter::mayContain(std::string_view text) const
{
    for (const std::vector<std::string>& sources : m_sources) {
        bool found = false;
        for (const std::string& source : sources) {
            if (holds(text, source)) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

} // namespace Pellorin
