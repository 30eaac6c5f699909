#include "PellorinProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using PellorinTest::PellorinProcess;

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool finished = false;
};

Outcome runUntilEnd(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Outcome run;
    run.finished = process.waitForStarted(5000) && process.waitForFinished(30000);
    if (!run.finished)
        process.kill();
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Runs the binary without a display (in the sandbox's folders): an answer that needs none must not start
// the program.
Outcome runWithoutDisplay(PellorinProcess& sandbox, const QStringList& arguments)
{
    QProcessEnvironment environment = sandbox.environment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return runUntilEnd(PellorinProcess::binaryPath(), arguments, environment);
}

Outcome runWithoutDisplay(const QStringList& arguments)
{
    PellorinProcess sandbox;
    return runWithoutDisplay(sandbox, arguments);
}

const QByteArray noDisplayLine =
    "Pellorin needs a graphical session (X11 or Wayland), but neither DISPLAY nor "
    "WAYLAND_DISPLAY is set.\n";

} // namespace

TEST(CommandLineE2ETest, HelpAndVersionAnswerAndEnd)
{
    const Outcome help = runWithoutDisplay({QStringLiteral("--help")});
    ASSERT_TRUE(help.finished);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("Usage:")) << help.out.constData();
    EXPECT_TRUE(help.out.contains("--version"));

    const Outcome version = runWithoutDisplay({QStringLiteral("--version")});
    ASSERT_TRUE(version.finished);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("Pellorin ")) << version.out.constData();
}

TEST(CommandLineE2ETest, AnUnknownOptionIsRefused)
{
    PellorinProcess sandbox;
    QProcess process;
    process.setProcessEnvironment(sandbox.environment());
    process.start(PellorinProcess::binaryPath(), {QStringLiteral("--no-such-option")});
    ASSERT_TRUE(process.waitForStarted(5000));
    ASSERT_TRUE(process.waitForFinished(30000)) << "an unknown option started the program";
    EXPECT_NE(process.exitCode(), 0);
    const QByteArray err = process.readAllStandardError();
    EXPECT_TRUE(err.contains("--no-such-option")) << err.constData();
    EXPECT_FALSE(sandbox.log().contains(PellorinProcess::startLine()));
}

// From a console or an SSH session: one line that says what is missing and a plain failure, not Qt's abort,
// whose crash record the next start would report.
TEST(CommandLineE2ETest, WithoutADisplayTheStartSaysWhyAndEnds)
{
    const struct {
        const char* name;
        QStringList arguments;
    } cases[] = {
        {"plain start", {}},
        {"a URL command with no Pellorin running", {QStringLiteral("pellorin://toggle")}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        PellorinProcess sandbox;
        const Outcome run = runWithoutDisplay(sandbox, each.arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, noDisplayLine);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.constData();
        // Nothing was started: no log, no crash record.
        EXPECT_TRUE(QDir(sandbox.root() + QStringLiteral("/state"))
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                        .isEmpty());
    }
}

// The keyboard shortcut a Wayland desktop runs may come from a process without the session's variables:
// the command still reaches the Pellorin that runs.
TEST(CommandLineE2ETest, WithoutADisplayAURLCommandReachesTheRunningPellorin)
{
    PellorinProcess app;
    ASSERT_TRUE(app.start());
    const Outcome run = runWithoutDisplay(app, {QStringLiteral("pellorin://toggle")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.constData();
    EXPECT_TRUE(app.waitForLog(QStringLiteral("URL command: toggle")));
}

// A key bound to the command must not wait for the program to load: the hand-off is done before Qt (or any
// library but the C library) is, and the running Pellorin still acts on it.
TEST(CommandLineE2ETest, TheCommandHandsOverWithoutLoadingTheProgram)
{
    PellorinProcess app;
    ASSERT_TRUE(app.start());
    // The dynamic loader names on the standard error every library it loads.
    QProcessEnvironment environment = app.environment();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    const auto run = [&](const QStringList& arguments) {
        return runUntilEnd(PellorinProcess::binaryPath(), arguments, environment);
    };
    const Outcome toggle = run({QStringLiteral("pellorin://toggle")});
    ASSERT_TRUE(toggle.finished);
    EXPECT_EQ(toggle.exitCode, 0);
    EXPECT_FALSE(toggle.err.contains("pellorin-program")) << toggle.err.constData();
    EXPECT_FALSE(toggle.err.contains("libQt6")) << toggle.err.constData();
    EXPECT_TRUE(app.waitForLog(QStringLiteral("URL command: toggle")));

    const Outcome again = run({});
    ASSERT_TRUE(again.finished);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "Pellorin is already running: its settings window is shown.\n");
    EXPECT_FALSE(again.err.contains("libQt6")) << again.err.constData();
    EXPECT_TRUE(app.waitForLog(QStringLiteral("URL command: settings")));

    // What the command is not sure of goes to the program, which judges it as before.
    const Outcome refused = run({QStringLiteral("pellorin://OPEN")});
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("pellorin-program")) << "the program was not loaded";
    EXPECT_TRUE(refused.err.contains("refused the URL")) << refused.err.constData();
}

// The command finds the program from where it is itself installed, through a link to it as well, and says
// so plainly where the program is missing.
TEST(CommandLineE2ETest, TheCommandFindsTheProgramBesideItself)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QString installed = prefix.filePath(QStringLiteral("usr/bin/pellorin"));
    ASSERT_TRUE(QDir().mkpath(prefix.filePath(QStringLiteral("usr/bin"))));
    ASSERT_TRUE(QDir().mkpath(prefix.filePath(QStringLiteral("usr/lib/pellorin"))));
    ASSERT_TRUE(QDir().mkpath(prefix.filePath(QStringLiteral("home/bin"))));
    ASSERT_TRUE(QFile::copy(PellorinProcess::binaryPath(), installed));
    ASSERT_TRUE(QFile::link(installed, prefix.filePath(QStringLiteral("home/bin/pellorin"))));
    const auto version = [](const QString& command) {
        return runUntilEnd(command, {QStringLiteral("--version")});
    };

    const Outcome missing = version(installed);
    ASSERT_TRUE(missing.finished);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.startsWith("Pellorin: cannot load the program: ")) << missing.err.constData();
    EXPECT_EQ(missing.err.count('\n'), 1) << missing.err.constData();

    const QString program = QFileInfo(QFileInfo(PellorinProcess::binaryPath())
                                          .dir()
                                          .filePath(QStringLiteral("../lib/pellorin/pellorin-program.so")))
                                .canonicalFilePath();
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(
        QFile::link(program, prefix.filePath(QStringLiteral("usr/lib/pellorin/pellorin-program.so"))));
    for (const QString& command : {installed, prefix.filePath(QStringLiteral("home/bin/pellorin"))}) {
        SCOPED_TRACE(command.toStdString());
        const Outcome run = version(command);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_TRUE(run.out.startsWith("Pellorin ")) << run.out.constData();
    }
}
