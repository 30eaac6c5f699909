#include "FakePlatform.h"

#include "VelmorSystem/UserDefaults.h"

#include <QSettings>

FakePlatform::FakePlatform()
{
    Platform::SystemLog::setShared(log);
    Platform::PermissionServices::setShared(permissions);
    Platform::AppPresence::setShared(presence);
    Platform::Processes::setShared(processes);
    Platform::Screens::setShared(screens);
    Platform::LoginItems::setShared(loginItems);
    const auto defaults = Velmor::UserDefaults::open();
    defaults->clear();
    defaults->sync();
}

QStringList FakePlatform::messages() const
{
    QStringList result;
    for (const auto& entry : log->entries())
        result.append(entry.message);
    return result;
}
