#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Platform {
class Screens;
}

namespace Pellorin {

// How the program tells the user something on this desktop, as the composition root hands it to the root
// model: a modal alert, a toast on the screen in front and the system beep.
namespace DesktopFeedback {

// A warning box; returns once the user dismissed it.
void alert(const QString& message, const QString& informative);
// Toasts on `screens`; one that should stay out of screen sharing is not shared.
std::function<void(const QString& text, const QString& symbol, bool hideFromScreenSharing)>
toast(std::shared_ptr<Platform::Screens> screens);
void beep();

} // namespace DesktopFeedback

} // namespace Pellorin
