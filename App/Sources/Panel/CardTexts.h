#pragma once

#include "PellorinCore/ClipItem.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The texts a card shows and speaks, worked out from the item alone.
namespace Pellorin::CardTexts {

// A title counts only when it holds a character.
bool hasTitle(const ClipItem& item);
// The title, or the kind's name without one.
QString headline(const ClipItem& item);
// The file names of a file item's preview, one a line, empty lines left out.
QStringList fileNames(const QString& previewText);
// The only name, or the first three joined by ", ".
QString namesLine(const QStringList& names);
// The host of a link (percent-encoded), or the text itself when it is no URL with a host.
QString linkHost(const QString& previewText);
// The tall card's footer line: characters, scheme, "Color", pixel size or byte size, file count.
QString detailText(const ClipItem& item);
// Title or kind, content, application: what a screen reader says for the card.
QString accessibilityLabel(const ClipItem& item);
// "now" within a minute (also for a date ahead), else one abbreviated unit: 5m, 3h, 2d, 1w, 4mo, 1y.
QString shortAge(const QDateTime& from, const QDateTime& to);
// The written-out age: "now", "5 minutes ago", "yesterday", "3 weeks ago".
QString relativeDate(const QDateTime& date, const QDateTime& now);
// A byte count as a file size in decimal units: "512 bytes", "18 KB", "2.4 MB", "1.25 GB".
QString byteCount(qint64 bytes);
// A colour text as shown under its swatch: without surrounding white space and line breaks.
QString colorText(const QString& previewText);

} // namespace Pellorin::CardTexts
