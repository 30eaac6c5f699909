#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace Pellorin {

class Connection;

// The append-only record of changes: which entity changed, and whether it was written or deleted. Each
// change is one value here; its two stored texts ("item" and "upsert", ...) are spelled in one place.
enum class Change {
    itemUpserted,
    itemDeleted,
    pinboardUpserted,
    pinboardDeleted,
    pinboardEntryUpserted,
    pinboardEntryDeleted,
    appRuleUpserted,
    appRuleDeleted,
};

namespace ChangeLog {

// The stored texts of a change: its entity ("item", "pinboard", "pinboardEntry", "appRule") and its
// operation ("upsert", "delete").
QString entity(Change change);
QString operation(Change change);

// One row, in the caller's transaction.
void write(Connection& db, Change change, const QString& entityID, const QDateTime& at);
// One row per identifier, in that order.
void write(Connection& db, Change change, const QStringList& entityIDs, const QDateTime& at);
// The text form of an identifier in the log: upper-case, hyphenated, 36 characters.
QString idText(const QUuid& id);

} // namespace ChangeLog

} // namespace Pellorin
