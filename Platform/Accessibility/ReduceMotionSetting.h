#pragma once

#include <QObject>

namespace Platform {

// The desktop's accessibility preference for less motion: while it is on, our panels appear, go and scroll
// without animation. GUI thread only.
class ReduceMotionSetting : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether the user asked for reduced motion, as last known. Cheap: animations ask it each time they run.
    virtual bool isOn() const = 0;

signals:
    void changed(bool on);
};

} // namespace Platform
