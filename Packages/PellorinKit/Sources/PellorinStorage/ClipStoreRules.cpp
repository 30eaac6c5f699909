#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/ChangeLog.h"

#include "PellorinStorage/Records.h"

#include <QHash>

namespace Pellorin {

namespace {

// Application ids are compared without regard to case, so a rule is kept under its folded id: two rules
// cannot then differ by case alone and leave which one applies to the order they are read in.
QString folded(const QString& bundleID)
{
    return bundleID.toCaseFolded();
}

// The stored ids that fold to this one, other than the folded id itself: rules stored before ids were
// folded, which the rule being written or removed replaces.
QStringList otherSpellings(Connection& db, const QString& foldedID)
{
    QStringList ids;
    db.forEachRow(QStringLiteral("SELECT bundleID FROM app_rule"), {}, [&](const Row& row) {
        const QString id = row.text(0);
        if (id != foldedID && folded(id) == foldedID)
            ids.append(id);
    });
    return ids;
}

} // namespace

QList<AppRule> ClipStore::appRules() const
{
    // Read at once even while the schema steps of the file run: capture needs the rules from the start,
    // and their table is the same in every version.
    const auto records = currentDatabase()->read([](Connection& db) {
        QList<AppRuleRecord> rows;
        db.forEachRow(QStringLiteral("SELECT * FROM app_rule ORDER BY appName"), {},
                      [&](const Row& row) { rows.append(AppRuleRecord::fromRow(row)); });
        return rows;
    });
    QList<AppRule> rules;
    QHash<QString, qsizetype> byID;
    for (const AppRuleRecord& record : records) {
        std::optional<AppRule> rule = record.rule();
        if (!rule)
            continue;
        rule->bundleID = folded(rule->bundleID);
        // Rules a file from before kept under ids that differ by case alone are one rule: the one that
        // records nothing wins, since either was meant to hold.
        if (const auto known = byID.constFind(rule->bundleID); known != byID.constEnd()) {
            if (rule->action == AppRuleAction::ignore)
                rules[*known].action = AppRuleAction::ignore;
            continue;
        }
        byID.insert(rule->bundleID, rules.size());
        rules.append(*rule);
    }
    return rules;
}

void ClipStore::setAppRule(const AppRule& rule, const QDateTime& at)
{
    AppRule stored = rule;
    stored.bundleID = folded(rule.bundleID);
    const AppRuleRecord record(stored, at);
    database()->write([&](Connection& db) {
        for (const QString& other : otherSpellings(db, stored.bundleID)) {
            db.execute(QStringLiteral("DELETE FROM app_rule WHERE bundleID = ?"), {other});
            ChangeLog::write(db, Change::appRuleDeleted, other, at);
        }
        db.execute(
            QStringLiteral("UPDATE app_rule SET appName = ?, action = ?, modifiedAt = ? WHERE bundleID = ?"),
            {record.appName, record.action, record.modifiedAt, record.bundleID});
        if (db.changes() == 0)
            db.execute(
                QStringLiteral(
                    "INSERT INTO app_rule (bundleID, appName, action, modifiedAt) VALUES (?, ?, ?, ?)"),
                {record.bundleID, record.appName, record.action, record.modifiedAt});
        ChangeLog::write(db, Change::appRuleUpserted, stored.bundleID, at);
    });
}

void ClipStore::removeAppRule(const QString& bundleID, const QDateTime& at)
{
    const QString id = folded(bundleID);
    database()->write([&](Connection& db) {
        for (const QString& other : otherSpellings(db, id)) {
            db.execute(QStringLiteral("DELETE FROM app_rule WHERE bundleID = ?"), {other});
            ChangeLog::write(db, Change::appRuleDeleted, other, at);
        }
        db.execute(QStringLiteral("DELETE FROM app_rule WHERE bundleID = ?"), {id});
        ChangeLog::write(db, Change::appRuleDeleted, id, at);
    });
}

} // namespace Pellorin
