#pragma once

#include "Platform/Workspace/Workspace.h"

#include <QHash>

#include <atomic>

namespace Platform {

// The application in front, and that of a window, is whatever the test sets; the test emits the sleep and
// session signals.
class FakeWorkspace : public Workspace {
    Q_OBJECT
public:
    using Workspace::Workspace;

    std::optional<RunningApplication> frontmostApplication() override
    {
        ++frontmostQueries;
        return frontmost;
    }

    std::optional<RunningApplication> applicationOfWindow(quint64 window) override
    {
        ++windowQueries;
        return windows.value(window);
    }

    QString applicationIconName(const QString& bundleIdentifier) override
    {
        ++iconQueries;
        return iconNames.value(bundleIdentifier);
    }
    QImage windowIcon(const QString& bundleIdentifier, int) override
    {
        ++iconQueries;
        return windowIcons.value(bundleIdentifier);
    }

    QList<InstalledApplication> installedApplications() const override { return installed; }

    std::optional<RunningApplication> frontmost;
    QList<InstalledApplication> installed;
    QHash<QString, QString> iconNames;
    QHash<QString, QImage> windowIcons;
    QHash<quint64, std::optional<RunningApplication>> windows; // applicationOfWindow()'s answers
    std::atomic<int> windowQueries{0};
    int iconQueries = 0;
    int frontmostQueries = 0;
};

} // namespace Platform
