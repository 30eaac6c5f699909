#pragma once

#include "Platform/Screens/WindowStates.h"

#include <QList>
#include <QPointer>
#include <QWindow>

namespace Platform {

// Records the windows that asked for each state; a window stands where `position` says (nowhere known by
// default, so a panel goes by its own last place).
class FakeWindowStates : public WindowStates {
public:
    QList<QPointer<QWindow>> skippingTaskbar;
    QList<QPointer<QWindow>> onEveryWorkspace;
    std::optional<QPoint> position;

    void skipTaskbar(QWindow* window) override { skippingTaskbar.append(window); }
    void showOnEveryWorkspace(QWindow* window) override { onEveryWorkspace.append(window); }
    std::optional<QPoint> rootPosition(QWindow*) override { return position; }
};

} // namespace Platform
