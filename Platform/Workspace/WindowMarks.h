#pragma once

#include <QString>
#include <QStringList>

namespace Platform {

// What a window tells of the application it belongs to. Desktops mark windows in several ways, and a
// program may set any of them or none: each is looked up against the installed desktop files.
struct WindowMarks {
    // Names that are meant to be the desktop-file id: GTK's _GTK_APPLICATION_ID, KDE's
    // _KDE_NET_WM_DESKTOP_FILE, a Wayland app_id. Most important first.
    QStringList applicationIds;
    // X11's WM_CLASS class and instance; on Wayland the app_id again, which programs often set to their
    // class or program name instead of their desktop-file id.
    QString windowClass;
    QString instance;

    bool isEmpty() const { return applicationIds.isEmpty() && windowClass.isEmpty() && instance.isEmpty(); }
    bool operator==(const WindowMarks&) const = default;
};

} // namespace Platform
