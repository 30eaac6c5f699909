#include "PellorinProcess.h"

#include <QProcess>

#include <gtest/gtest.h>

using PellorinTest::PellorinProcess;

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool finished = false;
};

// Runs the binary without a display: an answer that needs none must not start the program.
Outcome runWithoutDisplay(const QStringList& arguments)
{
    PellorinProcess sandbox;
    QProcessEnvironment environment = sandbox.environment();
    environment.remove(QStringLiteral("DISPLAY"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(PellorinProcess::binaryPath(), arguments);
    Outcome run;
    run.finished = process.waitForStarted(5000) && process.waitForFinished(30000);
    if (!run.finished)
        process.kill();
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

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
    EXPECT_FALSE(sandbox.log().contains(QStringLiteral(") started")));
}
