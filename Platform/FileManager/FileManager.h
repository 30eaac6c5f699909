#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace Platform {

// The user's file manager, asked to show files and folders to the user. GUI thread only.
class FileManager {
public:
    // How the request ended: the items are shown selected in a file-manager window, only the folders that
    // hold them were opened (no file manager answered), or nothing could be shown.
    enum class Outcome { shownSelected, openedFolder, nothingShown };
    using Completion = std::function<void(Outcome)>;

    virtual ~FileManager() = default;

    // Shows the given absolute paths selected in a file-manager window, else opens the folders that hold
    // them. Paths that do not exist are left out. Returns at once; `completion`, when given, runs later on
    // the calling thread with the outcome.
    virtual void showItems(const QStringList& paths, Completion completion) = 0;

    void showItem(const QString& path) { showItems(QStringList{path}, {}); }
};

} // namespace Platform
