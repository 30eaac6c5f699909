#pragma once

#include "VelmorChangelog/Changelog.h"

#include <QList>
#include <QString>

namespace Velmor {

// Release notes as a small self-contained HTML document or as plain text.
namespace ReleaseNotes {

// Escapes &, < and > (in that order); quotation marks stay.
QString escaped(const QString& text);
// **strong** and `code` of an already escaped item text.
QString formattedInline(const QString& escapedText);

QString html(const QList<Changelog::Release>& releases, bool english);
QString text(const QList<Changelog::Release>& releases, bool english);

} // namespace ReleaseNotes

} // namespace Velmor
