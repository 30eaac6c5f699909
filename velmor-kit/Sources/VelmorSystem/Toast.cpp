/*
 * Shows a short message in a panel of its own and removes it after a time that depends on the
 * detail. show() builds the view, wraps it in a panel, places it and starts a timer; expire() then
 * fades the panel out where it is translucent, and finish() hides it and deletes the toast. A
 * single shared pointer names the current toast, and the later steps check it to see whether a
 * newer one has taken over.
 */
#include "VelmorSystem/Toast.h"

#include "VelmorSystem/ScreenSelection.h"
#include "VelmorSystem/ToastView.h"

#include <QAccessible>
#include <QPropertyAnimation>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

namespace Velmor {

namespace {
// The QPointer turns null by itself when the toast is deleted, so current() doesn't return a
// deleted object.
QPointer<Toast>& currentToast()
{
    static QPointer<Toast> toast;
    return toast;
}

// Counts grapheme clusters, not UTF-16 units: a letter with a combining accent or an emoji made of
// a surrogate pair counts once.
qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}
} // namespace

Toast::Toast(std::unique_ptr<FloatingPanel> panel)
    : m_panel(std::move(panel))
{
}

Toast::~Toast() = default;

Toast* Toast::current()
{
    return currentToast();
}

// A detail of 40 characters gives 2200 + 35 * 40 = 3600 ms. From 138 characters on the sum passes
// 7000 ms and is capped.
std::chrono::milliseconds Toast::displayTime(const std::optional<QString>& detail)
{
    const qsizetype characters = detail ? characterCount(*detail) : 0;
    const auto time = baseDisplayTime + perDetailCharacter * characters;
    return std::min<std::chrono::milliseconds>(time, maximumDisplayTime);
}

QString Toast::announcement(const QString& title, const std::optional<QString>& detail)
{
    return detail ? title + QStringLiteral(". ") + *detail : title;
}

void Toast::show(Platform::Screens& screens, const QString& title, const std::optional<QString>& detail,
                 const QString& symbol, WindowSharingType sharingType)
{
    // The old toast is only hidden here. Its own timer still runs, and expire() deletes it once it
    // finds it is no longer current.
    if (Toast* previous = currentToast())
        previous->m_panel->hide();

    QWidget* view = ToastView::make(title, detail, symbol);
    // make() returns the view at its final size, so the panel can be created and fixed to it
    // before anything is shown.
    const QSize size = view->size();
    auto panel = std::make_unique<FloatingPanel>(screens, QRect(QPoint(0, 0), size), WindowLevel::statusBar,
                                                 /*focusable*/ false, /*clickable*/ false, /*shadow*/ true,
                                                 /*transient*/ false, /*movable*/ false, /*resizable*/ false);
    auto* layout = new QVBoxLayout(panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    panel->setFixedSize(size);
    panel->setSharingType(sharingType);
    const QString text = announcement(title, detail);
    panel->setWindowTitle(text);
    panel->setAccessibleName(text);
    panel->setObjectName(QStringLiteral("Toast"));

    // The toast has no parent and owns the panel; it lives until expire() or finish() calls
    // deleteLater().
    auto* toast = new Toast(std::move(panel));
    FloatingPanel* surface = toast->m_panel.get();
    currentToast() = toast;

    const std::optional<Platform::ScreenInfo> screen = ScreenSelection::underMouse(screens);
    const QRect visible = screen ? screen->visibleFrame : QRect();
    // Centred across the visible frame and lifted from its lower edge. For a frame of 1920 x 1040
    // at 0,0 and a toast of 300 x 50, x is 960 - 150 = 810 and y is 1040 - 60 - 50 = 930.
    const int x = visible.x() + visible.width() / 2 - size.width() / 2;
    const int y = visible.y() + visible.height() - distanceFromBottom - size.height();
    surface->move(x, y);

    const bool fades = surface->isTranslucent();
    // Set before show(), or the panel would flash at full opacity before fading in.
    surface->setWindowOpacity(fades ? 0.0 : 1.0);
    surface->show();

    QAccessibleEvent alert(surface, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);

    if (fades) {
        auto* fadeIn = new QPropertyAnimation(surface, "windowOpacity", toast);
        fadeIn->setDuration(static_cast<int>(fadeInTime.count()));
        fadeIn->setEndValue(1.0);
        fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The time runs from here, so the fade-in is part of it and the fade-out comes on top. With
    // the toast as context, the timer is dropped if the toast is deleted first.
    QTimer::singleShot(displayTime(detail), Qt::PreciseTimer, toast, [toast] { toast->expire(); });
}

void Toast::expire()
{
    if (currentToast() != this) {
        deleteLater();
        return;
    }
    if (!m_panel->isTranslucent()) {
        finish();
        return;
    }
    auto* fadeOut = new QPropertyAnimation(m_panel.get(), "windowOpacity", this);
    fadeOut->setDuration(static_cast<int>(fadeOutTime.count()));
    fadeOut->setEndValue(0.0);
    connect(fadeOut, &QPropertyAnimation::finished, this, &Toast::finish);
    fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
}

// A newer toast may have appeared during the fade-out, so the shared pointer is cleared only if it
// still names this one. deleteLater() is needed because this can run from a signal of an animation
// that the toast owns.
void Toast::finish()
{
    m_panel->hide();
    if (currentToast() == this)
        currentToast() = nullptr;
    deleteLater();
}

} // namespace Velmor
