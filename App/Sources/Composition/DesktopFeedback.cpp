/*
 * Gives the user feedback in three forms: a warning box, a toast and a beep. They keep no state
 * between calls and need a running QApplication.
 */
#include "Composition/DesktopFeedback.h"

#include "Platform/Screens/Screens.h"
#include "VelmorSystem/Toast.h"

#include <QApplication>
#include <QMessageBox>

namespace Pellorin::DesktopFeedback {

void alert(const QString& message, const QString& informative)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pellorin"), message, QMessageBox::Ok);
    box.setInformativeText(informative);
    // Blocks the caller until the box is closed, while a nested event loop keeps handling other
    // events.
    box.exec();
}

std::function<void(const QString&, const QString&, bool)> toast(std::shared_ptr<Platform::Screens> screens)
{
    // The returned function shares ownership of `screens`, so it stays usable after the caller
    // lets go of its pointer.
    return [screens = std::move(screens)](const QString& text, const QString& symbol,
                                          bool hideFromScreenSharing) {
        Velmor::Toast::show(*screens, text, std::nullopt, symbol,
                            hideFromScreenSharing ? Velmor::WindowSharingType::none
                                                  : Velmor::WindowSharingType::readOnly);
    };
}

void beep()
{
    QApplication::beep();
}

} // namespace Pellorin::DesktopFeedback
