#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QWidget;

namespace Velmor {

// When the application shows itself as a regular application and when it goes back to the tray only.
// While a tracked window is open or a hold is taken the policy is regular; when the last one goes, the
// policy returns to accessory and the window that was active before ours comes back.
// GUI thread only. Tracking keeps no window alive.
namespace AppWindows {

inline constexpr std::chrono::milliseconds policySettleTime{100};
inline constexpr std::chrono::milliseconds activationSettleTime{150};
inline constexpr std::chrono::milliseconds forcedActivationSettleTime{100};

void show(QWidget* window);
void track(QWidget* window);
void untrack(QWidget* window);
void hold();
void release();
bool hasOpenWindows();
bool isIdle();
int holdCount();
void returnToMenuBarIfIdle();
// Brings the application, and the window if one is given and still open, to the front; `done` runs on
// the GUI thread when the steps are over.
void activate(QWidget* window, std::function<void()> done = {});
// True while an activation is between its steps.
bool isActivating();
bool hidesAppWhenLastCloses();
void setHidesAppWhenLastCloses(bool hides);

} // namespace AppWindows

} // namespace Velmor
