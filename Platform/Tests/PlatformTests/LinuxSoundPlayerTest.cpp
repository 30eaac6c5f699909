#include "Platform/Sound/LinuxSoundPlayer.h"

#include <QFileInfo>
#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Platform;

// The real player over libcanberra. Test machines usually have no sound card: then every sound is
// silent and the player says so once, whatever is asked of it.
TEST(LinuxSoundPlayerTest, PlaysOrStaysSilentWithOneLogLine)
{
    QMutex mutex;
    QStringList lines;
    {
        LinuxSoundPlayer player([&](const QString& line) {
            QMutexLocker lock(&mutex);
            lines << line;
        });
        const QString sound = QStringLiteral("/usr/share/sounds/freedesktop/stereo/message-new-instant.oga");
        for (int index = 0; index < 5; ++index)
            player.play(sound, 0.4);
        player.play(QStringLiteral("/nonexistent/sound.oga"), 1.0);
        player.waitForIdle();
        QMutexLocker lock(&mutex);
        if (!player.isAvailable()) {
            ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("No audio device")));
        } else {
            EXPECT_LE(lines.size(), 1) << lines.join(u'\n').toStdString();
        }
    }
}
