#pragma once

#include "Platform/LoginItems/LoginItems.h"

namespace Platform {

// The XDG autostart entry $XDG_CONFIG_HOME/autostart/<id>.desktop: on while the file exists and is
// neither marked Hidden=true nor switched off by GNOME (X-GNOME-Autostart-enabled=false). Switching it on
// writes the whole entry again. Desktop sessions start what they find there; no approval is ever needed.
// TryExec names the program, so a session skips the entry once the program is removed.
class XdgAutostartLoginItems : public LoginItems {
public:
    XdgAutostartLoginItems(QString desktopId, QString name, QString executable);

    Status status() override;
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;
    void openSystemSettings() override;

    QString filePath() const;
    QString fileContents() const;

    // One Exec argument, quoted and escaped as desktop entries want it.
    static QString quotedExecArgument(const QString& argument);
    // A string value escaped as desktop entries want it (backslash, line break, tab).
    static QString escapedValue(const QString& value);
    // Whether a desktop entry's text switches it off (in its [Desktop Entry] group).
    static bool isSwitchedOff(const QByteArray& contents);

private:
    QString m_desktopId;
    QString m_name;
    QString m_executable;
};

} // namespace Platform
