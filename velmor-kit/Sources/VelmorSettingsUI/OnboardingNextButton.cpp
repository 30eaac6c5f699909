/*
 * Turns a click into a step forward, or into the end of the tour on the last step. The flow's two
 * signals lead to refresh(), which sets text and enabled state; the flow is held by reference and
 * must outlive the button.
 */
#include "VelmorSettingsUI/OnboardingNextButton.h"

#include "VelmorSettingsUI/OnboardingFlow.h"

namespace Velmor {

OnboardingNextButton::OnboardingNextButton(OnboardingFlow& flow, std::function<void()> onFinish,
                                           QWidget* parent)
    : PillButton(QString(), true, parent)
    , m_flow(flow)
    , m_onFinish(std::move(onFinish))
{
    setObjectName(QStringLiteral("OnboardingNextButton"));
    setAutoDefault(true);
    setDefault(true);
    connect(this, &QPushButton::clicked, this, &OnboardingNextButton::activate);
    connect(&flow, &OnboardingFlow::indexChanged, this, &OnboardingNextButton::refresh);
    connect(&flow, &OnboardingFlow::furthestChanged, this, &OnboardingNextButton::refresh);
    refresh();
}

void OnboardingNextButton::refresh()
{
    if (m_flow.isLast()) {
        setText(tr("Done"));
        setEnabled(true);
    } else {
        setText(tr("Next"));
        // canOpen is a plain function with no change signal, so when its answer changes without a
        // move, refresh() has to be called for the button to follow.
        setEnabled(!m_flow.canOpen || m_flow.canOpen(m_flow.index() + 1));
    }
    updateGeometry();
}

void OnboardingNextButton::activate()
{
    if (m_flow.isLast()) {
        // The stored step is removed before the callback runs.
        m_flow.finished();
        if (m_onFinish)
            m_onFinish();
        return;
    }
    m_flow.go(m_flow.index() + 1);
}

} // namespace Velmor
