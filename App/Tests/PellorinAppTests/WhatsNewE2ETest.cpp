#include "PellorinProcess.h"

#include "BuildInfo.h"
#include "TestSupport/X11Peers.h"
#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>

using namespace PellorinTest;

namespace {

const QString lastSeenKey = QStringLiteral("velmorkit.whatsNew.lastSeenVersion");

bool windowNamed(const QString& name)
{
    return !X11Peers::searchWindows({QStringLiteral("--name"), name}).isEmpty();
}

QVariant setting(const PellorinProcess& app, const QString& key)
{
    return QSettings(app.settingsPath(), QSettings::IniFormat).value(key);
}

void presetSettings(const PellorinProcess& app, const QList<std::pair<QString, QVariant>>& values)
{
    QDir().mkpath(QFileInfo(app.settingsPath()).path());
    QFile::setPermissions(QFileInfo(app.settingsPath()).path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSettings settings(app.settingsPath(), QSettings::IniFormat);
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
    settings.sync();
}

} // namespace

TEST(WhatsNewE2ETest, AfterAnUpdateTheNewsAppearOnceAndTheVersionIsRecorded)
{
    PellorinProcess app;
    // The consent question would come first; it is answered already.
    presetSettings(app,
                   {{"hasCompletedOnboarding", true}, {"errorReportsAsked", true}, {lastSeenKey, "0.0.1"}});
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([] { return windowNamed("What's New"); }, 20000)) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return setting(app, lastSeenKey).toString() == BuildInfo::version; }, 10000));
    EXPECT_TRUE(app.waitForLog("проверка выключена"))
        << "an unconfigured build says that update checks are off";
    EXPECT_TRUE(app.stop(SIGTERM));
}

TEST(WhatsNewE2ETest, FreshProfileShowsNothingAndRecordsTheVersion)
{
    PellorinProcess app;
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return setting(app, lastSeenKey).toString() == BuildInfo::version; }, 10000));
    // Past the moment the news would have come.
    waitUntil([] { return false; }, 2500);
    EXPECT_FALSE(windowNamed("What's New"));
    EXPECT_TRUE(app.stop(SIGTERM));
}
