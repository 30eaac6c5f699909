#pragma once

#include "PellorinCore/ClipRepresentation.h"

#include <QList>
#include <QString>

#include <memory>

namespace Platform {
class Pasteboard;
}

namespace Pellorin {

class TIFFPromise;

// Puts history items back on a pasteboard: one pasteboard item per captured item (entry index), in
// entry order, each marked with the program's own type so that capture never records our writes. An
// image stored only as PNG also offers TIFF, converted only when a receiver asks. GUI thread only.
namespace PasteboardWriter {

using Group = QList<ClipRepresentation>;

// The same as the groups overload with this one group.
bool write(const Group& representations, bool plainTextOnly, Platform::Pasteboard& pasteboard);
// The pasteboard's answer to the write. False without touching anything when there is nothing to
// write. With plainTextOnly, a group that has plain text is written as its plain text only.
bool write(const QList<Group>& groups, bool plainTextOnly, Platform::Pasteboard& pasteboard);
// One item with the text as plain text.
bool writePlainText(const QString& text, Platform::Pasteboard& pasteboard);

// The TIFF promises of the latest write, kept alive while the pasteboard may still ask them.
const QList<std::shared_ptr<TIFFPromise>>& activePromises();
// Removes this very promise (not an equal one) from the active list.
void release(const TIFFPromise& promise);

} // namespace PasteboardWriter

} // namespace Pellorin
