/*
 * Checks AppSettings from the outside: values go in through its setters or a hand-written ini
 * file, and come out through its getters or a separate QSettings on the same path. The fixture
 * gives a test its own temporary folder, and a second AppSettings on that path plays the part of
 * the next start. A table of cases sends the typed settings through one shared round trip, while
 * the remaining tests cover malformed content, change signals, shortcuts, the move of an old key,
 * file modes and a file that cannot be used.
 */
#include "Support/AppSettings.h"
#include "Support/SettingTable.h"
#include "VelmorSystem/SystemPermission.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include <sys/stat.h>

using Pellorin::AppSettings;
using Pellorin::SettingDefinition;
namespace Setting = Pellorin::Setting;

namespace {

// GoogleTest builds a new fixture object for each test, so m_dir is a different folder every time
// and no test sees the keys another one stored.
class AppSettingsTest : public testing::Test {
protected:
    // QTemporaryDir makes only the outer folder. The Pellorin folder below it is absent until
    // something creates it, so a test that begins with AppSettings also covers a start without a
    // settings folder.
    QString path() const { return m_dir.path() + QStringLiteral("/Pellorin/Pellorin.conf"); }
    // Opens a QSettings of its own for each call, so the list shows what is stored at that moment.
    // Keys of the General section come back without a group prefix, which is why callers compare
    // plain names.
    QStringList storedKeys() const
    {
        QSettings file(path(), QSettings::IniFormat);
        return file.allKeys();
    }
    // Replaces the whole file, since WriteOnly truncates, so a test can call it again to begin
    // from other content. The file is closed on return, which flushes the bytes before any
    // AppSettings reads them. A failed ASSERT leaves only this function: the failure is recorded,
    // but the calling test goes on.
    void writeFile(const QByteArray& contents)
    {
        // QFile does not create missing folders, so without this the open below would fail.
        QDir().mkpath(m_dir.path() + QStringLiteral("/Pellorin"));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // Removes the folder with everything in it when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(AppSettingsTest, FirstStartHasTheDefaultsAndWritesOnlyTheDeviceID)
{
    AppSettings settings(path());
    EXPECT_EQ(settings.retention(), Pellorin::RetentionPeriod::threeMonths);
    EXPECT_EQ(settings.maxItems(), 10000);
    EXPECT_EQ(settings.maxStorageMB(), 2048);
    EXPECT_EQ(settings.panelHeight(), 352.0);
    EXPECT_TRUE(settings.playSoundOnCopy());
    EXPECT_EQ(settings.copySoundName(), QStringLiteral("Pop"));
    EXPECT_TRUE(settings.hideDuringScreenSharing());
    for (bool flag :
         {settings.pastePlainTextByDefault(), settings.hasCompletedOnboarding(), settings.didSeedAppRules(),
          settings.excludeHistoryFromBackups(), settings.sendErrorReports(), settings.errorReportsAsked()})
        EXPECT_FALSE(flag);
    EXPECT_FALSE(settings.deviceID().isEmpty());
    // Reading a default must not store it. The list would hold more than one key if a getter above
    // had written its fallback.
    EXPECT_EQ(storedKeys(), QStringList{QStringLiteral("deviceID")});

    // The identifier has to come from the file here: one generated per object would differ between
    // the two.
    AppSettings again(path());
    EXPECT_EQ(again.deviceID(), settings.deviceID());
}

TEST_F(AppSettingsTest, EveryAssignmentIsWrittenAtOnceAndReadBack)
{
    {
        // The inner scope ends this object before the values are read back, so the second one
        // cannot lean on anything the first still holds.
        AppSettings settings(path());
        settings.setRetention(Pellorin::RetentionPeriod::forever_);
        settings.setMaxItems(500);
        // Zero is a real choice and has to survive as 0, not turn into the default of 2048.
        settings.setMaxStorageMB(0);
        settings.setPanelHeight(410.5);
        settings.setPlaySoundOnCopy(false);
        settings.setCopySoundName(QStringLiteral("bell"));
        settings.setHasCompletedOnboarding(true);
        settings.setDidSeedAppRules(true);
        settings.setSendErrorReports(true);
        // Read by another process while this one still runs: nothing waits for a save.
        QSettings file(path(), QSettings::IniFormat);
        EXPECT_EQ(file.value(QStringLiteral("retentionDays")).toInt(), 0);
        EXPECT_EQ(file.value(QStringLiteral("maxItems")).toInt(), 500);
    }
    AppSettings settings(path());
    EXPECT_EQ(settings.retention(), Pellorin::RetentionPeriod::forever_); // 0 is forever, not the fallback
    EXPECT_EQ(settings.maxItems(), 500);
    EXPECT_EQ(settings.maxStorageMB(), 0);
    EXPECT_EQ(settings.panelHeight(), 410.5);
    EXPECT_FALSE(settings.playSoundOnCopy());
    EXPECT_EQ(settings.copySoundName(), QStringLiteral("bell"));
    EXPECT_TRUE(settings.hasCompletedOnboarding());
    EXPECT_TRUE(settings.didSeedAppRules());
    EXPECT_TRUE(settings.sendErrorReports());
    // Not assigned above, so it shows that setting sendErrorReports leaves its neighbour alone.
    EXPECT_FALSE(settings.errorReportsAsked());
}

TEST_F(AppSettingsTest, AssigningTheSameValueWritesButNotifiesNobody)
{
    AppSettings settings(path());
    int notified = 0;
    QObject::connect(&settings, &AppSettings::panelHeightChanged, [&] { ++notified; });
    // 352 is the default and the key is not stored yet. The value does not change, so no signal is
    // sent, but the choice is written all the same. The later 300 differs from 352 and gives
    // exactly one signal.
    settings.setPanelHeight(352.0);
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(storedKeys().contains(QStringLiteral("panelHeight")));
    settings.setPanelHeight(300.0);
    EXPECT_EQ(notified, 1);
}

TEST_F(AppSettingsTest, NonsenseInTheFileReadsAsZeroOrFallbackAndStaysUntouched)
{
    // Each line tests one kind of bad or borderline value. 14 is a number but no known period, so
    // retention falls back to three months; "lots", the oversized number and "nan" read as zero;
    // "perhaps" reads as false although the default is true. An empty sound name is a stored
    // value, so it does not become "Pop". The last line has no equals sign and must not stop the
    // others from being read.
    writeFile("[General]\n"
              "retentionDays=14\n"
              "maxItems=lots\n"
              "maxStorageMB=99999999999999999999999\n"
              "panelHeight=nan\n"
              "playSoundOnCopy=perhaps\n"
              "hideDuringScreenSharing=0\n"
              "hasCompletedOnboarding=true\n"
              "copySoundName=\n"
              "deviceID=\n"
              "garbage line without equals\n");
    AppSettings settings(path());
    EXPECT_EQ(settings.retention(), Pellorin::RetentionPeriod::threeMonths);
    EXPECT_EQ(settings.maxItems(), 0);
    EXPECT_EQ(settings.maxStorageMB(), 0);
    EXPECT_EQ(settings.panelHeight(), 0.0);
    EXPECT_FALSE(settings.playSoundOnCopy());
    EXPECT_FALSE(settings.hideDuringScreenSharing());
    EXPECT_TRUE(settings.hasCompletedOnboarding());
    EXPECT_EQ(settings.copySoundName(), QString());
    EXPECT_FALSE(settings.deviceID().isEmpty()); // an empty identifier is replaced
    // Falling back while reading must not rewrite the file: the 14 that was not understood is
    // still there.
    QSettings file(path(), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("retentionDays")).toString(), QStringLiteral("14"));
}

TEST_F(AppSettingsTest, RemovingAKeyBringsItsDefaultBack)
{
    {
        AppSettings settings(path());
        settings.setMaxItems(5);
    }
    {
        QSettings file(path(), QSettings::IniFormat);
        // The removal reaches the file at the latest when this QSettings is destroyed at the end
        // of the scope, before the next AppSettings opens it.
        file.remove(QStringLiteral("maxItems"));
    }
    EXPECT_EQ(AppSettings(path()).maxItems(), 10000);
}

// One setting as the table declares it, reached through the typed accessors callers use.
struct SettingCase {
    const char* fileKey; // as users' files hold it
    // Taken from the setting's definition and compared with fileKey. Renaming the key in the
    // definition alone therefore fails the test instead of silently orphaning values in users'
    // files.
    const char* declaredKey;
    std::function<bool(const AppSettings&)> readsDefault;
    std::function<void(AppSettings&)> setDefault;
    // Has to store something other than the default, or the round trip could not tell the two
    // apart.
    std::function<void(AppSettings&)> setOther;
};

// Turns a default declared as a QStringView into a QString, so it can be compared with a getter's
// result and passed to a setter; other types pass through unchanged. The constexpr branch lets the
// deduced return type differ by Value.
template <typename Value>
auto fieldValue(const Value& value)
{
    if constexpr (std::is_same_v<Value, QStringView>)
        return value.toString();
    else
        return value;
}

// Binds one definition and its getter and setter into untyped callbacks, so settings of different
// types fit in one list. Field and Argument are deduced apart because a setter may take a
// reference where the getter returns a value. The last parameter takes no part in deduction, so a
// plain literal converts to the getter's type.
template <typename Value, typename Field, typename Argument>
SettingCase settingCase(const char* fileKey, const SettingDefinition<Value>& setting,
                        Field (AppSettings::*get)() const, void (AppSettings::*set)(Argument),
                        std::decay_t<Field> other)
{
    // The callbacks hold the definition by reference and the cases live in a static list, so only
    // definitions with static storage may be passed in. The other value is captured by copy.
    return {fileKey, setting.key,
            [&setting, get](const AppSettings& settings) {
                return (settings.*get)() == fieldValue(setting.defaultValue);
            },
            [&setting, set](AppSettings& settings) { (settings.*set)(fieldValue(setting.defaultValue)); },
            [set, other](AppSettings& settings) { (settings.*set)(other); }};
}

// Built on first use and kept for the rest of the run. The list is maintained by hand: a new
// setting is covered only once it has an entry here, with a value that differs from its default.
const QList<SettingCase>& everySetting()
{
    using Pellorin::RetentionPeriod;
    static const QList<SettingCase> cases{
        settingCase("pastePlainTextByDefault", Setting::pastePlainTextByDefault,
                    &AppSettings::pastePlainTextByDefault, &AppSettings::setPastePlainTextByDefault, true),
        settingCase("retentionDays", Setting::retention, &AppSettings::retention, &AppSettings::setRetention,
                    RetentionPeriod::week),
        settingCase("maxItems", Setting::maxItems, &AppSettings::maxItems, &AppSettings::setMaxItems, 77),
        settingCase("hideDuringScreenSharing", Setting::hideDuringScreenSharing,
                    &AppSettings::hideDuringScreenSharing, &AppSettings::setHideDuringScreenSharing, false),
        settingCase("hasCompletedOnboarding", Setting::hasCompletedOnboarding,
                    &AppSettings::hasCompletedOnboarding, &AppSettings::setHasCompletedOnboarding, true),
        settingCase("didSeedAppRules", Setting::didSeedAppRules, &AppSettings::didSeedAppRules,
                    &AppSettings::setDidSeedAppRules, true),
        settingCase("excludeHistoryFromBackups", Setting::excludeHistoryFromBackups,
                    &AppSettings::excludeHistoryFromBackups, &AppSettings::setExcludeHistoryFromBackups,
                    true),
        settingCase("playSoundOnCopy", Setting::playSoundOnCopy, &AppSettings::playSoundOnCopy,
                    &AppSettings::setPlaySoundOnCopy, false),
        settingCase("copySoundName", Setting::copySoundName, &AppSettings::copySoundName,
                    &AppSettings::setCopySoundName, QStringLiteral("Glass")),
        settingCase("sendErrorReports", Setting::sendErrorReports, &AppSettings::sendErrorReports,
                    &AppSettings::setSendErrorReports, true),
        settingCase("errorReportsAsked", Setting::errorReportsAsked, &AppSettings::errorReportsAsked,
                    &AppSettings::setErrorReportsAsked, true),
        settingCase("maxStorageMB", Setting::maxStorageMB, &AppSettings::maxStorageMB,
                    &AppSettings::setMaxStorageMB, 512),
        settingCase("panelHeight", Setting::panelHeight, &AppSettings::panelHeight,
                    &AppSettings::setPanelHeight, 410.5),
    };
    return cases;
}

// The accessor answers what the reader reads, and both answer the declared default: while the key is
// missing, after another value was stored and the default chosen again, and once the key is removed.
TEST_F(AppSettingsTest, EverySettingKeepsItsDeclaredKeyAndDefaultThroughARoundTrip)
{
    for (const SettingCase& setting : everySetting()) {
        SCOPED_TRACE(setting.fileKey);
        // A folder per setting guarantees that the key really is missing at the first check.
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/Pellorin.conf");
        const QString key = QString::fromLatin1(setting.fileKey);
        // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ(setting.declaredKey, setting.fileKey);
        EXPECT_TRUE(setting.readsDefault(AppSettings(file))) << "a missing key reads as the declared default";

        AppSettings settings(file);
        setting.setOther(settings);
        EXPECT_FALSE(setting.readsDefault(settings));
        EXPECT_FALSE(setting.readsDefault(AppSettings(file))) << "another value is stored under the key";
        setting.setDefault(settings);
        EXPECT_TRUE(setting.readsDefault(settings));
        // A chosen default and a missing key read the same through the getter, so only the file
        // can show that the choice was stored.
        EXPECT_TRUE(QSettings(file, QSettings::IniFormat).contains(key)) << "a choice is stored";
        EXPECT_TRUE(setting.readsDefault(AppSettings(file))) << "the stored default reads back as it";

        // The temporary QSettings is destroyed at the end of this statement, which writes the
        // removal out before the next line reads.
        QSettings(file, QSettings::IniFormat).remove(key);
        EXPECT_TRUE(setting.readsDefault(AppSettings(file)));
    }
}

TEST_F(AppSettingsTest, ShortcutsAreStoredUnderTheRecorderKeys)
{
    const QKeySequence fallback(QStringLiteral("Ctrl+Alt+V"));
    AppSettings settings(path());
    EXPECT_EQ(settings.shortcut(QStringLiteral("togglePanel"), fallback), fallback);
    QStringList changed;
    QObject::connect(&settings, &AppSettings::shortcutChanged, [&](const QString& name) { changed << name; });
    settings.setShortcut(QStringLiteral("togglePanel"), QKeySequence(QStringLiteral("Ctrl+Alt+H")));
    // Repeats the assignment on purpose: the same chord again must not send a second signal, so
    // the list below holds the name once.
    settings.setShortcut(QStringLiteral("togglePanel"), QKeySequence(QStringLiteral("Ctrl+Alt+H")));
    EXPECT_EQ(changed, QStringList{QStringLiteral("togglePanel")});
    EXPECT_EQ(AppSettings(path()).shortcut(QStringLiteral("togglePanel"), fallback),
              QKeySequence(QStringLiteral("Ctrl+Alt+H")));
    // An empty sequence means the user wants no shortcut. It has to be stored as such, because a
    // missing key would bring the fallback back.
    settings.setShortcut(QStringLiteral("togglePanel"), QKeySequence());
    EXPECT_TRUE(AppSettings(path()).shortcut(QStringLiteral("togglePanel"), fallback).isEmpty());
}

} // namespace

namespace {

TEST_F(AppSettingsTest, LegacyPastePermissionFlagBecomesThePermissionsAskedFlag)
{
    using Velmor::SystemPermission;
    namespace Permissions = Velmor::SystemPermissions;
    // The false case must come first: once the true case has recorded the request, wasRequested
    // could no longer answer false. A stored false records nothing and its key stays.
    writeFile("[General]\ndidAskForPastePermission=false\n");
    {
        AppSettings settings(path());
    }
    EXPECT_TRUE(storedKeys().contains(QStringLiteral("didAskForPastePermission")));
    EXPECT_FALSE(Permissions::wasRequested(SystemPermission::postEvents));

    // With true, constructing AppSettings is enough to record the request and drop the old key.
    writeFile("[General]\ndidAskForPastePermission=true\n");
    {
        AppSettings settings(path());
    }
    EXPECT_FALSE(storedKeys().contains(QStringLiteral("didAskForPastePermission")));
    EXPECT_TRUE(Permissions::wasRequested(SystemPermission::postEvents));
}

} // namespace

TEST_F(AppSettingsTest, SettingsFolderAndFileAreTheUsersAloneWhateverTheUmask)
{
    // Includes the setuid, setgid and sticky bits. A path that cannot be read gives 0, which
    // matches neither expected mode, so a missing file fails the check.
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0u;
    };
    // A folder of an older version, open to everyone, is closed; a new one is made closed.
    for (const bool folderExisted : {false, true}) {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/config/Pellorin");
        if (folderExisted) {
            ASSERT_TRUE(QDir().mkpath(folder));
            // mkpath is subject to the umask, while chmod sets exactly 0777.
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        }
        // With a mask of 0 nothing is filtered out, so the modes checked below must come from
        // AppSettings itself. The mask belongs to the whole process, hence the restore right after
        // the block.
        const mode_t previous = ::umask(0);
        {
            AppSettings settings(folder + QStringLiteral("/Pellorin.conf"));
            settings.setMaxItems(5);
        }
        ::umask(previous);
        EXPECT_EQ(modeOf(folder), 0700u) << "folder existed: " << folderExisted;
        EXPECT_EQ(modeOf(folder + QStringLiteral("/Pellorin.conf")), 0600u)
            << "folder existed: " << folderExisted;
        // Closing the folder and file to others must still leave the owner able to read them.
        EXPECT_EQ(AppSettings(folder + QStringLiteral("/Pellorin.conf")).maxItems(), 5);
    }
}

