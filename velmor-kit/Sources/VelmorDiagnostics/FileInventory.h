#pragma once

#include <QString>

namespace Velmor {

// Describes a folder's content as text for a diagnosis: total size, number of files and one line per file
// (up to a limit). Hidden files and folders are left out.
class FileInventory {
public:
    FileInventory() = delete;

    // "всего <MiB> МБ, файлов <count>\n" then "<relative path> <KiB> КБ" lines; "нет папки" when the folder
    // doesn't exist or can't be read.
    static QString list(const QString& folder, int limit);
};

} // namespace Velmor
