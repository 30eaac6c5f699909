#pragma once

#include "Platform/GlobalShortcuts/GlobalShortcuts.h"

#include <QHash>
#include <QSet>

namespace Platform {

// Bindings kept in memory; a test presses a shortcut with press(), marks combinations as held by another
// program with heldElsewhere, makes every binding fail with `unavailable`, and refuses a taken binding later
// with refuseLater().
class FakeGlobalShortcuts : public GlobalShortcuts {
    Q_OBJECT
public:
    using GlobalShortcuts::GlobalShortcuts;

    bool setShortcut(const QString& name, const QKeySequence& sequence) override
    {
        if (sequence.isEmpty()) {
            m_bindings.remove(name);
            return true;
        }
        const QKeySequence first(sequence[0]);
        if (!unavailable.isEmpty() || heldElsewhere.contains(first))
            return false;
        for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
            if (it.key() != name && it.value() == first)
                return false;
        }
        m_bindings.insert(name, first);
        return true;
    }
    void removeShortcut(const QString& name) override { m_bindings.remove(name); }
    QKeySequence shortcut(const QString& name) const override { return m_bindings.value(name); }
    QString unavailableReason() const override { return unavailable; }

    // Fires the name's shortcut when it is bound; answers whether it fired.
    bool press(const QString& name)
    {
        if (!m_bindings.contains(name))
            return false;
        emit activated(name);
        return true;
    }

    // Unbinds the name as a desktop that answers late would, telling why.
    void refuseLater(const QString& name, const QString& reason)
    {
        if (m_bindings.remove(name))
            emit unbound(name, reason);
    }

    QSet<QKeySequence> heldElsewhere;
    QString unavailable;

private:
    QHash<QString, QKeySequence> m_bindings;
};

} // namespace Platform