// A named pipe where the file should be (it would block the start in open() for ever) is set aside, and
// the settings work in memory for the run: assignments are kept and read back, nothing is written, and
// the user is told why.
TEST_F(AppSettingsTest, APipeAtTheFileIsSetAsideAndTheSettingsLiveInMemory)
{
    QDir().mkpath(m_dir.path() + QStringLiteral("/Pellorin"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    AppSettings settings(path());
    EXPECT_TRUE(settings.isInMemory());
    // ASSERT rather than EXPECT, because the next line dereferences the value.
    ASSERT_TRUE(settings.fileRefusal());
    EXPECT_TRUE(settings.fileRefusal()->contains(QStringLiteral("named pipe")))
        << settings.fileRefusal()->toStdString();
    EXPECT_EQ(settings.maxItems(), 10000);
    settings.setMaxItems(77);
    EXPECT_EQ(settings.maxItems(), 77);
    // No file exists at the path, as the next line checks, so the 77 can only come from values
    // shared within the process, not kept per object.
    EXPECT_EQ(AppSettings(path()).maxItems(), 77) << "a second reader of the file sees the run's values";
    EXPECT_FALSE(QFileInfo::exists(path()));
    // QDir lists named pipes only with the System filter. Exactly one entry also shows that the
    // second AppSettings set nothing further aside.
    EXPECT_EQ(QDir(m_dir.path() + QStringLiteral("/Pellorin"))
                  .entryList({QStringLiteral("Pellorin.conf.refused-*")}, QDir::System)
                  .size(),
              1);
}
