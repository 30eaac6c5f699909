/*
 * Decides whether release notes are due and puts them into a single top-level window. The tracker
 * supplies the pending releases, show() builds a WhatsNewView around them, and the replaceable
 * presenter brings the window up. The presenter and the pointer to the last window are the state
 * shared by these functions. hasUpdate() only asks, so it must be called before showIfUpdated(),
 * which records the running version.
 */
#include "VelmorChangelog/WhatsNew.h"

#include "VelmorChangelog/WhatsNewView.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace Velmor::WhatsNew {

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("VelmorChangelog", text);
}

Presenter& presenter()
{
    static Presenter present = defaultPresent();
    return present;
}

// The guarded pointer turns null by itself when the window is destroyed elsewhere, so callers need
// only test for null.
QPointer<QWidget>& shownWindow()
{
    static QPointer<QWidget> window;
    return window;
}

void show(const QList<Changelog::Release>& releases, const QString& title)
{
    if (QWidget* old = shownWindow()) {
        old->close();
        // Deletion waits for the event loop, so this works even when the call comes from one of
        // the old window's own handlers.
        old->deleteLater();
    }
    const QString name = QCoreApplication::applicationName();
    // Both values go in with one call, so a "%1" inside the title or the application name is not
    // replaced.
    const QString heading = name.isEmpty() ? title : localized("%1 in %2").arg(title, name);

    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                            Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint);
    window->setObjectName(QStringLiteral("WhatsNewWindow"));
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new WhatsNewView(heading, releases, [] {
        if (QWidget* current = shownWindow())
            current->close();
    });
    layout->addWidget(view);
    // At least the usual size, and tall enough that the releases need no scrolling, as far as the screen
    // allows.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Four fifths of the usable screen height, but not below the usual height: 1000 pixels give
    // 800, while 500 would give 400 and are raised to 420. std::clamp below needs its upper bound
    // to be no less than its lower one.
    const int tallest =
        screen ? std::max(windowHeight, screen->availableGeometry().height() * 4 / 5) : windowHeight;
    window->resize(windowWidth, std::clamp(view->fittingHeight(windowWidth), windowHeight, tallest));
    if (screen)
        window->move(screen->availableGeometry().center() - window->rect().center());
    // Stored before presenting, so the presenter can already find the new window through window().
    shownWindow() = window;
    if (presenter())
        presenter()(window);
    else
        defaultPresent()(window);
    // Once laid out on screen the list knows its true height: what still scrolls is added, screen allowing.
    QTimer::singleShot(0, window, [window, view, tallest] {
        const int more =
            view->findChild<QScrollArea*>(QStringLiteral("releases"))->verticalScrollBar()->maximum();
        if (more > 0 && window->height() < tallest)
            window->resize(window->width(), std::min(window->height() + more, tallest));
    });
}

} // namespace

void setPresent(Presenter present)
{
    presenter() = std::move(present);
}

Presenter defaultPresent()
{
    return [](QWidget* window) {
        window->show();
        window->raise();
        window->activateWindow();
    };
}

QString menuTitle()
{
    return localized("What's New…");
}

QString currentVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

void rememberIfFresh(const WhatsNewTracker& tracker)
{
    // An existing record is left alone; overwriting it here would hide the notes of an update.
    if (!tracker.lastSeenVersion())
        tracker.markSeen(currentVersion());
}

void showIfUpdated(const std::optional<Changelog>& changelog, const WhatsNewTracker& tracker)
{
    const QString current = currentVersion();
    if (changelog) {
        // Must be read before markSeen() below, which moves the start of the range up to the
        // running version.
        const QList<Changelog::Release> pending = tracker.pending(*changelog, current);
        if (!pending.isEmpty())
            show(pending, localized("What's New"));
    }
    tracker.markSeen(current);
}

bool hasUpdate(const std::optional<Changelog>& changelog, const WhatsNewTracker& tracker)
{
    return changelog && !tracker.pending(*changelog, currentVersion()).isEmpty();
}

void showHistory(const std::optional<Changelog>& changelog)
{
    // Without a changelog the window still opens, with an empty list.
    show(changelog ? changelog->released() : QList<Changelog::Release>{}, localized("Change History"));
}

QWidget* window()
{
    return shownWindow();
}

} // namespace Velmor::WhatsNew
