#include "VelmorDiagnostics/CrashCapture.h"
#include "VelmorDiagnostics/ExecutableIdentity.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Velmor;

// A build from a source archive names no commit: the executable's build id tells it from other builds,
// so that its crashes are symbolised at the next start (and only then).
TEST(ExecutableIdentityTest, TheRunningProgramIsNamedByItsBuildIdWhenItsBuildNamesNoCommit)
{
    const QByteArray id = ExecutableIdentity::buildId(CrashCapture::buildLength);
    ASSERT_FALSE(id.isEmpty()) << "the test program carries no build id";
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^id:[0-9a-f]{8,37}$")).match(QString::fromLatin1(id)).hasMatch())
        << id.toStdString();
    EXPECT_EQ(ExecutableIdentity::buildId(CrashCapture::buildLength), id);
    EXPECT_EQ(ExecutableIdentity::buildId(10).size(), 10);

    EXPECT_EQ(ExecutableIdentity::orBuildId({}, CrashCapture::buildLength), id);
    EXPECT_EQ(ExecutableIdentity::orBuildId("1a2b3c4", CrashCapture::buildLength), QByteArray("1a2b3c4"));

    // What the linker wrote, as readelf (from binutils, beside the compiler) sees it.
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"),
                  {QStringLiteral("-n"), QStringLiteral("/proc/%1/exe").arg(getpid())});
    ASSERT_TRUE(readelf.waitForFinished(10000));
    const QRegularExpressionMatch written = QRegularExpression(QStringLiteral("Build ID: ([0-9a-f]+)"))
                                                .match(QString::fromLatin1(readelf.readAll()));
    ASSERT_TRUE(written.hasMatch());
    EXPECT_EQ(QStringLiteral("id:") + written.captured(1).left(CrashCapture::buildLength - 3),
              QString::fromLatin1(id));
}
