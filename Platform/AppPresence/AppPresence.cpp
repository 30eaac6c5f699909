/*
 * Holds the process's one presence object, creating the X11 one on first use unless another was
 * set.
 */
#include "Platform/AppPresence/AppPresence.h"

#include "Platform/AppPresence/X11AppPresence.h"

#include <vector>

namespace Platform {

namespace {
std::shared_ptr<AppPresence>& sharedPresence()
{
    static std::shared_ptr<AppPresence> presence;
    return presence;
}
} // namespace

AppPresence& AppPresence::shared()
{
    auto& presence = sharedPresence();
    if (!presence)
        presence = std::make_shared<X11AppPresence>();
    return *presence;
}

void AppPresence::setShared(std::shared_ptr<AppPresence> presence)
{
    // Replaced objects are kept, so references that shared() returned earlier don't dangle when
    // the presence is swapped.
    static std::vector<std::shared_ptr<AppPresence>> retired;
    if (sharedPresence())
        retired.push_back(sharedPresence());
    sharedPresence() = std::move(presence);
}

} // namespace Platform
