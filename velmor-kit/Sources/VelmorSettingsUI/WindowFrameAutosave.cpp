#include "VelmorSettingsUI/WindowFrameAutosave.h"

#include "VelmorSystem/UserDefaults.h"

#include <QEvent>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cmath>

namespace Velmor {

namespace {
constexpr std::chrono::milliseconds saveDelay{300};
// Part of a restored window that must lie on a screen: enough of its top to grab and move it.
constexpr int visibleMargin = 40;
constexpr int maximumSide = 100000;
// Room left above a window for the title bar the window manager adds.
constexpr int titleAllowance = 40;
} // namespace

WindowFrameAutosave::WindowFrameAutosave(QWidget* window, const QString& name)
    : QObject(window)
    , m_window(window)
    , m_name(name)
    , m_debounce(new QTimer(this))
{
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(saveDelay);
    connect(m_debounce, &QTimer::timeout, this, &WindowFrameAutosave::saveNow);
    window->installEventFilter(this);
}

WindowFrameAutosave::~WindowFrameAutosave() = default;

QString WindowFrameAutosave::key(const QString& name)
{
    return QStringLiteral("velmorkit.windowFrame.") + name;
}

QString WindowFrameAutosave::encode(const QRect& frame)
{
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

std::optional<QRect> WindowFrameAutosave::decode(const QString& text)
{
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok || std::abs(values[i]) > maximumSide)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

std::optional<QRect> WindowFrameAutosave::savedFrame(const QString& name)
{
    const auto settings = UserDefaults::open();
    const QVariant value = settings->value(key(name));
    if (!value.isValid())
        return std::nullopt;
    return decode(value.toString());
}

void WindowFrameAutosave::saveFrame(const QString& name, const QRect& frame)
{
    const auto settings = UserDefaults::open();
    settings->setValue(key(name), encode(frame));
}

QRect WindowFrameAutosave::usableArea(const QRect& availableArea)
{
    // The frame is placed by its inner area; the window manager puts its title bar above that.
    return availableArea.adjusted(0, qMin(titleAllowance, availableArea.height() / 4), 0, 0);
}

QRect WindowFrameAutosave::fitted(QRect frame, const QRect& availableArea)
{
    const QRect area = usableArea(availableArea);
    if (frame.width() <= area.width() && frame.height() <= area.height())
        return frame;
    frame.setSize(frame.size().boundedTo(area.size()));
    frame.moveLeft(qBound(area.left(), frame.left(), area.right() + 1 - frame.width()));
    frame.moveTop(qBound(area.top(), frame.top(), area.bottom() + 1 - frame.height()));
    return frame;
}

QRect WindowFrameAutosave::placement(const std::optional<QRect>& saved, const QSize& size,
                                     const QSize& minSize, const QList<QRect>& availableAreas,
                                     const QRect& fallbackArea)
{
    if (saved) {
        QRect frame = *saved;
        frame.setSize(frame.size().expandedTo(minSize));
        // Its title strip must be on a screen that is there now, or the user could not reach it.
        const QRect grip(frame.x(), frame.y(), frame.width(), qMin(frame.height(), visibleMargin));
        for (const QRect& area : availableAreas) {
            const QRect overlap = area.intersected(grip);
            if (overlap.width() >= qMin(visibleMargin, grip.width()) &&
                overlap.height() >= qMin(10, grip.height()))
                // Where it was put stays, unless that screen is now too small for it (a larger scale).
                return fitted(frame, area);
        }
    }
    // A screen too small for the minimum (a laptop at twice the scale) gets a window that fits it.
    const QRect area = usableArea(fallbackArea);
    QRect frame(QPoint(0, 0), size.expandedTo(minSize).boundedTo(area.size()));
    frame.moveCenter(area.center());
    return fitted(frame, fallbackArea);
}

void WindowFrameAutosave::saveNow()
{
    m_debounce->stop();
    if (!m_shown)
        return;
    const QRect frame = m_window->geometry();
    if (frame.isValid())
        saveFrame(m_name, frame);
}

bool WindowFrameAutosave::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            m_shown = true;
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_shown && m_window->isVisible())
                m_debounce->start();
            break;
        case QEvent::Close:
        case QEvent::Hide:
            // A move that has not been saved yet is saved now, before the window goes.
            if (m_debounce->isActive())
                saveNow();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Velmor
