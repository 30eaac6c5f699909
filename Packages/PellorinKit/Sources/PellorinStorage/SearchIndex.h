#pragma once

#include "PellorinStorage/Database/SqlValue.h"

#include <QList>
#include <QString>

#include <optional>

namespace Pellorin {

class Connection;

// The full-text index keeps no text of its own: it reads each item's title, body and application name
// from the item's row, through the view clip_search, which pads every text with two spaces so that
// each character of a text begins one of its trigrams (a search of one or two letters finds the
// trigrams that begin with them in the index's vocabulary). Terms never hold a space, so the padding
// changes no match.
//
// The index removes a row's trigrams by reading the row as the view shows it, so a search row is taken
// out before any of the texts it was made of changes, and put back after.
namespace SearchIndex {

// The search row an item gets next.
qint64 nextRowID(Connection& db);
// Indexes the item whose searchRowID is `rowID`, as clip_search shows it now.
void add(Connection& db, qint64 rowID);
// Takes the rows out of the index, while their items still show the texts they were indexed with.
void remove(Connection& db, const QList<SqlValue>& rowIDs);
// What an item keeps in searchBody: nothing when the body is its preview text itself.
std::optional<QString> storedBody(const QString& body, const QString& previewText);
// What an item keeps in searchTitle: nothing when the folded title is the title itself.
std::optional<QString> storedTitle(const std::optional<QString>& title);

} // namespace SearchIndex

} // namespace Pellorin
