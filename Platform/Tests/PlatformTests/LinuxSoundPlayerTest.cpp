#include "Platform/Linux/Sound/LinuxSoundPlayer.h"

#include "Platform/Fake/SystemLog/FakeSystemLog.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace Platform;

namespace {

// The player's lines take the program's log path; with no log file writer installed, as here, they are
// the system log's error lines.
class LinuxSoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { Platform::SystemLog::install(log); }
    void TearDown() override { Platform::SystemLog::install(nullptr); }

    QStringList lines() const
    {
        QStringList texts;
        for (const FakeSystemLog::Entry& entry : log->entries()) {
            EXPECT_EQ(entry.level, LogLevel::Error) << entry.message.toStdString();
            EXPECT_EQ(entry.category, QStringLiteral("sound"));
            texts << entry.message;
        }
        return texts;
    }

    std::shared_ptr<FakeSystemLog> log = std::make_shared<FakeSystemLog>();
};

} // namespace

// The real player over libcanberra. Test machines usually have no sound card: then every sound is
// silent and the player says so once, whatever is asked of it.
TEST_F(LinuxSoundPlayerTest, PlaysOrStaysSilentWithOneLogLine)
{
    LinuxSoundPlayer player;
    const QString sound = QStringLiteral("/usr/share/sounds/freedesktop/stereo/message-new-instant.oga");
    for (int index = 0; index < 5; ++index)
        player.play(sound, 0.4);
    player.play(QStringLiteral("/nonexistent/sound.oga"), 1.0);
    player.waitForIdle();
    const QStringList logged = lines();
    if (!player.isAvailable()) {
        ASSERT_EQ(logged.size(), 1) << logged.join(u'\n').toStdString();
        EXPECT_TRUE(logged[0].startsWith(QStringLiteral("No audio device")));
    } else {
        EXPECT_LE(logged.size(), 1) << logged.join(u'\n').toStdString();
    }
}

namespace {

// What the process writes to its standard error while `run` runs.
template <typename Run>
QByteArray standardErrorOf(Run run)
{
    std::fflush(stderr);
    char path[] = "/tmp/sound-stderr-XXXXXX";
    const int capture = ::mkstemp(path);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture, STDERR_FILENO);
    run();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QFile file(QString::fromLocal8Bit(path));
    const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    ::close(capture);
    ::unlink(path);
    return written;
}

} // namespace

// Without a sound device, the first sound finds that out; the copies after it try nothing and write
// nothing anywhere, until the sound settings change and the next sound tries once more.
TEST_F(LinuxSoundPlayerTest, WithoutADeviceLaterSoundsAreNotTriedUntilARetry)
{
    LinuxSoundPlayer player;
    const QString sound = QStringLiteral("/usr/share/sounds/freedesktop/stereo/message-new-instant.oga");
    ASSERT_TRUE(QFileInfo(sound).isReadable());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QFileInfo::exists(QStringLiteral("/dev/snd")) ||
        (!runtime.isEmpty() && (QFileInfo::exists(runtime + QStringLiteral("/pulse/native")) ||
                                QFileInfo::exists(runtime + QStringLiteral("/pipewire-0")))))
        GTEST_SKIP() << "this machine has a sound device or server";
    player.play(sound, 0.4);
    player.waitForIdle();
    ASSERT_FALSE(player.isAvailable());
    const QByteArray later = standardErrorOf([&] {
        for (int copy = 0; copy < 20; ++copy)
            player.play(sound, 0.4);
        player.waitForIdle();
    });
    EXPECT_TRUE(later.isEmpty()) << later.constData();
    EXPECT_EQ(lines().size(), 1) << lines().join(u'\n').toStdString();

    player.retry();
    player.play(sound, 0.4);
    player.waitForIdle();
    EXPECT_FALSE(player.isAvailable());
    EXPECT_EQ(lines().size(), 2) << "tried again and told again, once";
}
