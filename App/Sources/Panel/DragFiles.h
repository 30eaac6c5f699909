#pragma once

#include "PellorinCore/ClipItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace Pellorin {

// The files an image dragged out of the panel is handed over as. They live in a per-user private
// folder ($XDG_RUNTIME_DIR/pellorin/Drag, else pellorin-<uid>/Drag in the temporary folder): folders
// 0700, files 0600, the folder checked to be ours and never reached through a symbolic link, since a
// drop target may still read a file after the drag ends and other users must neither read it nor
// plant links there. Each drag file sits in a folder of its own; a later drag removes those older
// than staleAge.
namespace DragFiles {

inline constexpr std::chrono::seconds staleAge{600};
// Longest base name, in characters as the user sees them; the whole name never exceeds nameLimit bytes.
inline constexpr int baseNameLimit = 100;
inline constexpr int nameLimit = 255;

// The drag folder, created when missing; absent (logged) when it cannot be made safely.
std::optional<QString> dragFolder();
// The drag file name of an item's image of that pasteboard type, the number-th image of the drag.
QString fileName(const ClipItem& item, const QString& type, int number);
// Writes the data as a new file of that name in a fresh folder inside the drag folder; absent (logged
// as "Drag file failed: ") on any failure.
std::optional<QString> write(const QByteArray& data, const QString& fileName);
// Removes the entries of the drag folder older than staleAge at `now`, judged by their birth time, or
// their modification time where the file system keeps no birth time.
void removeStale(const QDateTime& now = QDateTime::currentDateTimeUtc());
// Whether an entry made (birth time, when the file system keeps one) or else last modified at those
// times is stale at `now`.
bool isStale(const QDateTime& birth, const QDateTime& modified, const QDateTime& now);

} // namespace DragFiles

} // namespace Pellorin
