#pragma once

#include <QAbstractButton>

namespace Velmor {

// A small on/off switch: the accent-coloured track when on, a faint one when off.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Velmor
