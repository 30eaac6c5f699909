/*
 * Gathers the facts about the running program from Qt, the build information and the process
 * itself, with empty texts turned into absent values.
 */
#include "VelmorDiagnostics/AppBundle.h"

#include "BuildInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>

namespace Velmor {

namespace {

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

std::optional<QString> AppBundle::installedRoot(const QString& executablePath)
{
    for (const char* root : {"/usr", "/opt"}) {
        const QString folder = QString::fromLatin1(root);
        // The added slash keeps the match to whole folder names: "/usr/bin/app" gives "/usr",
        // while "/usrlocal/app" gives nothing.
        if (executablePath.startsWith(folder + QLatin1Char('/')))
            return folder;
    }
    return std::nullopt;
}

QString AppBundle::processName()
{
    return QString::fromLocal8Bit(program_invocation_short_name);
}

AppBundle AppBundle::main()
{
    AppBundle bundle;
    const bool haveApp = QCoreApplication::instance() != nullptr;
    bundle.name = nonEmpty(QCoreApplication::applicationName());
    bundle.identifier = nonEmpty(QString::fromUtf8(BuildInfo::bundleIdentifier));
    bundle.shortVersion = nonEmpty(QCoreApplication::applicationVersion());
    if (!bundle.shortVersion)
        bundle.shortVersion = nonEmpty(QString::fromUtf8(BuildInfo::version));
    bundle.version = nonEmpty(QString::fromUtf8(BuildInfo::build));
    // Qt knows the file path only once the application object exists; before that the kernel's
    // link to the executable is resolved, so main() works without one.
    bundle.executablePath = haveApp ? QCoreApplication::applicationFilePath()
                                    : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return bundle;
}

} // namespace Velmor
