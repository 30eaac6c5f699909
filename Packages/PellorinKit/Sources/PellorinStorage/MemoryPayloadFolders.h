#pragma once

#include <QString>

namespace Pellorin::MemoryPayloadFolders {

// The path of a new folder for the payload files of an in-memory store (made 0700 by the first payload
// written): "pellorin-<process id>-<UUID>" in $XDG_RUNTIME_DIR (the temporary folder without one).
// Folders of this kind whose process is gone are removed first: they hold copied content nobody can
// reach any more.
QString create();
// Removes such a folder with everything in it, if it exists, never following a link out of it. Never
// throws.
void remove(const QString& folder);
// The folder that holds them.
QString parentFolder();

} // namespace Pellorin::MemoryPayloadFolders
