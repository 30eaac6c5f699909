/*
 * Walks a folder tree recursively and renders it as a summary line followed by one line per file.
 * A single Inventory is passed by reference through the recursion; it adds up every file visited,
 * while lines stop being added at the limit, so the totals can cover more files than are listed.
 */
#include "VelmorDiagnostics/FileInventory.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace Velmor {

namespace {

struct Inventory {
    QString prefix;
    int limit = 0;
    qint64 total = 0;
    qint64 files = 0;
    QStringList lines;
};

void walk(const QDir& dir, Inventory& inventory)
{
    // Without QDir::Hidden hidden entries are skipped, and so is everything inside hidden folders.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // A link to a folder is counted as a file and not entered, so a link pointing back up the
        // tree cannot make the recursion endless.
        if (entry.isDir() && !entry.isSymLink()) {
            walk(QDir(entry.filePath()), inventory);
            continue;
        }
        const qint64 size = std::max<qint64>(entry.size(), 0);
        inventory.total += size;
        ++inventory.files;
        if (inventory.lines.size() < inventory.limit) {
            QString relative = entry.filePath();
            relative.remove(inventory.prefix);
            // Integer division rounds down: 1535 bytes show as 1, and anything below 1024 as 0.
            inventory.lines.append(QStringLiteral("%1 %2 КБ").arg(relative).arg(size / 1024));
        }
    }
}

} // namespace

QString FileInventory::list(const QString& folder, int limit)
{
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir() || !info.isReadable())
        return QStringLiteral("нет папки");
    Inventory inventory;
    inventory.prefix = QDir::cleanPath(folder) + QLatin1Char('/');
    inventory.limit = limit;
    walk(QDir(folder), inventory);
    return QStringLiteral("всего %1 МБ, файлов %2\n").arg(inventory.total / 1'048'576).arg(inventory.files) +
           inventory.lines.join(QLatin1Char('\n'));
}

} // namespace Velmor
