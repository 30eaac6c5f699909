/*
 * Tracks the position in a list of steps. Moves go through go(), which checks the target, updates
 * index and furthest with a signal for each change, saves the step when there is a storage key,
 * and calls onChange last.
 */
#include "VelmorSettingsUI/OnboardingFlow.h"

#include "VelmorSystem/UserDefaults.h"

#include <QSettings>

#include <algorithm>

namespace Velmor {

namespace {

qint64 storedStep(const QString& key)
{
    bool isNumber = false;
    const qint64 value = UserDefaults::open()->value(key).toLongLong(&isNumber);
    return isNumber ? value : 0;
}

} // namespace

OnboardingFlow::OnboardingFlow(QList<OnboardingStep> steps, std::optional<QString> storageKey,
                               std::optional<qint64> start, QObject* parent)
    : QObject(parent)
    , m_steps(std::move(steps))
    , m_storageKey(std::move(storageKey))
{
    qint64 value = 0;
    if (start)
        value = *start;
    else if (m_storageKey)
        value = storedStep(*m_storageKey);
    // With 4 steps, 9 becomes 3 and -2 becomes 0. An empty list is handled apart, since clamp
    // needs an upper bound no lower than 0.
    m_index = m_steps.isEmpty() ? 0 : std::clamp<qint64>(value, 0, m_steps.size() - 1);
    // Only the current step is stored, so a resumed tour counts the steps up to it as reached, and
    // none beyond.
    m_furthest = m_index;
}

bool OnboardingFlow::isReachable(qint64 step) const
{
    return step <= m_furthest && (!canOpen || canOpen(step));
}

void OnboardingFlow::go(qint64 step)
{
    if (step < 0 || step >= m_steps.size())
        return;
    if (canOpen && !canOpen(step))
        return;
    if (step != m_index) {
        m_index = step;
        emit indexChanged(m_index);
    }
    if (step > m_furthest) {
        m_furthest = step;
        emit furthestChanged(m_furthest);
    }
    // Runs even when the step was already current, as does onChange below.
    if (m_storageKey) {
        const auto defaults = UserDefaults::open();
        defaults->setValue(*m_storageKey, step);
        defaults->sync();
    }
    if (onChange)
        onChange(step);
}

void OnboardingFlow::next()
{
    go(m_index + 1);
}

void OnboardingFlow::back()
{
    // Asked about the step being left, not the one being entered.
    if (canGoBack && !canGoBack(m_index))
        return;
    // On the first step this asks for -1, which go() refuses.
    go(m_index - 1);
}

void OnboardingFlow::restart()
{
    if (m_furthest != 0) {
        m_furthest = 0;
        emit furthestChanged(m_furthest);
    }
    go(0);
}

void OnboardingFlow::finished()
{
    if (!m_storageKey)
        return;
    const auto defaults = UserDefaults::open();
    defaults->remove(*m_storageKey);
    defaults->sync();
}

} // namespace Velmor
