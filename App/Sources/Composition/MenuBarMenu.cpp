#include "Composition/MenuBarMenu.h"

#include "Composition/AppShell.h"
#include "Model/AppModel.h"
#include "Services/CaptureService.h"
#include "Services/ShortcutService.h"
#include "Support/AppShortcuts.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorSystem/Mnemonics.h"
#include "Windows/WindowManager.h"

#include <QAction>
#include <QPainter>
#include <QPixmap>

// The icons are compiled into the application library; a static library's resources must be
// registered by hand, and only outside any namespace.
static void registerAppIcons()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(AppIcons);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace Pellorin {

MenuBarMenu::MenuBarMenu(AppModel& model, AppShell& shell, bool offersUpdateCheck, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_shell(shell)
    , m_menu(std::make_unique<QMenu>())
    , m_tray(std::make_unique<QSystemTrayIcon>())
{
    addItem(tr("Open Pellorin"), [this] { m_shell.showPanel(); });
    m_stackItem = addItem(tr("Start Paste Stack"), [this] { m_model.togglePasteStack(); });
    m_pauseItem = addItem(tr("Pause Recording"),
                          [this] { m_model.capture().setPaused(!m_model.capture().isPaused()); });
    m_pauseItem->setCheckable(true);
    m_menu->addSeparator();
    // A tray menu has no window to take keys from, so its items carry no key texts.
    addItem(tr("Settings…"), [this] { m_shell.windows().showSettings(); });
    addItem(tr("Welcome Guide"), [this] { m_shell.windows().showOnboarding(true, true); });
    addItem(tr("What's New…"), [this] { emit whatsNewRequested(); });
    // A build without an update feed has nothing to check: no item that does nothing.
    if (offersUpdateCheck)
        addItem(tr("Check for Updates…"), [this] { emit updateCheckRequested(); });
    m_menu->addSeparator();
    addItem(tr("Quit Pellorin"), [this] { emit quitRequested(); });

    connect(m_menu.get(), &QMenu::aboutToShow, this, &MenuBarMenu::refresh);
    // After refresh, which may have changed a text.
    Velmor::Mnemonics::keepAssigned(*m_menu);
    connect(&m_model.capture(), &CaptureService::pausedChanged, this, &MenuBarMenu::refresh);
    m_tray->setContextMenu(m_menu.get());
    m_tray->setToolTip(QStringLiteral("Pellorin"));
    // A left click opens the menu too, as the menu is all the tray icon offers.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    m_menu->popup(QCursor::pos());
            });
    refresh();
}

MenuBarMenu::~MenuBarMenu()
{
    m_tray->hide();
}

QAction* MenuBarMenu::addItem(const QString& title, std::function<void()> action)
{
    QAction* item = m_menu->addAction(title);
    connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
    return item;
}

QString MenuBarMenu::iconSymbol() const
{
    return m_model.capture().isPaused() ? QStringLiteral("pause.circle") : QStringLiteral("list.clipboard");
}

QIcon MenuBarMenu::icon(const QString& symbol)
{
    // The full-colour application icon: a tray sits on whatever panel the desktop has, black or white, and
    // the program cannot learn its colour, so a glyph of one colour vanishes on one of them. Paused, a
    // badge of its own colours is laid over it.
    registerAppIcons();
    const QIcon application(QStringLiteral(":/app/icons/pellorin.svg"));
    if (symbol != u"pause.circle")
        return application;
    QIcon result;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        for (const qreal ratio : {1.0, 2.0}) {
            QPixmap pixmap = application.pixmap(QSize(side, side), ratio);
            pixmap.setDevicePixelRatio(ratio);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            const qreal diameter = side * 0.58;
            const QRectF badge(side - diameter, side - diameter, diameter, diameter);
            painter.setPen(QPen(QColor(0, 0, 0, 140), qMax(1.0, side / 22.0)));
            painter.setBrush(QColor(0xd9, 0x48, 0x0f));
            painter.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
            const qreal bar = diameter * 0.16;
            const qreal height = diameter * 0.46;
            const QPointF centre = badge.center();
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            for (const qreal offset : {-bar * 1.1, bar * 1.1})
                painter.drawRect(QRectF(centre.x() + offset - bar / 2, centre.y() - height / 2, bar, height));
            painter.end();
            result.addPixmap(pixmap);
        }
    }
    return result;
}

void MenuBarMenu::refresh()
{
    m_stackItem->setText(m_model.isPasteStackActive() ? tr("Close Paste Stack") : tr("Start Paste Stack"));
    m_pauseItem->setChecked(m_model.capture().isPaused());
    m_tray->setIcon(icon(iconSymbol()));
}

void MenuBarMenu::show()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        Velmor::Log::warn(
            QStringLiteral("No system tray is running: Pellorin keeps recording without its tray icon"));
        // Nothing else on screen says that the program runs, or how to reach it.
        m_model.showHint(noTrayHint(m_model.shortcuts().shortcut(AppShortcuts::togglePanel)));
    }
    m_tray->show();
}

QString MenuBarMenu::noTrayHint(const QKeySequence& panelShortcut)
{
    if (panelShortcut.isEmpty())
        return tr("Pellorin is running. Start it again to open its settings.");
    return tr("Pellorin is running: %1 opens it. Start it again for its settings.")
        .arg(panelShortcut.toString(QKeySequence::NativeText));
}

} // namespace Pellorin
