#include "Windows/TourStep.h"

#include "VelmorSettingsUI/OnboardingFlow.h"
#include "VelmorSettingsUI/OnboardingStep.h"

#include <QCoreApplication>

namespace Pellorin::TourSteps {

QList<Velmor::OnboardingStep> steps()
{
    const auto text = [](const char* source) { return QCoreApplication::translate("Tour", source); };
    return {
        {text("Hello"), QStringLiteral("hand.wave.fill"), QColor(0xFF, 0x95, 0x00)},
        {text("Permissions"), QStringLiteral("lock.shield.fill"), QColor(0x34, 0xC7, 0x59)},
        {text("Keys"), QStringLiteral("keyboard"), QColor::fromRgbF(0.36f, 0.36f, 0.40f)},
        {text("Ready"), QStringLiteral("checkmark"), QColor(0x0A, 0x84, 0xFF)},
    };
}

std::unique_ptr<Velmor::OnboardingFlow> makeFlow()
{
    return std::make_unique<Velmor::OnboardingFlow>(steps(), storageKey);
}

} // namespace Pellorin::TourSteps
