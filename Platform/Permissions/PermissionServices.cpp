#include "Platform/Permissions/PermissionServices.h"

#include "Platform/Permissions/X11PermissionServices.h"

#include <vector>

namespace Platform {

namespace {
std::shared_ptr<PermissionServices>& sharedServices()
{
    static std::shared_ptr<PermissionServices> services;
    return services;
}
} // namespace

PermissionServices& PermissionServices::shared()
{
    auto& services = sharedServices();
    if (!services)
        services = std::make_shared<X11PermissionServices>();
    return *services;
}

void PermissionServices::setShared(std::shared_ptr<PermissionServices> services)
{
    // References handed out earlier may still be held by a caller on the GUI thread's stack.
    static std::vector<std::shared_ptr<PermissionServices>> retired;
    if (sharedServices())
        retired.push_back(sharedServices());
    sharedServices() = std::move(services);
}

} // namespace Platform
