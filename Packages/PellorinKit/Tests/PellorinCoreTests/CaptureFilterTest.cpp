/*
 * Checks how CaptureFilter::decision turns a clip's source identifier and an ordered rule list
 * into record, record plain text only, or ignore. The rules come from one small helper, and most
 * decisions are compared in a table. Together the tests pin that the whole identifier has to
 * match, that the first matching rule decides, and that an absent source matches no rule.
 */
#include "PellorinCore/CaptureFilter.h"

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

AppRule rule(const char* bundleID, AppRuleAction action)
{
    return AppRule{QString::fromLatin1(bundleID), QStringLiteral("App"), action};
}

} // namespace

TEST(CaptureFilterTest, Decisions)
{
    const QList<AppRule> rules{
        rule("a.b", AppRuleAction::ignore),
        rule("a.b", AppRuleAction::plainTextOnly), // shadowed by the first rule for a.b
        rule("x.y.Editor", AppRuleAction::plainTextOnly),
        rule("", AppRuleAction::ignore),
    };
    struct Case {
        std::optional<QString> source;
        QList<AppRule> rules;
        CaptureDecision expected;
    };
    // Identifiers are compared whole and untrimmed: "a.b " and "a" do not match the rule for a.b,
    // so both are recorded.
    const QList<Case> cases{
        {QStringLiteral("a.b"), {}, CaptureDecision::record},
        {std::nullopt, {}, CaptureDecision::record},
        {QStringLiteral("a.b"), rules, CaptureDecision::ignore},
        {QStringLiteral("x.y.Editor"), rules, CaptureDecision::recordPlainTextOnly},
        // Window classes and desktop-file ids are spelled as each program likes: case does not count.
        {QStringLiteral("x.y.editor"), rules, CaptureDecision::recordPlainTextOnly},
        {QStringLiteral("A.B"), rules, CaptureDecision::ignore},
        {QStringLiteral("a.b "), rules, CaptureDecision::record},
        {QStringLiteral("a"), rules, CaptureDecision::record},
        {QString(), rules, CaptureDecision::ignore}, // an empty identifier is still a present source
        {QStringLiteral("other.app"), rules, CaptureDecision::record},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaptureFilter::decision(c.source, c.rules), c.expected)
            << (c.source ? c.source->toStdString() : "<absent>") << " with " << c.rules.size() << " rules";
    }
}

TEST(CaptureFilterTest, AbsentSourceIsRecordedWhateverTheRules)
{
    // The list includes a rule with an empty identifier, so a filter that treated an absent source
    // as an empty string would answer ignore here.
    QList<AppRule> ignoreEverything;
    for (const char* id : {"a.b", "x.y.Editor", "", "app.pellorin.mac"})
        ignoreEverything.append(rule(id, AppRuleAction::ignore));
    EXPECT_EQ(CaptureFilter::decision(std::nullopt, ignoreEverything), CaptureDecision::record);
}

TEST(CaptureFilterTest, FirstMatchWinsInListOrder)
{
    // Decisions has the ignore rule first for a.b. This is the opposite order, so a filter that
    // simply preferred the stricter rule would pass there and fail here.
    const QList<AppRule> plainFirst{rule("a.b", AppRuleAction::plainTextOnly),
                                    rule("a.b", AppRuleAction::ignore)};
    EXPECT_EQ(CaptureFilter::decision(QStringLiteral("a.b"), plainFirst),
              CaptureDecision::recordPlainTextOnly);
}
