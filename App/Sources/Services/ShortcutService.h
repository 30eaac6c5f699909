#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <memory>

namespace Platform {
class GlobalShortcuts;
}

namespace Pellorin {

class AppSettings;

// The program's global shortcuts on the desktop: binds the combinations the settings hold once started
// and again whenever one changes, says in the log why one stays unbound, and tells when one is pressed.
// The settings' recorders let them go and bind them again through it while the user types a new one.
class ShortcutService : public QObject {
    Q_OBJECT
public:
    ShortcutService(std::unique_ptr<Platform::GlobalShortcuts> shortcuts, AppSettings& settings,
                    QObject* parent = nullptr);
    ~ShortcutService() override;

    // Binds the program's shortcuts as the settings have them and follows the settings from then on.
    void start();

    // Binds the name to the first combination of the sequence; false when the desktop does not let us
    // have it (the name then keeps what it had). An empty sequence only unbinds.
    bool setShortcut(const QString& name, const QKeySequence& sequence);
    void removeShortcut(const QString& name);
    // What the name is bound to now; empty when nothing is.
    QKeySequence shortcut(const QString& name) const;
    // Why no combination can be bound here at all, as a clause for the log; empty while one can.
    QString unavailableReason() const;

signals:
    void activated(const QString& name);
    // A binding the desktop took back, or refused after a while; `reason` is a clause for the log.
    void unbound(const QString& name, const QString& reason);

private:
    void bind(const QString& name);
    // A shortcut the desktop cannot bind at all, or refused later, with why.
    void logNotBound(const QString& name, const QString& reason);

    std::unique_ptr<Platform::GlobalShortcuts> m_shortcuts;
    AppSettings& m_settings;
};

} // namespace Pellorin
