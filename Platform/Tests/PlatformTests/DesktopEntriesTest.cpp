#include "Platform/Workspace/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

void write(const QString& path, const QByteArray& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
}

} // namespace

TEST(DesktopEntriesTest, WindowClassFindsTheDesktopFileByStartupClassThenByName)
{
    QTemporaryDir user;
    QTemporaryDir system;
    const QString userApps = user.path() + QStringLiteral("/applications");
    const QString systemApps = system.path() + QStringLiteral("/applications");
    write(systemApps + QStringLiteral("/org.example.Editor.desktop"),
          "[Desktop Entry]\nName=Editor\nStartupWMClass=editor-main\n[Desktop Action x]\nName=Wrong\n");
    write(systemApps + QStringLiteral("/kde/konsole.desktop"), "[Desktop Entry]\nName=Konsole\n");
    write(systemApps + QStringLiteral("/firefox.desktop"), "[Desktop Entry]\nName=Firefox\n");
    write(systemApps + QStringLiteral("/hidden.desktop"), "[Desktop Entry]\nName=Hidden\nHidden=true\n");
    // The user's own file of the same id hides the system's.
    write(userApps + QStringLiteral("/firefox.desktop"), "[Desktop Entry]\nName=My Firefox\n");
    write(userApps + QStringLiteral("/broken.desktop"), "no group here\nName=Broken\n");

    DesktopEntries entries({userApps, systemApps});
    struct Case {
        QString windowClass;
        QString instance;
        std::optional<DesktopEntries::Entry> expected;
    };
    const QList<Case> cases{
        {QStringLiteral("editor-main"),
         {},
         DesktopEntries::Entry{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")}},
        {QStringLiteral("Firefox"), QStringLiteral("Navigator"),
         DesktopEntries::Entry{QStringLiteral("firefox"), QStringLiteral("My Firefox")}},
        {QStringLiteral("Konsole"), {}, std::nullopt}, // its id is kde-konsole
        {QStringLiteral("kde-konsole"),
         {},
         DesktopEntries::Entry{QStringLiteral("kde-konsole"), QStringLiteral("Konsole")}},
        {QStringLiteral("Unknown"), QStringLiteral("firefox"),
         DesktopEntries::Entry{QStringLiteral("firefox"), QStringLiteral("My Firefox")}},
        {QStringLiteral("hidden"), {}, std::nullopt},
        {QStringLiteral("broken"), {}, std::nullopt}, // no [Desktop Entry] group
        {{}, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entries.entryForWindowClass(c.windowClass, c.instance), c.expected)
            << c.windowClass.toStdString();
}

TEST(DesktopEntriesTest, MenuEntriesListTheShownApplicationsByNameWithTheIdsCaptureCompares)
{
    QTemporaryDir user;
    QTemporaryDir system;
    const QString userApps = user.path() + QStringLiteral("/applications");
    const QString systemApps = system.path() + QStringLiteral("/applications");
    write(systemApps + QStringLiteral("/org.example.Editor.desktop"),
          "[Desktop Entry]\nType=Application\nName=editor\nStartupWMClass=editor-main\n");
    write(systemApps + QStringLiteral("/kde/konsole.desktop"),
          "[Desktop Entry]\nType=Application\nName=Konsole\n");
    write(systemApps + QStringLiteral("/firefox.desktop"),
          "[Desktop Entry]\nType=Application\nName=Firefox\n");
    write(userApps + QStringLiteral("/firefox.desktop"),
          "[Desktop Entry]\r\nType=Application\r\nName=My Firefox\r\n");
    write(systemApps + QStringLiteral("/helper.desktop"),
          "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n");
    write(systemApps + QStringLiteral("/gone.desktop"),
          "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    write(systemApps + QStringLiteral("/site.desktop"),
          "[Desktop Entry]\nType=Link\nName=Site\nURL=https://x\n");
    write(systemApps + QStringLiteral("/nameless.desktop"), "[Desktop Entry]\nType=Application\n");
    write(systemApps + QStringLiteral("/broken.desktop"), "Type=Application\nName=Broken\n");
    // Not a desktop file, whatever its name says: skipped, never read whole.
    write(systemApps + QStringLiteral("/huge.desktop"),
          "[Desktop Entry]\nType=Application\nName=Huge\n" + QByteArray(2 * 1024 * 1024, '#'));

    const QList<DesktopEntries::Entry> entries = DesktopEntries({userApps, systemApps}).menuEntries();
    const QList<DesktopEntries::Entry> expected{
        {QStringLiteral("org.example.Editor"), QStringLiteral("editor")},
        {QStringLiteral("kde-konsole"), QStringLiteral("Konsole")},
        {QStringLiteral("firefox"), QStringLiteral("My Firefox")},
        {QStringLiteral("nameless"), QStringLiteral("nameless")},
    };
    EXPECT_EQ(entries, expected);
    // The id listed is the one the application in front is known by.
    EXPECT_EQ(DesktopEntries({userApps, systemApps}).entryForWindowClass(QStringLiteral("editor-main"))->id,
              QStringLiteral("org.example.Editor"));
}
