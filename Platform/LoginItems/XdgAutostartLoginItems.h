#pragma once

#include "Platform/LoginItems/LoginItems.h"

namespace Platform {

// The XDG autostart entry $XDG_CONFIG_HOME/autostart/<id>.desktop: on while the file exists and is not
// marked Hidden=true. Desktop sessions start what they find there; no approval is ever needed.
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
    // Whether a desktop entry's text marks it hidden (Hidden=true in its [Desktop Entry] group).
    static bool isHidden(const QByteArray& contents);

private:
    QString m_desktopId;
    QString m_name;
    QString m_executable;
};

} // namespace Platform
