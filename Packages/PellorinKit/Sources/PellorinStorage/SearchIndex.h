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
// An item keeps a body of its own (searchBody) only where the view cannot make it from the item's other
// texts: the view folds the preview text, or for a text longer than its preview, the whole plain text
// the database holds (see wholeTextExpression). The plain text is thus one of the texts a row is indexed
// with: it changes only while the row is out of the index.
//
// The index removes a row's trigrams by reading the row as the view shows it, so a search row is taken
// out before any of the texts it was made of changes, and put back after.
namespace SearchIndex {

// The search row an item gets next.
qint64 nextRowID(Connection& db);
// The body clip_search shows, as SQL over clip_item, is the item's searchBody where it has one, else the
// search folding of its preview text, or of its whole plain text (wholeTextExpression) where the preview
// is cut from a longer text (previewIsCutExpression). A preview is cut where a character ends, so its
// folding is the start of the whole text's.
extern const QString previewIsCutExpression;
extern const QString wholeTextExpression;

// Indexes the item whose searchRowID is `rowID`, as clip_search shows it now. With `body`, the item was
// written without a searchBody and all its representations are in place: it keeps `body` as its own
// where the view would show another. The item's SearchSignature is written from the same texts.
void add(Connection& db, qint64 rowID, const std::optional<QString>& body = std::nullopt);
// The same, without writing the item's SearchSignature: for the steps of upgrading a store that run
// before items had one.
void addUnsigned(Connection& db, qint64 rowID);
// Takes the rows out of the index, while their items still show the texts they were indexed with.
void remove(Connection& db, const QList<SqlValue>& rowIDs);
// What an item keeps in searchTitle: nothing when the folded title is the title itself.
std::optional<QString> storedTitle(const std::optional<QString>& title);

} // namespace SearchIndex

} // namespace Pellorin
