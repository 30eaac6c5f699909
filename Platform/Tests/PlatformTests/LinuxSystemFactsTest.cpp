/*
 * Checks the hardware, memory, processor and disk facts read on Linux. Most tests build a small
 * file tree in a temporary directory and hand its path to LinuxSystemFacts as the root, so the
 * kernel files hold exactly what the test wrote. The files have to be in place before the facts
 * object is made. The last test gives no root and can only check that the real machine's answers
 * are plausible.
 */
#include "Platform/Linux/SystemFacts/LinuxSystemFacts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Platform {
namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Opening a QFile for writing creates the file but not its directories; cutting at the last
    // slash turns "/r/proc/cpuinfo" into "/r/proc".
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    // A failed ASSERT returns from this helper only; the calling test is marked failed but runs
    // on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(LinuxSystemFactsTest, ReadsTheFirmwareModelAndTheProcessorBrandFromTheKernelFiles)
{
    QTemporaryDir root;
    writeFile(root.path() + QStringLiteral("/sys/devices/virtual/dmi/id/product_name"),
              "ThinkPad X1 Carbon\n");
    // "model" with the value 140 stands before "model name", so matching a key by its beginning
    // would give the wrong brand.
    writeFile(root.path() + QStringLiteral("/proc/cpuinfo"),
              "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 140\n"
              "model name\t: Intel(R) Core(TM) i7-1185G7 @ 3.00GHz\n\nprocessor\t: 1\n"
              "model name\t: Intel(R) Core(TM) i7-1185G7 @ 3.00GHz\n");
    const LinuxSystemFacts facts(root.path());
    EXPECT_EQ(facts.hardwareModel(), QStringLiteral("ThinkPad X1 Carbon"));
    EXPECT_EQ(facts.processorBrand(), QStringLiteral("Intel(R) Core(TM) i7-1185G7 @ 3.00GHz"));
}

TEST(LinuxSystemFactsTest, ArmBoardsNameTheirModelDifferently)
{
    QTemporaryDir root;
    writeFile(root.path() + QStringLiteral("/proc/cpuinfo"),
              "processor\t: 0\nBogoMIPS\t: 108.00\n\nHardware\t: BCM2835\nModel\t\t: Raspberry Pi 4 Model B "
              "Rev 1.4\n");
    // Firmware text cut at a zero byte; invalid UTF-8 does not fail.
    writeFile(root.path() + QStringLiteral("/sys/devices/virtual/dmi/id/product_name"),
              QByteArray("Board \xff\0junk", 12));
    const LinuxSystemFacts facts(root.path());
    // There is no "model name" line here, so the brand comes from "Model", not from "Hardware"
    // above it.
    EXPECT_EQ(facts.processorBrand(), QStringLiteral("Raspberry Pi 4 Model B Rev 1.4"));
    // The array's explicit length of 12 carries the bytes past the zero into the file; the 0xff
    // before it becomes U+FFFD.
    EXPECT_EQ(facts.hardwareModel(), QStringLiteral("Board \uFFFD"));
}

TEST(LinuxSystemFactsTest, MissingFilesGiveNoValue)
{
    QTemporaryDir root;
    writeFile(root.path() + QStringLiteral("/proc/cpuinfo"), "processor\t: 0\n");
    const LinuxSystemFacts facts(root.path());
    EXPECT_FALSE(facts.hardwareModel());
    EXPECT_FALSE(facts.processorBrand());
    EXPECT_FALSE(facts.availableCapacity(root.path() + QStringLiteral("/does/not/exist")));
}

TEST(LinuxSystemFactsTest, ThisMachinesFacts)
{
    const LinuxSystemFacts facts;
    EXPECT_GT(facts.physicalMemoryBytes(), 0u);
    EXPECT_GE(facts.processorCount(), 1);
    EXPECT_FALSE(facts.operatingSystemVersion().isEmpty());
    const auto available = facts.availableCapacity(QDir::homePath());
    // Stops here when there is no value, since the next line dereferences it.
    ASSERT_TRUE(available);
    EXPECT_GT(*available, 0u);
}

} // namespace
} // namespace Platform
