#include "PellorinProcess.h"

#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace PellorinTest;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether a copy made now is stored: the program records.
bool records(PellorinProcess& app, const QByteArray& text)
{
    return copyWithXclip(text) &&
           waitUntil([&] { return app.storedTexts().contains(QString::fromUtf8(text)); }, 20000);
}

} // namespace

// Whatever stands where the settings file should be, the program starts at once, runs on its default
// settings, says in one log line what it found and where it put it, and ends on SIGTERM. A FIFO there
// used to hang every start (with the instance socket taken), a link had its target rewritten, and a huge
// file was read whole.
TEST(HostileStartE2ETest, ASettingsFileThatIsNoSmallRegularFileOfOursIsSetAside)
{
    const QByteArray script = "#!/bin/sh\necho a script the user keeps\n";
    struct Case {
        const char* name;
        std::function<void(const QString& path, const QString& outside)> plant;
        const char* said;
    };
    const Case cases[] = {
        {"named pipe",
         [](const QString& path, const QString&) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         },
         "is a named pipe (FIFO)"},
        {"symbolic link",
         [](const QString& path, const QString& outside) {
             ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData()),
                       0);
         },
         "is a symbolic link"},
        {"three megabytes",
         [](const QString& path, const QString&) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[General]\nhasCompletedOnboarding=true\n");
             for (int key = 0; key < 100'000; ++key)
                 file.write("key" + QByteArray::number(key) + "=some value of a key\n");
         },
         "more than the 1048576 a settings file may have"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrayHost tray;
        PellorinProcess app;
        app.environment();
        const QString folder = QFileInfo(app.settingsPath()).absolutePath();
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString outside = app.root() + QStringLiteral("/home/script.sh");
        {
            QFile target(outside);
            ASSERT_TRUE(target.open(QIODevice::WriteOnly));
            target.write(script);
        }
        c.plant(app.settingsPath(), outside);

        ASSERT_TRUE(app.start()) << app.log().toStdString();
        // The start went on: the running copy answers a later start. (A copy would not do: the run's
        // default settings show the welcome tour and the alert, and a copy made while a window of the
        // program is in front is not recorded.)
        QProcess second;
        second.setProcessEnvironment(app.environment());
        second.start(PellorinProcess::binaryPath(), {QStringLiteral("pellorin://hide")});
        EXPECT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(app.waitForLog(QStringLiteral("URL command: hide"), 20000)) << app.log().toStdString();
        const QString log = app.log();
        EXPECT_EQ(log.count(QStringLiteral("Settings: ")), 1) << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.said))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("moved aside"))) << log.toStdString();
        EXPECT_EQ(QDir(folder)
                      .entryList({QStringLiteral("Pellorin.conf.refused-*")}, QDir::AllEntries | QDir::System)
                      .size(),
                  1);
        EXPECT_EQ(contentOf(outside), script) << "the link's target is never written";
        ASSERT_TRUE(app.stop(SIGTERM, 20000)) << "SIGTERM did not end it";
        EXPECT_EQ(app.process().exitCode(), 0);
    }
}

// Within an address space of 400 MB the program starts, records and opens its panel: its threads and
// malloc's arenas reserve what they need, not the gigabyte they would by default.
TEST(HostileStartE2ETest, WithinFourHundredMegabytesOfAddressSpaceItStartsRecordsAndOpensItsPanel)
{
    TrayHost tray;
    PellorinProcess app;
    app.setAddressSpaceLimit(400'000ULL * 1024);
    ASSERT_TRUE(app.start()) << app.log().toStdString() << app.standardError().constData();
    for (int copy = 0; copy < 5; ++copy)
        EXPECT_TRUE(records(app, "within the limit " + QByteArray::number(copy))) << app.log().toStdString();
    EXPECT_TRUE(openPanelWithShortcut()) << app.standardError().constData();
    EXPECT_EQ(app.process().state(), QProcess::Running);
    EXPECT_FALSE(app.standardError().contains("Thread creation error")) << app.standardError().constData();
    ASSERT_TRUE(app.stop(SIGTERM, 20000));
    EXPECT_EQ(app.process().exitCode(), 0);
}

// With far too little address space the start ends with one plain line and a failure; it used to abort
// ("terminate called after throwing ... std::system_error") and leave a crash record to report.
TEST(HostileStartE2ETest, TooLittleAddressSpaceEndsTheStartWithAPlainLineAndNoCrashRecord)
{
    PellorinProcess app;
    QProcess process;
    process.setProcessEnvironment(app.environment());
    process.setChildProcessModifier([] {
        const struct rlimit bound {
            100'000ULL * 1024, 100'000ULL * 1024
        };
        ::setrlimit(RLIMIT_AS, &bound);
    });
    process.start(PellorinProcess::binaryPath(), {});
    ASSERT_TRUE(process.waitForStarted(5000));
    ASSERT_TRUE(process.waitForFinished(60000)) << "it runs within 100 MB: the test needs a smaller limit";
    const QByteArray said = process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << said.constData();
    EXPECT_NE(process.exitCode(), 0);
    // Below the size of its libraries the loader is the one to refuse; either way it is said plainly.
    EXPECT_TRUE(said.contains("not enough memory to start") || said.contains("error while loading shared"))
        << said.constData();
    EXPECT_FALSE(said.contains("terminate called")) << said.constData();
    EXPECT_EQ(QFileInfo(app.root() + QStringLiteral("/state/Pellorin/crash.record")).size(), 0);
}
