/*
 * Checks that commands arriving as URLs are held until launch has finished, then run, and that
 * later ones run at once. The evidence is the log file, which may already hold earlier output, so
 * the test compares counts with a starting value instead of expecting fixed totals.
 */
#include "AppDelegate.h"
#include "BuildInfo.h"
#include "Support/AppSettings.h"
#include "FakeAppEnvironment.h"
#include "Platform/Fake/GlobalShortcuts/FakeGlobalShortcuts.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "VelmorDiagnostics/Log.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

QString logText()
{
    // Lines not yet written out would be missed without the flush. A file that cannot be opened
    // reads as empty text, which counts as no commands.
    Velmor::Log::flush();
    QFile file(Velmor::Log::fileURL());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// A URL that arrives while the program is still starting waits for the model instead of being lost.
TEST(AppDelegateURLTest, URLsOpenedBeforeLaunchHasFinishedRunAfterIt)
{
    PellorinTest::FakePlatform platform;
    QTemporaryDir dir;
    AppModel::Environment environment = PellorinTest::fakeAppEnvironment(platform);
    environment.settingsFile = dir.path() + QStringLiteral("/config/Pellorin.conf");
    environment.dataDirectory = dir.path() + QStringLiteral("/data/Pellorin");
    environment.pasteboard = std::make_shared<Platform::FakePasteboard>();
    environment.workspace = std::make_shared<Platform::FakeWorkspace>();
    environment.shortcuts = std::make_unique<Platform::FakeGlobalShortcuts>();
    // Alerts, toasts and beeps do nothing here, so the launch cannot stop at a message.
    environment.alert = [](const QString&, const QString&) {};
    environment.toast = [](const QString&, const QString&, bool) {};
    environment.beep = [] {};
    AppDelegate delegate(PellorinTest::fakeProgramParts(platform, std::move(environment)));
    delegate.model().settings().setHasCompletedOnboarding(true);

    const qsizetype before = logText().count(QStringLiteral("URL command: hide"));
    // With and without the trailing slash, both must be read as the same command; that is why the
    // count later rises by two.
    delegate.openURLs({QStringLiteral("pellorin://hide"), QStringLiteral("pellorin://hide/")});
    EXPECT_EQ(logText().count(QStringLiteral("URL command: hide")), before);

    EXPECT_EQ(delegate.applicationDidFinishLaunching({QStringLiteral("pellorin")}), std::nullopt);
    EXPECT_EQ(logText().count(QStringLiteral("URL command: hide")), before + 2);
    delegate.openURLs({QStringLiteral("pellorin://hide")});
    EXPECT_EQ(logText().count(QStringLiteral("URL command: hide")), before + 3);
    const QString log = logText();
    // The log can hold earlier starts, so the last start line is compared with the last command.
    EXPECT_LT(log.lastIndexOf(QString::fromUtf8(BuildInfo::startLine)),
              log.lastIndexOf(QStringLiteral("URL command: hide")));
}
