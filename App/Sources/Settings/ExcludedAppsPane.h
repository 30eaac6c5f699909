#pragma once

#include "Platform/Workspace/InstalledApplication.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace Platform {
class Workspace;
}

namespace Velmor {
class SettingsPage;
}

namespace Pellorin {

class CaptureService;
class IconProvider;

// The per-application capture rules: what each does, removing one, and adding applications chosen among
// the installed ones. The pane keeps no list of its own; it redraws from the capture service's rules.
namespace ExcludedAppsPane {

// Asks the user for applications, not offering those of `excluded` (ids that have a rule already); none
// when cancelled.
using ChooseApplications = std::function<std::optional<QList<Platform::InstalledApplication>>(
    QWidget* parent, const QSet<QString>& excluded)>;

// The chooser dialog over the applications installed on this desktop.
ChooseApplications installedApplicationsChooser(std::shared_ptr<Platform::Workspace> workspace);
Velmor::SettingsPage* make(CaptureService& capture, IconProvider& icons, ChooseApplications choose);

} // namespace ExcludedAppsPane

} // namespace Pellorin
