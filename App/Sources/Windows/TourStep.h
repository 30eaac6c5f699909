#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace Velmor {
class OnboardingFlow;
struct OnboardingStep;
} // namespace Velmor

namespace Pellorin {

// The steps of the welcome tour, in order.
enum class TourStep { hello, permissions, keys, ready };

namespace TourSteps {

inline const QString storageKey = QStringLiteral("onboardingStep");

QList<Velmor::OnboardingStep> steps();
// The tour's flow: its four steps, resuming at the step stored from an earlier run.
std::unique_ptr<Velmor::OnboardingFlow> makeFlow();

} // namespace TourSteps

} // namespace Pellorin
