#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace Platform {

// Facts about the machine that accompany error reports. None names the user or the machine.
class SystemFacts {
public:
    virtual ~SystemFacts() = default;

    // The hardware model ("ThinkPad X1 Carbon Gen 9"); absent when the firmware doesn't say.
    virtual std::optional<QString> hardwareModel() const = 0;
    // The processor's brand text ("Intel(R) Core(TM) i7-1185G7 @ 3.00GHz"); absent when unknown.
    virtual std::optional<QString> processorBrand() const = 0;
    virtual std::uint64_t physicalMemoryBytes() const = 0;
    virtual int processorCount() const = 0;
    // The operating system's name and version ("Debian GNU/Linux 12 (bookworm)").
    virtual QString operatingSystemVersion() const = 0;
    // Bytes available to an unprivileged user on the volume that holds the path.
    virtual std::optional<std::uint64_t> availableCapacity(const QString& path) const = 0;
};

} // namespace Platform
