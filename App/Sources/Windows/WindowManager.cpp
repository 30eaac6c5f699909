#include "Windows/WindowManager.h"

namespace Pellorin {

WindowManager::WindowManager(AppModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
{
}

void WindowManager::showSettings()
{
}

void WindowManager::showOnboarding(bool restart, bool takeFocus)
{
    Q_UNUSED(restart);
    Q_UNUSED(takeFocus);
}

} // namespace Pellorin
