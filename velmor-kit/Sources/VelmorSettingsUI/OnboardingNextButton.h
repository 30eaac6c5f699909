#pragma once

#include "VelmorSettingsUI/PillButton.h"

#include <functional>

namespace Velmor {

class OnboardingFlow;

// The tour's forward button: "Next" (disabled when canOpen refuses the following step), or "Done" on the
// last step, which forgets the stored step and calls onFinish. Both answer Return.
class OnboardingNextButton : public PillButton {
    Q_OBJECT
public:
    OnboardingNextButton(OnboardingFlow& flow, std::function<void()> onFinish, QWidget* parent = nullptr);

    void refresh();

private:
    void activate();

    OnboardingFlow& m_flow;
    std::function<void()> m_onFinish;
};

} // namespace Velmor
