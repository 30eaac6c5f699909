#pragma once

#include <QSize>
#include <QString>

#include <optional>

class QWidget;

namespace Velmor {

// Puts a settings view into an ordinary top-level window. Closing the window only hides it: whoever made
// it decides how long it lives.
namespace SettingsWindow {

// `size` is the window's own area at first; `minSize` the smallest the user can make it. With an
// autosave name the window opens where and as large as it was last (on a screen that is there now,
// else centred) and keeps that up to date; without one it opens centred. The window is not shown.
QWidget* make(QWidget* content, const QString& title, const QSize& size, const QSize& minSize,
              const std::optional<QString>& autosaveName);

} // namespace SettingsWindow

} // namespace Velmor
