#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

namespace Platform {

// System-wide key combinations, each under a name. A combination fires `activated` with its name when
// pressed in any application; holding it down fires once.
class GlobalShortcuts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~GlobalShortcuts() override = default;

    // Binds the name to the first combination of the sequence, replacing what the name had. An empty
    // sequence only unbinds. Answers false when the combination cannot be taken (another program holds
    // it, another name has it, or no key of this keyboard produces it); the name then keeps what it had.
    virtual bool setShortcut(const QString& name, const QKeySequence& sequence) = 0;
    virtual void removeShortcut(const QString& name) = 0;
    // What the name is bound to now; empty when nothing is.
    virtual QKeySequence shortcut(const QString& name) const = 0;
    // Why no combination can be bound here at all (no X server, no shortcut service of the desktop), as a
    // clause for the log; empty while combinations can be bound, so that a refusal is the combination's own.
    virtual QString unavailableReason() const { return {}; }

signals:
    void activated(const QString& name);
    // A binding that setShortcut took was refused later, where the desktop answers only after a while (or
    // asks the user first); the name is unbound and `reason` is a clause for the log.
    void unbound(const QString& name, const QString& reason);
};

} // namespace Platform
