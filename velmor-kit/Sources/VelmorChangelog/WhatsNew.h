#pragma once

#include "VelmorChangelog/Changelog.h"
#include "VelmorChangelog/WhatsNewTracker.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace Velmor {

// The release notes the user has not seen yet, shown once after an update, and the whole change history
// on request. One release-notes window at a time. GUI thread only.
namespace WhatsNew {

using Presenter = std::function<void(QWidget* window)>;

// How a new window reaches the screen; the application points it at its window presenter. Until then the
// window is shown, raised and activated.
void setPresent(Presenter present);
Presenter defaultPresent();

QString menuTitle();
// The running version (the application's version), "0" when none is set.
QString currentVersion();

// A first launch records the running version, so that nothing counts as new on it.
void rememberIfFresh(const WhatsNewTracker& tracker);
// Shows the releases after the last seen version up to the running one, then records the running version
// (also when nothing was shown).
void showIfUpdated(const std::optional<Changelog>& changelog, const WhatsNewTracker& tracker);
bool hasUpdate(const std::optional<Changelog>& changelog, const WhatsNewTracker& tracker);
void showHistory(const std::optional<Changelog>& changelog);

// The last window made (closed or not); kept until the next one replaces it.
QWidget* window();

inline constexpr int windowWidth = 460;
inline constexpr int windowHeight = 420;

} // namespace WhatsNew

} // namespace Velmor
