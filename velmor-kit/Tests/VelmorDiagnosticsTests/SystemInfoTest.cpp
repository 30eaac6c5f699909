/*
 * Checks the short texts that describe the machine and the program, and the listing of a folder's
 * files. SystemInfo::collect() turns a facts object, a bundle and a path into a map of strings,
 * with placeholders for unknown facts and sizes rounded down. Program paths are cut to an install
 * prefix, which keeps user folders out of the result. Fake facts give exact numbers to compare,
 * while the real Linux facts can only be checked for general properties; the inventory tests work
 * in a temporary folder.
 */
#include "VelmorDiagnostics/FileInventory.h"
#include "VelmorDiagnostics/SystemInfo.h"

#include "Platform/Fake/SystemFacts/FakeSystemFacts.h"
#include "Platform/Linux/SystemFacts/LinuxSystemFacts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Velmor {
namespace {

// Either version may be left out to test its placeholder; the path is always set, though it may be
// empty.
AppBundle bundle(std::optional<QString> shortVersion, std::optional<QString> version, QString path)
{
    AppBundle value;
    value.shortVersion = std::move(shortVersion);
    value.version = std::move(version);
    value.executablePath = std::move(path);
    return value;
}

// Memory is divided by 2^30 and disk space by 10^9: 17,179,869,184 bytes give 16, and
// 123,999,999,999 bytes give 123, not 124.
TEST(SystemInfoTest, CollectsTheEightFacts)
{
    Platform::FakeSystemFacts facts;
    facts.model = QStringLiteral("ThinkPad X1");
    facts.brand = QStringLiteral("Intel i7");
    facts.memory = 17'179'869'184ull;
    facts.processors = 8;
    facts.system = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    facts.available = 123'999'999'999ull;
    const auto info = SystemInfo::collect(
        facts, bundle(QStringLiteral("1.2"), QStringLiteral("45"), QStringLiteral("/usr/bin/pellorin")),
        QStringLiteral("/home/bob"));
    // The whole map is compared, so an extra or missing key fails too. The system text goes under
    // the key "macos" even when it names a Linux distribution.
    const QMap<QString, QString> expected{
        {QStringLiteral("model"), QStringLiteral("ThinkPad X1")},
        {QStringLiteral("chip"), QStringLiteral("Intel i7")},
        {QStringLiteral("ram_gb"), QStringLiteral("16")},
        {QStringLiteral("cpu_cores"), QStringLiteral("8")},
        {QStringLiteral("macos"), QStringLiteral("Debian GNU/Linux 12 (bookworm)")},
        {QStringLiteral("app_version"), QStringLiteral("1.2 (45)")},
        {QStringLiteral("app_path"), QStringLiteral("/usr")},
        {QStringLiteral("free_disk_gb"), QStringLiteral("123")},
    };
    EXPECT_EQ(info, expected);
}

TEST(SystemInfoTest, UnknownFactsHaveTheirPlaceholders)
{
    Platform::FakeSystemFacts facts;
    facts.model.reset();
    facts.brand.reset();
    facts.available.reset();
    const auto info =
        SystemInfo::collect(facts, bundle(std::nullopt, std::nullopt, QString()), QStringLiteral("/"));
    // Unknown facts keep their keys and get a placeholder, so the map has eight entries whatever
    // is missing.
    EXPECT_EQ(info.size(), 8);
    EXPECT_EQ(info.value(QStringLiteral("model")), QStringLiteral("unknown"));
    EXPECT_EQ(info.value(QStringLiteral("chip")), QStringLiteral("unknown"));
    EXPECT_EQ(info.value(QStringLiteral("app_version")), QStringLiteral("? (?)"));
    EXPECT_EQ(info.value(QStringLiteral("free_disk_gb")), QStringLiteral("?"));
    EXPECT_EQ(info.value(QStringLiteral("app_path")), QStringLiteral("other"));

    // An empty firmware text stays empty rather than "unknown".
    facts.model = QString();
    EXPECT_EQ(SystemInfo::collect(facts, AppBundle(), QStringLiteral("/")).value(QStringLiteral("model")),
              QString());
}

// One byte below 16 * 2^30 already gives 15, and one byte below 10^9 gives 0 for the disk.
TEST(SystemInfoTest, RoundsMemoryAndDiskDown)
{
    EXPECT_EQ(SystemInfo::ramGB(17'179'869'184ull), QStringLiteral("16"));
    EXPECT_EQ(SystemInfo::ramGB(17'179'869'183ull), QStringLiteral("15"));
    Platform::FakeSystemFacts facts;
    facts.available = 999'999'999ull;
    EXPECT_EQ(SystemInfo::freeDiskGB(facts, QStringLiteral("/")), QStringLiteral("0"));
    facts.available = 1'000'000'000ull;
    EXPECT_EQ(SystemInfo::freeDiskGB(facts, QStringLiteral("/")), QStringLiteral("1"));
}

TEST(SystemInfoTest, ReportsOnlyWhetherTheProgramIsInstalled)
{
    // The prefix counts only at the start of the path and only with something below it:
    // "/home/bob/usr/bin/pellorin" and plain "/usr" are both "other".
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/usr/bin/pellorin", "/usr"},           {"/usr/local/bin/pellorin", "/usr"},
        {"/opt/pellorin/pellorin", "/opt"},      {"/usr", "other"},
        {"/home/bob/usr/bin/pellorin", "other"}, {"/tmp/build/App/pellorin", "other"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemInfo::appPath(bundle(std::nullopt, std::nullopt, QString::fromUtf8(c.path))),
                  QString::fromUtf8(c.expected))
            << c.path;
}

// The values differ from machine to machine, so the test checks only what must hold everywhere.
TEST(SystemInfoTest, TheLinuxFactsAreThisMachines)
{
    const Platform::LinuxSystemFacts facts;
    const auto info = SystemInfo::collect(facts, AppBundle::main(), QDir::homePath());
    EXPECT_EQ(info.size(), 8);
    EXPECT_NE(info.value(QStringLiteral("ram_gb")), QStringLiteral("0"));
    EXPECT_EQ(info.value(QStringLiteral("chip")), SystemInfo::chip(facts));
    // No value may contain the home folder, as its path usually carries the user's name.
    for (auto it = info.begin(); it != info.end(); ++it)
        EXPECT_FALSE(it.value().contains(QDir::homePath())) << it.key().toStdString();
}

// gtest builds a new fixture for each test, so each starts with an empty folder, which
// QTemporaryDir removes afterwards.
class FileInventoryTest : public testing::Test {
protected:
    QTemporaryDir root;
    void write(const QString& relative, qint64 size)
    {
        const QString path = root.path() + QLatin1Char('/') + relative;
        // Creates the folders up to the last slash, so "c/d.bin" first makes "c" below the root.
        QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
        QFile file(path);
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes
        // on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
};

// The three visible files add up to 2048 + 1023 + 1,048,576 = 1,051,647 bytes, which rounds down
// to 1 MB. The dot file and the file inside a dot folder are left out of both list and total;
// counted in, they would raise it to 10 MB.
TEST_F(FileInventoryTest, ListsFilesUpToTheLimitAndCountsThemAll)
{
    write(QStringLiteral("a.bin"), 2048);
    write(QStringLiteral("b.bin"), 1023);
    write(QStringLiteral("c/d.bin"), 1'048'576);
    write(QStringLiteral(".hidden"), 5'000'000);
    write(QStringLiteral(".cache/e.bin"), 5'000'000);
    // The limit shortens only the list: two files are named, but the heading still counts three.
    EXPECT_EQ(FileInventory::list(root.path(), 2),
              QStringLiteral("всего 1 МБ, файлов 3\na.bin 2 КБ\nb.bin 0 КБ"));
    EXPECT_EQ(FileInventory::list(root.path(), 10),
              QStringLiteral("всего 1 МБ, файлов 3\na.bin 2 КБ\nb.bin 0 КБ\nc/d.bin 1024 КБ"));
}

TEST_F(FileInventoryTest, EmptyAndMissingFolders)
{
    // The heading keeps its line break even when no file follows it.
    EXPECT_EQ(FileInventory::list(root.path(), 5), QStringLiteral("всего 0 МБ, файлов 0\n"));
    EXPECT_EQ(FileInventory::list(root.path() + QStringLiteral("/missing"), 5), QStringLiteral("нет папки"));
    write(QStringLiteral("file"), 1);
    // A path that leads to a file gets the same answer as one that leads nowhere.
    EXPECT_EQ(FileInventory::list(root.path() + QStringLiteral("/file"), 5), QStringLiteral("нет папки"));
}

} // namespace
} // namespace Velmor
