#pragma once

#include "PellorinCore/CapturedClip.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace Pellorin::KeptCopies {

// Copies that could not be stored before the program ended (the history's schema steps were stopped by
// the quit), kept in a private file of the data folder until the next start stores them first, in the
// order they were made.
struct Copy {
    CapturedClip clip;
    bool plainTextOnly = false;
};

// The file, beside the database file.
inline constexpr const char* fileName = "KeptCopies";
// What the file may hold in all; copies beyond it are not kept.
inline constexpr qint64 sizeLimit = qint64(128) * 1024 * 1024;

// Appends the copies to the file at `path` (0600, never through a link), each whole or not at all as
// far as a reader can tell. Answers how many were kept: those that fit below sizeLimit, in order.
// Throws FileError when none could be written.
qsizetype append(const QString& path, const QList<Copy>& copies);

// The copies the file holds, in order; none when there is no file. A record cut short or not of this
// format ends the reading there (logged): what came before is answered.
QList<Copy> read(const QString& path);

// Removes the file; a failure is logged.
void remove(const QString& path);

} // namespace Pellorin::KeptCopies
