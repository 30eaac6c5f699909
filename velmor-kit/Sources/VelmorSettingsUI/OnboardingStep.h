#pragma once

#include <QColor>
#include <QHashFunctions>
#include <QString>

namespace Velmor {

// One step of an onboarding tour: its name in the step list and its icon tile.
struct OnboardingStep {
    QString title;
    QString symbol;
    QColor tint;

    bool operator==(const OnboardingStep&) const = default;
};

inline size_t qHash(const OnboardingStep& step, size_t seed = 0) noexcept
{
    return qHashMulti(seed, step.title, step.symbol, step.tint.rgba64().toArgb32());
}

} // namespace Velmor
