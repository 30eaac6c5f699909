/*
 * Checks how ClipStore keeps its rules per application, each test on a fresh in-memory store.
 * Rules go in through setAppRule and come back through appRules; rows that setAppRule would not
 * produce are inserted by SQL over the writer's connection. Direct queries then show what the
 * table and the change log hold, which the list of rules alone would not tell. Times are passed
 * in, at(n) being n seconds after the start of 1970, so stored timestamps can be compared exactly.
 */
#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

using namespace Pellorin;
using namespace PellorinStorageTest;

namespace {

// Gives each log row as one line in seq order, so a comparison covers the order of the changes
// too. The timestamp has a space in it, so a line is to be compared whole and not split again.
QStringList changeLog(ClipStore& store)
{
    return ClipStoreTesting::writer(store).read([](Connection& db) {
        QStringList rows;
        db.forEachRow(
            QStringLiteral("SELECT entity, entityID, op, changedAt FROM change_log ORDER BY seq"), {},
            [&](const Row& row) {
                rows.append(QStringList{row.text(0), row.text(1), row.text(2), row.text(3)}.join(u' '));
            });
        return rows;
    });
}

} // namespace

TEST(AppRulesTest, SetReplacesRemoveDeletesAndEveryChangeIsLogged)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    EXPECT_TRUE(store->appRules().isEmpty());
    store->setAppRule({QStringLiteral("org.keys"), QStringLiteral("Keys"), AppRuleAction::ignore}, at(1));
    // The same id again: name, action and modifiedAt are all replaced, and the list still holds
    // one rule.
    store->setAppRule({QStringLiteral("org.keys"), QStringLiteral("Keys 2"), AppRuleAction::plainTextOnly},
                      at(2));
    EXPECT_EQ(store->appRules(), (QList<AppRule>{{QStringLiteral("org.keys"), QStringLiteral("Keys 2"),
                                                  AppRuleAction::plainTextOnly}}));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT modifiedAt FROM app_rule")),
              SqlValue(QStringLiteral("1970-01-01 00:00:02.000")));
    // No rule has this id, yet the removal is logged as a delete like any other, which is why the
    // log below has four lines for a single rule.
    store->removeAppRule(QStringLiteral("org.none"), at(3));
    store->removeAppRule(QStringLiteral("org.keys"), at(4));
    EXPECT_TRUE(store->appRules().isEmpty());
    EXPECT_EQ(changeLog(*store),
              (QStringList{QStringLiteral("appRule org.keys upsert 1970-01-01 00:00:01.000"),
                           QStringLiteral("appRule org.keys upsert 1970-01-01 00:00:02.000"),
                           QStringLiteral("appRule org.none delete 1970-01-01 00:00:03.000"),
                           QStringLiteral("appRule org.keys delete 1970-01-01 00:00:04.000")}));
}

TEST(AppRulesTest, RulesComeInByteOrderOfNameAndUnknownActionsAreSkipped)
{
    CapturedLog log;
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    store->setAppRule({QStringLiteral("b"), QStringLiteral("bravo"), AppRuleAction::ignore}, at(1));
    store->setAppRule({QStringLiteral("z"), QStringLiteral("Zulu"), AppRuleAction::ignore}, at(1));
    // The names are chosen so that their byte order differs from the order of insertion (b, z, a)
    // and from that of the ids (a, b, z).
    store->setAppRule({QStringLiteral("a"), QStringLiteral("Ärger"), AppRuleAction::plainTextOnly}, at(1));
    ClipStoreTesting::writer(*store).write([](Connection& db) {
        db.execute(
            QStringLiteral("INSERT INTO app_rule VALUES ('x', 'Xeno', 'Ignore', '2026-01-01 00:00:00.000')"));
    });
    QStringList names;
    for (const AppRule& rule : store->appRules())
        names.append(rule.appName);
    // In UTF-8, Z is 0x5A, b is 0x62 and Ä begins with 0xC3. An order that ignores case would put
    // bravo before Zulu.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Zulu"), QStringLiteral("bravo"), QStringLiteral("Ärger")}));
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("Skipping app rule with unknown action Ignore")});

    // The skipped row still occupies the id x. Setting a rule for it replaces that row with a
    // readable action, so the three rules listed before become four.
    store->setAppRule({QStringLiteral("x"), QStringLiteral("Xeno"), AppRuleAction::ignore}, at(2));
    EXPECT_EQ(store->appRules().size(), 4);
}

TEST(AppRulesTest, IdsAreKeptFoldedSoRulesFromBeforeThatDifferByCaseAreOne)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    // As a file from before holds them: the same application under two spellings, one rule recording
    // plain text, the other nothing.
    ClipStoreTesting::writer(*store).write([](Connection& db) {
        // Inserted directly, since setAppRule would fold the ids and leave one row. This id and
        // the next differ only in case and both fold to org.keepassxc.keepassxc.
        db.execute(QStringLiteral("INSERT INTO app_rule VALUES ('org.keepassxc.KeePassXC', 'KeePassXC', "
                                  "'plainTextOnly', '2026-01-01 00:00:00.000')"));
        db.execute(QStringLiteral("INSERT INTO app_rule VALUES ('org.KeePassXC.keepassxc', 'KeePassXC', "
                                  "'ignore', '2026-01-01 00:00:00.000')"));
        db.execute(QStringLiteral("INSERT INTO app_rule VALUES ('Mousepad', 'Mousepad', 'plainTextOnly', "
                                  "'2026-01-01 00:00:00.000')"));
    });
    // Read as one rule each, the one that records nothing winning; no row is rewritten by reading.
    EXPECT_EQ(store->appRules(), (QList<AppRule>{{QStringLiteral("org.keepassxc.keepassxc"),
                                                  QStringLiteral("KeePassXC"), AppRuleAction::ignore},
                                                 {QStringLiteral("mousepad"), QStringLiteral("Mousepad"),
                                                  AppRuleAction::plainTextOnly}}));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM app_rule")), SqlValue(qint64(3)));

    // Setting a rule in any case replaces every spelling with the folded one.
    store->setAppRule({QStringLiteral("ORG.keepassxc.KEEPASSXC"), QStringLiteral("KeePassXC"),
                       AppRuleAction::plainTextOnly},
                      at(5));
    // The list goes by name and K comes before M, so the first rule is the one just set.
    EXPECT_EQ(store->appRules().first(),
              (AppRule{QStringLiteral("org.keepassxc.keepassxc"), QStringLiteral("KeePassXC"),
                       AppRuleAction::plainTextOnly}));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM app_rule WHERE appName = 'KeePassXC'")),
              SqlValue(qint64(1)));
    // Removing in any case removes it, also a spelling from before.
    store->removeAppRule(QStringLiteral("MOUSEPAD"), at(6));
    store->removeAppRule(QStringLiteral("org.KeePassXC.KeePassXC"), at(7));
    EXPECT_TRUE(store->appRules().isEmpty());
    // Counts rows as well, because an empty list could also come from rows that appRules skips.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM app_rule")), SqlValue(qint64(0)));
}
