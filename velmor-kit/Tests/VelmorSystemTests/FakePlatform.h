#pragma once

#include "Platform/AppPresence/FakeAppPresence.h"
#include "Platform/LoginItems/FakeLoginItems.h"
#include "Platform/Permissions/FakePermissionServices.h"
#include "Platform/Processes/FakeProcesses.h"
#include "Platform/Screens/FakeScreens.h"
#include "Platform/SystemLog/FakeSystemLog.h"

#include <QFile>
#include <QStringList>

#include <memory>

// Installs a fresh in-memory fake of every service the module uses and starts from empty user defaults.
struct FakePlatform {
    std::shared_ptr<Platform::FakeSystemLog> log = std::make_shared<Platform::FakeSystemLog>();
    std::shared_ptr<Platform::FakePermissionServices> permissions =
        std::make_shared<Platform::FakePermissionServices>();
    std::shared_ptr<Platform::FakeAppPresence> presence = std::make_shared<Platform::FakeAppPresence>();
    std::shared_ptr<Platform::FakeProcesses> processes = std::make_shared<Platform::FakeProcesses>();
    std::shared_ptr<Platform::FakeScreens> screens = std::make_shared<Platform::FakeScreens>();
    std::shared_ptr<Platform::FakeLoginItems> loginItems = std::make_shared<Platform::FakeLoginItems>();

    FakePlatform();

    // The messages logged so far, in order.
    QStringList messages() const;
};
