#include "PellorinStorage/SearchPrefilter.h"

#include <QChar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Pellorin;

namespace {

std::string utf8Of(char32_t c)
{
    return QString::fromUcs4(&c, 1).toStdString();
}

// What the sources of a character are: every character whose lower case holds it, in order, walked for
// the one character asked.
std::vector<std::string> everySourceOf(char32_t c)
{
    std::vector<std::string> sources;
    if (c == 0xFFFD)
        return sources;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        if (cp == 0x130 ? (c == u'i' || c == 0x307) : QChar::toLower(cp) == c)
            sources.push_back(utf8Of(cp));
    }
    return sources;
}

} // namespace

// Letters of one case and of two, those several capitals lower to (k: K and the Kelvin sign; å: Å and
// the Ångström sign; i and the combining dot: İ), final and other sigma, a capital (its own lower case
// is another), characters of no case, beyond the basic plane, and what no text holds.
TEST(SearchPrefilterTest, TheSourcesOfACharacterAreEveryCharacterThatLowersToIt)
{
    const std::vector<char32_t> characters{u'a',    u'i',    u'k',    u's',   0x307,  0xDF,    0xE5, 0x3C3,
                                           0x3C2,   0x435,   0x451,   u'K',   0x130,  u'1',    u' ', 0x4E2D,
                                           0x10428, 0x10400, 0x1F600, 0xFFFD, 0xD800, 0x110000};
    for (const char32_t c : characters)
        EXPECT_EQ(SearchPrefilter::sourcesOf(c), everySourceOf(c)) << "U+" << std::hex << unsigned(c);
    EXPECT_EQ(SearchPrefilter::sourcesOf(u'k'), (std::vector<std::string>{"K", "k", "\u212A"}));
    EXPECT_EQ(SearchPrefilter::sourcesOf(u'i'), (std::vector<std::string>{"I", "i", "\u0130"}));
    EXPECT_TRUE(SearchPrefilter::sourcesOf(u'K').empty());
}
