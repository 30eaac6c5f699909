#pragma once

#include "VelmorSettingsUI/OnboardingStep.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace Velmor {

// Where a user is in an onboarding tour: the current step, the furthest step reached, which steps may be
// opened, and, with a storage key, the current step kept in the user's defaults so that an interrupted
// tour resumes there. GUI thread only.
class OnboardingFlow : public QObject {
    Q_OBJECT
public:
    // Starts at `start`, else at the stored step, else at the first; clamped to the steps there are (a
    // stored value that is not a number counts as the first step). Nothing is written at creation.
    OnboardingFlow(QList<OnboardingStep> steps, std::optional<QString> storageKey = std::nullopt,
                   std::optional<qint64> start = std::nullopt, QObject* parent = nullptr);

    const QList<OnboardingStep>& steps() const { return m_steps; }
    qint64 index() const { return m_index; }
    qint64 furthest() const { return m_furthest; }
    const std::optional<QString>& storageKey() const { return m_storageKey; }

    std::function<bool(qint64)> canOpen = [](qint64) { return true; };
    std::function<bool(qint64)> canGoBack = [](qint64) { return true; };
    std::function<void(qint64)> onChange;

    bool isFirst() const { return m_index == 0; }
    bool isLast() const { return m_index + 1 == m_steps.size(); }
    // Reached already and admitted by canOpen (which is not asked beyond the furthest step).
    bool isReachable(qint64 step) const;

    // Refused moves (outside the list, or not admitted by canOpen) are silent no-ops.
    void go(qint64 step);
    void next();
    void back();
    void restart();
    // Forgets the stored step, so a later tour with the same key starts at the first one.
    void finished();

signals:
    void indexChanged(qint64 index);
    void furthestChanged(qint64 furthest);

private:
    QList<OnboardingStep> m_steps;
    std::optional<QString> m_storageKey;
    qint64 m_index = 0;
    qint64 m_furthest = 0;
};

} // namespace Velmor
