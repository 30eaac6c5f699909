#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace Pellorin::PasteboardTypes {

// The pasteboard type identifiers the program reads, writes, prefers or refuses. Compared as whole,
// case-sensitive texts.
inline const QString plainText = QStringLiteral("public.utf8-plain-text");
inline const QString rtf = QStringLiteral("public.rtf");
inline const QString rtfd = QStringLiteral("com.apple.flat-rtfd");
inline const QString html = QStringLiteral("public.html");
inline const QString png = QStringLiteral("public.png");
inline const QString tiff = QStringLiteral("public.tiff");
inline const QString jpeg = QStringLiteral("public.jpeg");
inline const QString heic = QStringLiteral("public.heic");
inline const QString pdf = QStringLiteral("com.adobe.pdf");
inline const QString fileURL = QStringLiteral("public.file-url");
inline const QString url = QStringLiteral("public.url");
inline const QString finderIcon = QStringLiteral("com.apple.icns");
inline const QString ownMarker = QStringLiteral("app.pellorin.own");

// Flavors that count as image content.
const QSet<QString>& imageTypes();
// When one image flavor is chosen among several, the earliest of these present wins.
const QList<QString>& imagePreference();
// A pasteboard carrying any of these is not recorded: password managers and transient content.
const QSet<QString>& concealedMarkers();
// The same eight markers in their declared order.
const QList<QString>& concealedMarkerList();

} // namespace Pellorin::PasteboardTypes
