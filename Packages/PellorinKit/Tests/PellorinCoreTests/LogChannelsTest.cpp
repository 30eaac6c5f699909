/*
 * Writes through three log channels into a fake system log and reads the entries back, checking
 * subsystem, category, level and text.
 */
#include "PellorinCore/Log.h"

#include "Platform/Fake/SystemLog/FakeSystemLog.h"

#include <gtest/gtest.h>

using namespace Pellorin;

TEST(PellorinLogTest, ChannelsWriteWithSubsystemAndCategory)
{
    auto fake = std::make_shared<Platform::FakeSystemLog>();
    // Must come before the writes, so that they land in the fake; the test keeps its own pointer
    // to read them.
    Platform::SystemLog::install(fake);
    PellorinLog::storage().notice(QStringLiteral("Skipping item of unknown kind blob"));
    PellorinLog::capture().info(QStringLiteral("Captured 2 flavors: public.utf8-plain-text"));
    PellorinLog::paste().error(QStringLiteral("x"));
    const auto entries = fake->entries();
    ASSERT_EQ(entries.size(), 3u);
    // A notice is recorded at the Default level.
    EXPECT_EQ(entries[0],
              (Platform::FakeSystemLog::Entry{QStringLiteral("app.pellorin.mac"), QStringLiteral("storage"),
                                              Platform::LogLevel::Default,
                                              QStringLiteral("Skipping item of unknown kind blob")}));
    EXPECT_EQ(entries[1].category, QStringLiteral("capture"));
    EXPECT_EQ(entries[1].level, Platform::LogLevel::Info);
    EXPECT_EQ(entries[2].category, QStringLiteral("paste"));
    EXPECT_EQ(entries[2].level, Platform::LogLevel::Error);
    // Compares addresses: repeated calls must return the same channel object.
    EXPECT_EQ(&PellorinLog::storage(), &PellorinLog::storage());
}
