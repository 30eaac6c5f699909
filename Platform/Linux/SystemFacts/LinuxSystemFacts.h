#pragma once

#include "Platform/SystemFacts/SystemFacts.h"

namespace Platform {

// Reads the firmware's product name from sysfs, the processor's brand from /proc/cpuinfo, memory and
// processors from sysconf, the system's name from os-release (through QSysInfo) and free space from
// statvfs (through QStorageInfo). The root lets tests read the two files from a fixture folder.
class LinuxSystemFacts : public SystemFacts {
public:
    explicit LinuxSystemFacts(QString root = QString());

    std::optional<QString> hardwareModel() const override;
    std::optional<QString> processorBrand() const override;
    std::uint64_t physicalMemoryBytes() const override;
    int processorCount() const override;
    QString operatingSystemVersion() const override;
    std::optional<std::uint64_t> availableCapacity(const QString& path) const override;

private:
    QString m_root;
};

} // namespace Platform
