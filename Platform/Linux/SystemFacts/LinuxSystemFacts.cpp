/*
 * Collects facts about the machine from kernel files, sysconf() and Qt, asking afresh at each
 * call. The two facts read from files go through readFile() below m_root; the others describe the
 * running system whatever the root is. A fact that cannot be had comes back absent, as 0 for
 * memory or as 1 for the processor count.
 */
#include "Platform/Linux/SystemFacts/LinuxSystemFacts.h"

#include <QFile>
#include <QStorageInfo>
#include <QSysInfo>

#include <unistd.h>

namespace Platform {

namespace {

// Small text files of the kernel: read at most this much.
constexpr qint64 maxFactBytes = 1 << 20;

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A longer file is cut at the limit without notice, and a read error after a successful open
    // gives empty bytes, not an absent value.
    return file.read(maxFactBytes);
}

} // namespace

LinuxSystemFacts::LinuxSystemFacts(QString root)
    : m_root(std::move(root))
{
}

std::optional<QString> LinuxSystemFacts::hardwareModel() const
{
    const auto bytes = readFile(m_root + QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    if (!bytes)
        return std::nullopt;
    // The firmware's text up to its first zero byte, without the line feed sysfs adds.
    QByteArray text = *bytes;
    if (const qsizetype zero = text.indexOf('\0'); zero >= 0)
        text.truncate(zero);
    return QString::fromUtf8(text).trimmed();
}

std::optional<QString> LinuxSystemFacts::processorBrand() const
{
    const auto bytes = readFile(m_root + QStringLiteral("/proc/cpuinfo"));
    if (!bytes)
        return std::nullopt;
    // x86 says "model name", ARM says "Model" or only "Hardware"; the first that appears wins.
    static const char* const keys[] = {"model name", "Model", "Hardware", "cpu model"};
    const QList<QByteArray> lines = bytes->split('\n');
    // The keys form the outer loop, so their order decides, not the order of the lines: a "Model"
    // line wins over a "Hardware" line above it.
    for (const char* key : keys) {
        for (const QByteArray& line : lines) {
            const qsizetype colon = line.indexOf(':');
            // The whole key must match, case included, so the numeric "model" line of x86 is not
            // taken for "model name".
            if (colon < 0 || line.left(colon).trimmed() != key)
                continue;
            return QString::fromUtf8(line.mid(colon + 1).trimmed());
        }
    }
    return std::nullopt;
}

std::uint64_t LinuxSystemFacts::physicalMemoryBytes() const
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf() answers -1 for what it does not know. Both factors are widened first because the
    // product can exceed a 32-bit long: 2,000,000 pages of 4096 bytes are 8,192,000,000.
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
}

int LinuxSystemFacts::processorCount() const
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 1;
}

QString LinuxSystemFacts::operatingSystemVersion() const
{
    return QSysInfo::prettyProductName();
}

std::optional<std::uint64_t> LinuxSystemFacts::availableCapacity(const QString& path) const
{
    const QStorageInfo storage(path);
    // A negative count must stop here, as the cast below would turn it into a huge capacity.
    if (!storage.isValid() || !storage.isReady() || storage.bytesAvailable() < 0)
        return std::nullopt;
    return std::uint64_t(storage.bytesAvailable());
}

} // namespace Platform
