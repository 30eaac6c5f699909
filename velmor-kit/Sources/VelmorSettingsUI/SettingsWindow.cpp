#include "VelmorSettingsUI/SettingsWindow.h"

#include "VelmorSettingsUI/WindowFrameAutosave.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace Velmor::SettingsWindow {

namespace {
QRect fallbackArea()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return QRect(0, 0, 1280, 800);
}

QList<QRect> availableAreas()
{
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}
} // namespace

QWidget* make(QWidget* content, const QString& title, const QSize& size, const QSize& minSize,
              const std::optional<QString>& autosaveName)
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("SettingsWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    // A minimum larger than the screen would push the title bar or the bottom off it.
    window->setMinimumSize(minSize.boundedTo(WindowFrameAutosave::usableArea(fallbackArea()).size()));

    const std::optional<QRect> saved =
        autosaveName ? WindowFrameAutosave::savedFrame(*autosaveName) : std::optional<QRect>();
    // setGeometry places the window's own area; the window manager adds its frame around it.
    window->setGeometry(
        WindowFrameAutosave::placement(saved, size, window->minimumSize(), availableAreas(), fallbackArea()));
    if (autosaveName)
        new WindowFrameAutosave(window, *autosaveName);
    return window;
}

} // namespace Velmor::SettingsWindow
