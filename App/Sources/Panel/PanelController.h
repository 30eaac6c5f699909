#pragma once

#include <QObject>

namespace Pellorin {

class AppModel;

// The clipboard panel's controller. The panel itself is not built yet: showing and hiding are no-ops
// and it is never visible.
class PanelController : public QObject {
    Q_OBJECT
public:
    explicit PanelController(AppModel& model, QObject* parent = nullptr);

    void show(bool takeFocus);
    void hide();
    bool isVisible() const { return m_isVisible; }

private:
    AppModel& m_model;
    bool m_isVisible = false;
};

} // namespace Pellorin
