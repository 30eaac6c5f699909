/*
 * Checks how a character is turned into the key code that types it: the layouts are searched in
 * order, then a fixed fallback table is used, and answers are cached. The tests put layouts into a
 * fake source, ask through the fixture's keyCode, and use the source's read counter to see whether
 * the cache answered. A layout change reaches the cache through switchTo, not through assigning
 * the layouts field.
 */
#include "PellorinPaste/KeyboardLayout.h"

#include "Platform/Fake/Keyboard/FakeKeyboardLayoutSource.h"

#include <gtest/gtest.h>

using Platform::KeyLayout;

namespace {

// A Dvorak-like layout: "v" sits on key 60, not on the US key 55.
KeyLayout dvorak()
{
    return {QStringLiteral("English (Dvorak)"),
            {{38, QStringLiteral("a")},
             {44, QStringLiteral("h")},
             {55, QStringLiteral("k")},
             {60, QStringLiteral("v")},
             {31, QStringLiteral("c")}}};
}

// The letters are Cyrillic, including the one on key 54 that looks like a Latin "c", so a search
// for Latin letters finds nothing here.
KeyLayout russian()
{
    return {QStringLiteral("Russian"),
            {{38, QStringLiteral("ф")}, {54, QStringLiteral("с")}, {55, QStringLiteral("м")}}};
}

class KeyboardLayoutTest : public testing::Test {
protected:
    Platform::KeyCode keyCode(const QString& character) { return layout->keyCode(character); }

    // Declared before layout because members are initialised in order and layout is built from it.
    // Tests can fill in the layouts afterwards, since they are read at lookup.
    std::shared_ptr<Platform::FakeKeyboardLayoutSource> source =
        std::make_shared<Platform::FakeKeyboardLayoutSource>();
    std::unique_ptr<Pellorin::KeyboardLayout> layout = std::make_unique<Pellorin::KeyboardLayout>(source);
};

} // namespace

TEST_F(KeyboardLayoutTest, FindsTheKeyOfTheActiveLayout)
{
    source->layouts = {dvorak()};
    EXPECT_EQ(keyCode(QStringLiteral("v")), 60);
    EXPECT_EQ(keyCode(QStringLiteral("c")), 31);
}

TEST_F(KeyboardLayoutTest, ActiveLayoutWithoutTheLetterFallsBackToTheNextLayout)
{
    // Key 60 can only come from the second layout; the fallback table would give 55.
    source->layouts = {russian(), dvorak()};
    EXPECT_EQ(keyCode(QStringLiteral("v")), 60);
}

TEST_F(KeyboardLayoutTest, LowestKeyOfTheFirstLayoutWins)
{
    // Key 10 in the second layout is lower still, but a match in the first layout ends the search.
    source->layouts = {{QStringLiteral("a"), {{70, QStringLiteral("v")}, {64, QStringLiteral("V")}}},
                       {QStringLiteral("b"), {{10, QStringLiteral("v")}}}};
    // The shown "V" is lower-cased before comparing, so key 64 is found before 70.
    EXPECT_EQ(keyCode(QStringLiteral("v")), 64);
}

TEST_F(KeyboardLayoutTest, UnknownCharactersGetTheFallbackTable)
{
    source->layouts = {russian()};
    struct Case {
        const char* character;
        Platform::KeyCode expected;
    };
    // A letter missing from the table, such as "q", gets 55, the key of "v".
    for (const Case& c : {Case{"v", 55}, Case{"c", 54}, Case{"a", 38}, Case{"q", 55}, Case{"V", 55}}) {
        SCOPED_TRACE(c.character);
        EXPECT_EQ(keyCode(QString::fromUtf8(c.character)), c.expected);
    }
}

TEST_F(KeyboardLayoutTest, NoLayoutAtAllGivesTheFallbackTable)
{
    layout = std::make_unique<Pellorin::KeyboardLayout>(nullptr);
    EXPECT_EQ(keyCode(QStringLiteral("v")), 55);
    EXPECT_EQ(keyCode(QStringLiteral("a")), 38);
}

TEST_F(KeyboardLayoutTest, UpperCaseIsNeverMatched)
{
    source->layouts = {dvorak()};
    // Only what the keys show is lower-cased, not the requested character, so "V" misses key 60
    // and ends at the fallback.
    EXPECT_EQ(keyCode(QStringLiteral("V")), 55);
}

TEST_F(KeyboardLayoutTest, KeysShowingMoreThanOneCodeUnitDoNotCount)
{
    // Key 20 is lower but shows "v" with a combining accent, two UTF-16 units, so key 30 wins.
    source->layouts = {{QStringLiteral("x"), {{20, QStringLiteral("v\u0301")}, {30, QStringLiteral("v")}}}};
    EXPECT_EQ(keyCode(QStringLiteral("v")), 30);
}

TEST_F(KeyboardLayoutTest, AnswersAreCachedUntilTheLayoutChanges)
{
    source->layouts = {russian()};
    EXPECT_EQ(keyCode(QStringLiteral("c")), 54); // fallback, cached like any answer
    source->layouts = {dvorak()};                // changed without a notification
    EXPECT_EQ(keyCode(QStringLiteral("c")), 54);
    const int reads = source->reads;
    EXPECT_EQ(keyCode(QStringLiteral("c")), 54);
    EXPECT_EQ(source->reads, reads);

    source->switchTo({dvorak()});
    EXPECT_EQ(keyCode(QStringLiteral("c")), 31);
    // One read for the lookup after the change, and none for the repeated lookups before it.
    EXPECT_EQ(source->reads, reads + 1);
}

TEST_F(KeyboardLayoutTest, ReplacingTheSourceDropsTheCache)
{
    source->layouts = {dvorak()};
    EXPECT_EQ(keyCode(QStringLiteral("v")), 60);
    auto other = std::make_shared<Platform::FakeKeyboardLayoutSource>();
    other->layouts = {{QStringLiteral("us"), {{55, QStringLiteral("v")}}}};
    layout = std::make_unique<Pellorin::KeyboardLayout>(other);
    EXPECT_EQ(keyCode(QStringLiteral("v")), 55);
    // The old source no longer clears anything.
    source->switchTo({});
    // Taken after the old source has changed; if that had cleared the new cache, the next lookup
    // would raise the count.
    const int reads = other->reads;
    EXPECT_EQ(keyCode(QStringLiteral("v")), 55);
    EXPECT_EQ(other->reads, reads);
}
