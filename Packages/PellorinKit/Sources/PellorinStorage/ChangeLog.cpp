/*
 * Turns each change into its two stored texts and inserts them as a row with the identifier and
 * time. Both public text functions and the inserts draw on the one table in textsOf(), so the
 * texts cannot drift apart. Nothing here begins or commits a transaction.
 */
#include "PellorinStorage/ChangeLog.h"

#include "PellorinStorage/Database/Connection.h"

namespace Pellorin::ChangeLog {

namespace {

struct Texts {
    const char16_t* entity;
    const char16_t* operation;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new Change without texts. The pointers refer to string literals and stay valid after the return.
Texts textsOf(Change change)
{
    switch (change) {
    case Change::itemUpserted:
        return {u"item", u"upsert"};
    case Change::itemDeleted:
        return {u"item", u"delete"};
    case Change::pinboardUpserted:
        return {u"pinboard", u"upsert"};
    case Change::pinboardDeleted:
        return {u"pinboard", u"delete"};
    case Change::pinboardEntryUpserted:
        return {u"pinboardEntry", u"upsert"};
    case Change::pinboardEntryDeleted:
        return {u"pinboardEntry", u"delete"};
    case Change::appRuleUpserted:
        return {u"appRule", u"upsert"};
    case Change::appRuleDeleted:
        return {u"appRule", u"delete"};
    }
    Q_UNREACHABLE();
}

} // namespace

QString entity(Change change)
{
    return QString::fromUtf16(textsOf(change).entity);
}

QString operation(Change change)
{
    return QString::fromUtf16(textsOf(change).operation);
}

void write(Connection& db, Change change, const QString& entityID, const QDateTime& at)
{
    db.execute(QStringLiteral("INSERT INTO change_log (entity, entityID, op, changedAt) VALUES (?, ?, ?, ?)"),
               {entity(change), entityID, operation(change), at});
}

// An empty list writes nothing, and an identifier listed twice gets two rows.
void write(Connection& db, Change change, const QStringList& entityIDs, const QDateTime& at)
{
    // The single-row statement again for each row: one cached statement, where a statement per list
    // length would be prepared anew for every deletion size.
    for (const QString& entityID : entityIDs)
        write(db, change, entityID, at);
}

QString idText(const QUuid& id)
{
    // QUuid writes its hexadecimal digits in lower case, hence the conversion.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace Pellorin::ChangeLog
