#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QAction;

namespace Pellorin {

class AppModel;
class AppShell;

// The tray icon and its menu: the application's only permanent surface. The icon shows whether
// recording is paused; the menu's titles are refreshed each time it opens.
class MenuBarMenu : public QObject {
    Q_OBJECT
public:
    // Both outlive the menu. Without an update feed the build has nothing to check, and no such item.
    MenuBarMenu(AppModel& model, AppShell& shell, bool offersUpdateCheck, QObject* parent = nullptr);
    ~MenuBarMenu() override;

    // Shows the icon. When no tray host is running the program keeps working: it logs one warning and
    // says once, in a toast, that it runs and how to reach it.
    void show();
    static QString noTrayHint(const QKeySequence& panelShortcut);

    QMenu& menu() { return *m_menu; }
    QSystemTrayIcon& trayIcon() { return *m_tray; }
    // "pause.circle" while paused, "list.clipboard" otherwise.
    QString iconSymbol() const;
    // The tray icon for that state, in full colour so that it shows on light and dark panels alike.
    static QIcon icon(const QString& symbol);

signals:
    // The items whose work belongs to the program around the menu, which connects them.
    void whatsNewRequested();
    void updateCheckRequested();
    void quitRequested();

private:
    void refresh();
    QAction* addItem(const QString& title, std::function<void()> action);

    AppModel& m_model;
    AppShell& m_shell;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QAction* m_stackItem = nullptr;
    QAction* m_pauseItem = nullptr;
};

} // namespace Pellorin
