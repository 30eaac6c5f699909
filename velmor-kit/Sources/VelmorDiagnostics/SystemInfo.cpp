/*
 * Turns machine and installation facts into a flat map of strings for reports. Facts that can be
 * absent become placeholders instead of dropped entries, so the set of keys stays the same on
 * every machine.
 */
#include "VelmorDiagnostics/SystemInfo.h"

#include "Platform/SystemFacts/SystemFacts.h"

#include <QDir>

namespace Velmor {

namespace {

const QString unknown = QStringLiteral("unknown");

QMap<QString, QString> collectWith(const Platform::SystemFacts& facts, const AppBundle& bundle,
                                   const QString& homeFolder, const QString& chip, const QString& ramGB)
{
    return {
        {QStringLiteral("model"), facts.hardwareModel().value_or(unknown)},
        {QStringLiteral("chip"), chip},
        {QStringLiteral("ram_gb"), ramGB},
        {QStringLiteral("cpu_cores"), QString::number(facts.processorCount())},
        {QStringLiteral("macos"), facts.operatingSystemVersion()},
        {QStringLiteral("app_version"), SystemInfo::appVersion(bundle)},
        {QStringLiteral("app_path"), SystemInfo::appPath(bundle)},
        {QStringLiteral("free_disk_gb"), SystemInfo::freeDiskGB(facts, homeFolder)},
    };
}

} // namespace

QMap<QString, QString> SystemInfo::collect(const Platform::SystemFacts& facts, const AppBundle& bundle,
                                           const QString& homeFolder)
{
    return collectWith(facts, bundle, homeFolder, chip(facts), ramGB(facts.physicalMemoryBytes()));
}

QString SystemInfo::chip(const Platform::SystemFacts& facts)
{
    return facts.processorBrand().value_or(unknown);
}

QString SystemInfo::ramGB(std::uint64_t physicalMemoryBytes)
{
    // Shifting by 30 divides by 2^30 and drops the rest: 17179869184 bytes give "16", and
    // 16500000000 give "15".
    return QString::number(physicalMemoryBytes >> 30);
}

QString SystemInfo::freeDiskGB(const Platform::SystemFacts& facts, const QString& homeFolder)
{
    const auto available = facts.availableCapacity(homeFolder);
    // Divides by 10^9, unlike the memory figure: 256999999999 bytes give "256". A full disk reads
    // "0", which stays distinct from the "?" of a failed query.
    return available ? QString::number(*available / 1'000'000'000ull) : QStringLiteral("?");
}

QString SystemInfo::appVersion(const AppBundle& bundle)
{
    const QString unknownPart = QStringLiteral("?");
    // Both values go in with one arg() call, so a "%2" inside the first isn't expanded. Short
    // version 2.1 without a build gives "2.1 (?)".
    return QStringLiteral("%1 (%2)").arg(bundle.shortVersion.value_or(unknownPart),
                                         bundle.version.value_or(unknownPart));
}

QString SystemInfo::appPath(const AppBundle& bundle)
{
    return AppBundle::installedRoot(bundle.executablePath).value_or(QStringLiteral("other"));
}

} // namespace Velmor
