#include "Panel/PanelController.h"

namespace Pellorin {

PanelController::PanelController(AppModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
{
}

void PanelController::show(bool takeFocus)
{
    Q_UNUSED(takeFocus);
}

void PanelController::hide()
{
}

} // namespace Pellorin
