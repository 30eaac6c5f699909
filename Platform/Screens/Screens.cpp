/*
 * Keeps the program's one Screens object, creating an X11Screens when shared() finds none
 * installed.
 */
#include "Platform/Screens/Screens.h"

#include "Platform/Screens/X11Screens.h"

namespace Platform {

namespace {
std::shared_ptr<Screens>& sharedScreens()
{
    static std::shared_ptr<Screens> screens;
    return screens;
}
} // namespace

Screens& Screens::shared()
{
    auto& screens = sharedScreens();
    if (!screens)
        screens = std::make_shared<X11Screens>();
    return *screens;
}

void Screens::setShared(std::shared_ptr<Screens> screens)
{
    // Holds replaced objects so that references from earlier shared() calls do not dangle.
    static std::vector<std::shared_ptr<Screens>> retired;
    if (sharedScreens())
        retired.push_back(sharedScreens());
    sharedScreens() = std::move(screens);
}

} // namespace Platform
