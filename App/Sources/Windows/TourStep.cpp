/*
 * Builds the welcome tour's flow from a fixed list of pages, each a translated title, a symbol
 * name and a tint, together with the key its progress is stored under.
 */
#include "Windows/TourStep.h"

#include "VelmorSettingsUI/OnboardingFlow.h"
#include "VelmorSettingsUI/OnboardingStep.h"
#include "VelmorSystem/SystemColors.h"

#include <QCoreApplication>

namespace Pellorin::TourSteps {

// Entries follow the order of TourStep: index 2 is both "Keys" and TourStep::keys.
QList<Velmor::OnboardingStep> steps()
{
    const auto text = [](const char* source) { return QCoreApplication::translate("Tour", source); };
    return {
        {text("Hello"), QStringLiteral("hand.wave.fill"), Velmor::SystemColors::orange()},
        {text("Permissions"), QStringLiteral("lock.shield.fill"), Velmor::SystemColors::green()},
        {text("Keys"), QStringLiteral("keyboard"), QColor::fromRgbF(0.36f, 0.36f, 0.40f)},
        {text("Ready"), QStringLiteral("checkmark"), Velmor::SystemColors::blue()},
    };
}

std::unique_ptr<Velmor::OnboardingFlow> makeFlow()
{
    return std::make_unique<Velmor::OnboardingFlow>(steps(), storageKey);
}

} // namespace Pellorin::TourSteps
