#pragma once

#include "Platform/FileManager/FileManager.h"

#include <QList>

namespace Platform {

// Records what it was asked to show and answers `outcome` at once.
class FakeFileManager : public FileManager {
public:
    QList<QStringList> requests;
    Outcome outcome = Outcome::shownSelected;

    void showItems(const QStringList& paths, Completion completion) override
    {
        requests.append(paths);
        if (completion)
            completion(outcome);
    }
};

} // namespace Platform
