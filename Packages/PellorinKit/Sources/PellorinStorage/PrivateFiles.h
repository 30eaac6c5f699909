#pragma once

#include <QString>

namespace Pellorin::PrivateFiles {

// Creates the folder with mode 0700, and every missing parent with it. The folder itself must be a real
// folder: a symbolic link there is refused (ELOOP), and an existing folder of ours that others may read
// is closed to them. Parents are the user's own tree and may be links. Throws FileError naming the
// operation.
void createFolders(const QString& folder, const QString& operation);
// The folder `name` inside `parent` (which must exist), made as createFolders makes its last folder.
void createPrivateFolder(const QString& folder, const QString& operation);
// Makes sure a regular file that only its owner can read and write is at the path, creating it empty
// (0600 whatever the umask) when missing. A symbolic link or anything but a regular file there is
// refused; an existing file more open than 0600 is closed to others. Throws FileError.
void preparePrivateFile(const QString& path, const QString& operation);
// Refuses (throws FileError ELOOP) a symbolic link at the path; anything else, or nothing, is fine.
void refuseLink(const QString& path, const QString& operation);

} // namespace Pellorin::PrivateFiles
