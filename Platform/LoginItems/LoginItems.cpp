/*
 * Holds the process's one LoginItems object, which shared() builds as an XDG autostart entry on
 * first use unless setShared() has supplied another.
 */
#include "Platform/LoginItems/LoginItems.h"

#include "Platform/LoginItems/XdgAutostartLoginItems.h"

#include <QCoreApplication>

#include <vector>

namespace Platform {

namespace {
std::shared_ptr<LoginItems>& sharedItems()
{
    static std::shared_ptr<LoginItems> items;
    return items;
}
} // namespace

LoginItems& LoginItems::shared()
{
    auto& items = sharedItems();
    if (!items) {
        // Read only once, so the application's name must be set before the first call.
        const QString name = QCoreApplication::applicationName();
        items = std::make_shared<XdgAutostartLoginItems>(name.toLower(), name,
                                                         QCoreApplication::applicationFilePath());
    }
    return *items;
}

void LoginItems::setShared(std::shared_ptr<LoginItems> items)
{
    // shared() hands out plain references, so replaced objects are kept here instead of being
    // destroyed under a caller.
    static std::vector<std::shared_ptr<LoginItems>> retired;
    if (sharedItems())
        retired.push_back(sharedItems());
    sharedItems() = std::move(items);
}

} // namespace Platform
