#pragma once

#include "Platform/SystemFacts/SystemFacts.h"

namespace Platform {

// Facts set by the test.
class FakeSystemFacts : public SystemFacts {
public:
    std::optional<QString> model = QStringLiteral("Test Machine 1");
    std::optional<QString> brand = QStringLiteral("Test CPU @ 1.00GHz");
    std::uint64_t memory = 16ull << 30;
    int processors = 8;
    QString system = QStringLiteral("Test Linux 1");
    std::optional<std::uint64_t> available = 100'000'000'000ull;

    std::optional<QString> hardwareModel() const override { return model; }
    std::optional<QString> processorBrand() const override { return brand; }
    std::uint64_t physicalMemoryBytes() const override { return memory; }
    int processorCount() const override { return processors; }
    QString operatingSystemVersion() const override { return system; }
    std::optional<std::uint64_t> availableCapacity(const QString&) const override { return available; }
};

} // namespace Platform
