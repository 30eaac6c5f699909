#include "VelmorChangelog/WhatsNew.h"

#include "VelmorChangelog/WhatsNewView.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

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

QPointer<QWidget>& shownWindow()
{
    static QPointer<QWidget> window;
    return window;
}

void show(const QList<Changelog::Release>& releases, const QString& title)
{
    if (QWidget* old = shownWindow()) {
        old->close();
        old->deleteLater();
    }
    const QString name = QCoreApplication::applicationName();
    const QString heading = name.isEmpty() ? title : localized("%1 in %2").arg(title, name);

    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                            Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint);
    window->setObjectName(QStringLiteral("WhatsNewWindow"));
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WhatsNewView(heading, releases, [] {
        if (QWidget* current = shownWindow())
            current->close();
    }));
    window->resize(windowWidth, windowHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    shownWindow() = window;
    if (presenter())
        presenter()(window);
    else
        defaultPresent()(window);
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
    if (!tracker.lastSeenVersion())
        tracker.markSeen(currentVersion());
}

void showIfUpdated(const std::optional<Changelog>& changelog, const WhatsNewTracker& tracker)
{
    const QString current = currentVersion();
    if (changelog) {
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
    show(changelog ? changelog->released() : QList<Changelog::Release>{}, localized("Change History"));
}

QWidget* window()
{
    return shownWindow();
}

} // namespace Velmor::WhatsNew
