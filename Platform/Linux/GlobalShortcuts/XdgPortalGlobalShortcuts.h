#pragma once

#include "Platform/GlobalShortcuts/GlobalShortcuts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QKeySequence>
#include <QSet>
#include <QString>

namespace Platform {

// Global shortcuts through the desktop's GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts),
// the one way a Wayland program gets key combinations of its own. The portal answers later than the call
// and may ask the user first, so setShortcut only takes the wish: the names are bound together in one
// portal session a moment later, and a refusal then comes as `unbound`. A portal that turns out absent
// unbinds every name the same way, and from then on setShortcut answers false with unavailableReason().
// Each change of the set binds it anew in a new session, since a portal binds a session's shortcuts once.
class XdgPortalGlobalShortcuts : public GlobalShortcuts {
    Q_OBJECT
public:
    // `descriptions` names what each shortcut does, for the portal's dialog (the name itself otherwise).
    explicit XdgPortalGlobalShortcuts(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QHash<QString, QString> descriptions = {}, QObject* parent = nullptr);
    ~XdgPortalGlobalShortcuts() override;

    bool setShortcut(const QString& name, const QKeySequence& sequence) override;
    void removeShortcut(const QString& name) override;
    QKeySequence shortcut(const QString& name) const override;
    QString unavailableReason() const override { return m_unavailable; }

    // The portal's text for a combination ("CTRL+ALT+v"); empty for a key we cannot name.
    static QString triggerFor(QKeyCombination combination);

private slots:
    void requestAnswered(const QDBusMessage& message);
    void shortcutActivated(const QDBusMessage& message);
    void sessionClosed(const QDBusMessage& message);

private:
    enum class Step { none, createSession, bindShortcuts };

    void probed(const QDBusMessage& reply);
    void scheduleBind();
    void bind();
    void closeSession();
    // Calls a portal method whose outcome comes as a Response signal on a request object of ours.
    void request(Step step, const QString& method, const QVariantList& arguments, QVariantMap options);
    void waitOn(const QString& requestPath);
    void sessionCreated(const QVariantMap& results);
    void shortcutsBound(const QVariantMap& results);
    // Drops the names, telling why.
    void refuse(const QStringList& names, const QString& reason);
    QString nextToken();

    QDBusConnection m_bus;
    QHash<QString, QString> m_descriptions;
    QString m_unavailable;
    bool m_probing = true;
    bool m_bindScheduled = false;
    bool m_changed = false; // the wanted set changed while a request was under way

    QHash<QString, QKeySequence> m_wanted;
    QSet<QString> m_bound; // by the portal, in m_session
    QStringList m_binding; // the names of the bind under way
    QString m_session;     // object path, empty without a session
    QString m_requestPath; // the request whose Response we wait for
    Step m_step = Step::none;
};

} // namespace Platform
