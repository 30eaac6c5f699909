#pragma once

#include "PellorinCore/ClipKind.h"
#include "Preview/LoadedContent.h"

#include <QSize>
#include <QString>
#include <QUuid>

namespace Pellorin {

class ClipReading;

// Reads an item's full content for the preview. Runs off the GUI thread; store errors leave out what
// they concern and are not shown, since the preview keeps what the card already showed.
namespace PreviewLoader {

// Longer texts are cut to this many characters before they reach a text view.
inline constexpr qsizetype textLimit = 60000;
// The end of a cut text: a line feed and an ellipsis.
inline const QString cutMarker = QStringLiteral("\n\u2026");
// A rich text's HTML beyond this size is not rendered; its plain text shows instead.
inline constexpr qsizetype htmlLimit = 4 * 1024 * 1024;

QString cut(const QString& text, qsizetype limit = textLimit);
// `imageBox` is the largest picture, in device pixels, the preview can show: a larger one is scaled
// down while it is decoded.
LoadedContent load(const ClipReading& store, ClipKind kind, const QUuid& id, const QSize& imageBox);
// The picture of image data fitted into the box (never enlarged); null when it does not decode.
QImage decodeFitted(const QByteArray& data, const QSize& box);

} // namespace PreviewLoader

} // namespace Pellorin
