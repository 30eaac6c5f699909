/*
 * Turns the constants of BuildInfo into the version texts for display.
 */
#include "Settings/AppInfo.h"

#include "BuildInfo.h"

#include <QCoreApplication>

namespace Pellorin::AppInfo {

namespace {
QString orDash(const char* value)
{
    // Trimmed first, so a value of nothing but spaces counts as none.
    const QString text = QString::fromUtf8(value).trimmed();
    return text.isEmpty() ? QStringLiteral("\u2014") : text;
}
} // namespace

QString version()
{
    return orDash(BuildInfo::version);
}

QString build()
{
    return orDash(BuildInfo::build);
}

QString versionLine()
{
    // versionText goes in as it stands, without the dash for an empty value.
    return QCoreApplication::translate("Settings", "Version %1")
        .arg(QString::fromUtf8(BuildInfo::versionText));
}

} // namespace Pellorin::AppInfo
