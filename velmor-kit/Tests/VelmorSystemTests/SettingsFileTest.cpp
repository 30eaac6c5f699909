/*
 * Checks the guard that decides which path the settings are really read from. A regular file of
 * the user's own is used and kept private, a missing one is created, and anything else found there
 * is refused and replaced by settings held in memory. What was refused is renamed within its
 * folder, except another user's file, which stays untouched. The guard remembers its decisions per
 * process, so the cases make it forget them before they start.
 */
#include "VelmorSystem/SettingsFile.h"

#include "VelmorDiagnostics/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using Velmor::SettingsFile;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList setAside(const QString& folder)
{
    // Without the System filter the listing would leave out named pipes and dangling links, two of
    // the things the cases plant.
    return QDir(folder).entryList({QStringLiteral("app.conf.refused-*")}, QDir::AllEntries | QDir::System);
}

int logCount(const QString& text)
{
    // Lines still waiting to be written must reach the log before it is read back.
    Velmor::Log::flush();
    return Velmor::Log::tail(400).value_or(QString()).count(text);
}

class SettingsFileTest : public testing::Test {
protected:
    void SetUp() override { SettingsFile::forgetForTesting(); }
    void TearDown() override { SettingsFile::forgetForTesting(); }

    QTemporaryDir root;
    // Two levels below the temporary folder and not created by the fixture, so the guard has to
    // make the folders as well as the file.
    QString folder() const { return root.path() + QStringLiteral("/config/App"); }
    QString path() const { return folder() + QStringLiteral("/app.conf"); }
};

} // namespace

TEST_F(SettingsFileTest, ARegularFileOfOursIsUsedAndAMissingOneIsMadePrivate)
{
    const QString missing = path();
    EXPECT_EQ(SettingsFile::guarded(missing), missing);
    // lstat looks at the path itself, where stat would follow a link and describe its target.
    struct stat info;
    ASSERT_EQ(::lstat(QFile::encodeName(missing).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::lstat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    {
        // The scope ends before the mode is changed, because QSettings writes its values at the
        // latest when it is destroyed.
        QSettings settings(SettingsFile::guarded(missing), QSettings::IniFormat);
        settings.setValue(QStringLiteral("kept"), 7);
    }
    ::chmod(QFile::encodeName(missing).constData(), 0644);
    // Guarding an existing file closes it again, from 0644 back to 0600, and leaves its contents
    // alone.
    QSettings again(SettingsFile::guarded(missing), QSettings::IniFormat);
    EXPECT_EQ(again.value(QStringLiteral("kept")).toInt(), 7);
    ASSERT_EQ(::lstat(QFile::encodeName(missing).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a file others could read is closed to them";
    EXPECT_FALSE(SettingsFile::refusal(missing));
}

TEST_F(SettingsFileTest, AnythingElseIsSetAsideOnceAndTheSettingsLiveInMemory)
{
    const QByteArray script = "#!/bin/sh\necho the user's own script\n";
    struct Case {
        const char* name;
        // Puts the obstacle at the path; outside is a script beyond the settings folder for links
        // to point to.
        std::function<void(const QString& path, const QString& outside)> plant;
        bool movedAside;
    };
    const Case cases[] = {
        {"named pipe",
         [](const QString& path, const QString&) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         },
         true},
        {"symbolic link to a script",
         [](const QString& path, const QString& outside) {
             ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData()),
                       0);
         },
         true},
        {"dangling symbolic link",
         [](const QString& path, const QString& outside) {
             // Nothing creates the ".gone" file, so the link has no target.
             ASSERT_EQ(::symlink(QFile::encodeName(outside + QStringLiteral(".gone")).constData(),
                                 QFile::encodeName(path).constData()),
                       0);
         },
         true},
        {"two mebibytes",
         [](const QString& path, const QString&) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // Runs 131072 times at 18 bytes a line, six digits and twelve more characters, which
             // makes 2359296 bytes, a little over two mebibytes.
             for (int line = 0; line < 2 * 1024 * 1024 / 16; ++line)
                 file.write(QByteArray::number(100000 + line) + "=0123456789\n");
         },
         true},
        {"folder", [](const QString& path, const QString&) { ASSERT_TRUE(QDir().mkpath(path)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop runs within one test, so the fixture's reset does not separate the rows.
        SettingsFile::forgetForTesting();
        QTemporaryDir caseRoot;
        const QString caseFolder = caseRoot.path() + QStringLiteral("/App");
        ASSERT_TRUE(QDir().mkpath(caseFolder));
        const QString file = caseFolder + QStringLiteral("/app.conf");
        const QString outside = caseRoot.path() + QStringLiteral("/script.sh");
        {
            QFile target(outside);
            ASSERT_TRUE(target.open(QIODevice::WriteOnly));
            target.write(script);
        }
        c.plant(file, outside);
        // The log names home folders "~": the file is looked for by what follows its temporary folder.
        const QString named = QFileInfo(caseRoot.path()).fileName() + QStringLiteral("/App/app.conf is ");
        // The log may already hold matching lines, so only the difference counts.
        const int linesBefore = logCount(named);

        const QString used = SettingsFile::guarded(file);
        EXPECT_NE(used, file);
        EXPECT_TRUE(SettingsFile::isInMemory(used));
        ASSERT_TRUE(SettingsFile::refusal(file));
        {
            QSettings first(used, QSettings::IniFormat);
            first.setValue(QStringLiteral("inMemory"), 3);
            // Writes the value out now; otherwise the second object could be opened before there
            // is anything to read.
            first.sync();
            // A second QSettings over the same file, as a support library opens it, sees the same values.
            QSettings second(SettingsFile::guarded(file), QSettings::IniFormat);
            EXPECT_EQ(second.value(QStringLiteral("inMemory")).toInt(), 3);
        }
        EXPECT_EQ(logCount(named), linesBefore + 1) << "one line for the file, however often it is opened";
        EXPECT_EQ(readAll(outside), script) << "what a link led to is never written";
        // The path has been guarded twice by now, and still only one renamed entry may exist.
        EXPECT_EQ(setAside(caseFolder).size(), c.movedAside ? 1 : 0);
        // exists follows links and answers false for a dangling one, so a link left in place needs
        // its own check.
        EXPECT_FALSE(QFileInfo::exists(file) || QFileInfo(file).isSymLink())
            << "nothing was written at the path";
    }
}

TEST_F(SettingsFileTest, AnotherUsersFileIsLeftWhereItIs)
{
    // Root could open the other user's file without trouble, so the refusal has to come from the
    // ownership and not from a failed read.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    ASSERT_TRUE(QDir().mkpath(folder()));
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("theirs=1\n");
    }
    ASSERT_EQ(::chown(QFile::encodeName(path()).constData(), 65534, 65534), 0);
    EXPECT_TRUE(SettingsFile::isInMemory(SettingsFile::guarded(path())));
    EXPECT_EQ(readAll(path()), "theirs=1\n");
    // Unlike the other obstacles, this one is not renamed.
    EXPECT_TRUE(setAside(folder()).isEmpty());
    EXPECT_TRUE(SettingsFile::refusal(path())->contains(QStringLiteral("another user")));
}
