#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/ChangeLog.h"

#include "PellorinStorage/Records.h"

namespace Pellorin {

QList<AppRule> ClipStore::appRules() const
{
    const auto records = database()->read([](Connection& db) {
        QList<AppRuleRecord> rows;
        db.forEachRow(QStringLiteral("SELECT * FROM app_rule ORDER BY appName"), {},
                      [&](const Row& row) { rows.append(AppRuleRecord::fromRow(row)); });
        return rows;
    });
    QList<AppRule> rules;
    for (const AppRuleRecord& record : records) {
        if (auto rule = record.rule())
            rules.append(*rule);
    }
    return rules;
}

void ClipStore::setAppRule(const AppRule& rule, const QDateTime& at)
{
    const AppRuleRecord record(rule, at);
    database()->write([&](Connection& db) {
        db.execute(
            QStringLiteral("UPDATE app_rule SET appName = ?, action = ?, modifiedAt = ? WHERE bundleID = ?"),
            {record.appName, record.action, record.modifiedAt, record.bundleID});
        if (db.changes() == 0)
            db.execute(
                QStringLiteral(
                    "INSERT INTO app_rule (bundleID, appName, action, modifiedAt) VALUES (?, ?, ?, ?)"),
                {record.bundleID, record.appName, record.action, record.modifiedAt});
        ChangeLog::write(db, Change::appRuleUpserted, rule.bundleID, at);
    });
}

void ClipStore::removeAppRule(const QString& bundleID, const QDateTime& at)
{
    database()->write([&](Connection& db) {
        db.execute(QStringLiteral("DELETE FROM app_rule WHERE bundleID = ?"), {bundleID});
        ChangeLog::write(db, Change::appRuleDeleted, bundleID, at);
    });
}

} // namespace Pellorin
