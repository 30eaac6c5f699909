#pragma once

#include <QObject>

namespace Pellorin {

class AppModel;

// Creates the settings, welcome-tour and text-editor windows. Those windows are not built yet: the
// operations are no-ops.
class WindowManager : public QObject {
    Q_OBJECT
public:
    explicit WindowManager(AppModel& model, QObject* parent = nullptr);

    void showSettings();
    void showOnboarding(bool restart, bool takeFocus);

private:
    AppModel& m_model;
};

} // namespace Pellorin
