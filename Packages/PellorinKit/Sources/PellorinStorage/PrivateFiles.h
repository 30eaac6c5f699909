#pragma once

#include <QString>

namespace Pellorin::PrivateFiles {

// Creates the folder and every missing parent with mode 0700 (the history is nobody else's business).
// An existing folder is fine. Throws FileError naming the operation.
void createFolders(const QString& folder, const QString& operation);
// Creates an empty file with mode 0600 unless something exists at the path. Throws FileError.
void createFileIfMissing(const QString& path, const QString& operation);

} // namespace Pellorin::PrivateFiles
