#include "PellorinProcess.h"

#include "TestSupport/X11Peers.h"
#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>

using namespace PellorinTest;

namespace {

bool xdotool(const QStringList& arguments)
{
    return runProcess(QStringLiteral("xdotool"), arguments).exitCode == 0;
}

// The title as a POSIX extended expression that matches it alone.
QString exactly(const QString& title)
{
    QString pattern = QStringLiteral("^");
    for (const QChar c : title) {
        if (QStringLiteral(".[]{}()*+?^$|\\").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('$');
}

// The visible windows whose title is exactly `title`.
QStringList windowsTitled(const QString& title)
{
    return X11Peers::visibleWindows(exactly(title));
}

QString activeWindowTitle()
{
    const ProcessResult result = runProcess(
        QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
    return QString::fromUtf8(result.standardOutput).trimmed();
}

bool key(const QString& name)
{
    return xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), name});
}

// Keeps a screenshot of the whole screen and prints its path, so that a person can look at it.
QString screenshot(const QString& name)
{
    waitUntil([] { return false; }, 400); // let the last repaint reach the screen
    const QString path =
        QDir::temp().filePath(QStringLiteral("pellorin-settings-%1-%2.png")
                                  .arg(name, QString::fromLatin1(qgetenv("DISPLAY").mid(1))));
    const ProcessResult import = runProcess(
        QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, {}, 20000);
    EXPECT_EQ(import.exitCode, 0) << import.standardError.constData();
    std::printf("settings screenshot (%s): %s\n", qPrintable(name), qPrintable(path));
    EXPECT_FALSE(QImage(path).isNull());
    return path;
}

// A window of this test that the desktop takes for the application with that window class.
class ForeignWindow {
public:
    ForeignWindow(const QString& title, const QString& windowClass)
    {
        m_widget.setWindowTitle(title);
        m_widget.resize(320, 200);
        m_widget.move(40, 40);
        m_widget.show();
        m_exposed =
            waitUntil([&] { return m_widget.windowHandle() && m_widget.windowHandle()->isExposed(); });
        if (!windowClass.isEmpty())
            xdotool({QStringLiteral("set_window"), QStringLiteral("--classname"), windowClass,
                     QStringLiteral("--class"), windowClass, id()});
    }
    QString id() const { return QString::number(m_widget.winId()); }
    bool activate() const
    {
        return m_exposed && xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id()}) &&
               waitUntil([&] { return activeWindowTitle() == m_widget.windowTitle(); });
    }

private:
    QWidget m_widget;
    bool m_exposed = false;
};

class SettingsE2ETest : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(QFileInfo(app.settingsPath()).absolutePath());
        {
            QSettings settings(app.settingsPath(), QSettings::IniFormat);
            // No welcome tour, and no seeded password managers: the list holds only what the test adds.
            settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
            settings.setValue(QStringLiteral("didSeedAppRules"), true);
        }
        QDir().mkpath(app.applicationsDirectory());
        QFile desktop(app.applicationsDirectory() + QStringLiteral("/org.example.AardvarkNotes.desktop"));
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        desktop.write("[Desktop Entry]\nType=Application\nName=Aardvark Notes\nExec=aardvark-notes\n"
                      "StartupWMClass=aardvark-notes\n");
    }

    // Starts a second pellorin with the URL, as the desktop's URL handler would; answers its exit code.
    int openURL(const QString& url)
    {
        QProcess second;
        second.setProcessEnvironment(app.environment());
        second.start(PellorinProcess::binaryPath(), {url});
        if (!second.waitForFinished(15000)) {
            second.kill();
            return -1;
        }
        return second.exitCode();
    }

    // Waits for the settings window to show the section (or "Search") as its title.
    bool showsTitle(const QString& title)
    {
        return waitUntil([&] { return windowsTitled(title).size() == 1; }, 8000);
    }

    QString rules()
    {
        QStringList rows;
        for (const QStringList& row : app.query(QStringLiteral("SELECT bundleID, action FROM app_rule")))
            rows << row.join(u'=');
        return rows.join(u',');
    }

    TrayHost tray;
    PellorinProcess app;
};

} // namespace

// The settings window driven from the keyboard like a person would: it opens at General, the search
// finds settings, every section is reached from the sidebar, and excluding an application stops capture
// from its window until the rule is removed again.
TEST_F(SettingsE2ETest, OpensAtGeneralSearchesReachesEverySectionAndExcludesAnApp)
{
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    ASSERT_EQ(openURL(QStringLiteral("pellorin://settings")), 0);
    ASSERT_TRUE(showsTitle(QStringLiteral("General"))) << app.log().toStdString();
    // Asked again, the same window comes forward: there is one.
    ASSERT_EQ(openURL(QStringLiteral("pellorin://settings")), 0);
    ASSERT_TRUE(waitUntil([] { return activeWindowTitle() == QStringLiteral("General"); }));
    EXPECT_EQ(windowsTitled(QStringLiteral("General")).size(), 1);
    const QString settingsWindow = windowsTitled(QStringLiteral("General")).value(0);
    screenshot(QStringLiteral("general"));

    // The search field has the keyboard when the window opens.
    ASSERT_TRUE(xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("pause")}));
    ASSERT_TRUE(showsTitle(QStringLiteral("Search"))) << activeWindowTitle().toStdString();
    screenshot(QStringLiteral("search-pause"));
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(key(QStringLiteral("BackSpace")));
    ASSERT_TRUE(showsTitle(QStringLiteral("General")));

    // Into the sidebar, then down through every section in order.
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    const QStringList sections{QStringLiteral("Shortcuts"),     QStringLiteral("Privacy"),
                               QStringLiteral("Excluded Apps"), QStringLiteral("Storage"),
                               QStringLiteral("File Previews"), QStringLiteral("Permissions"),
                               QStringLiteral("About")};
    for (const QString& section : sections) {
        ASSERT_TRUE(key(QStringLiteral("Down")));
        ASSERT_TRUE(showsTitle(section))
            << section.toStdString() << " / " << activeWindowTitle().toStdString();
        if (section == QStringLiteral("Privacy"))
            screenshot(QStringLiteral("privacy"));
    }
    for (int up = 0; up < 4; ++up)
        ASSERT_TRUE(key(QStringLiteral("Up")));
    ASSERT_TRUE(showsTitle(QStringLiteral("Excluded Apps")));
    screenshot(QStringLiteral("excluded-apps-empty"));

    // "Add App…" is the pane's first button; Space presses it and the chooser comes up.
    bool chooserShown = false;
    for (int tab = 0; tab < 4 && !chooserShown; ++tab) {
        ASSERT_TRUE(key(QStringLiteral("Tab")));
        ASSERT_TRUE(key(QStringLiteral("space")));
        chooserShown =
            waitUntil([] { return windowsTitled(QStringLiteral("Add App\u2026")).size() == 1; }, 5000);
    }
    ASSERT_TRUE(chooserShown);
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"),
                         QStringLiteral("aardvark")}));
    screenshot(QStringLiteral("add-app"));
    // Return takes the best match once the list has been read; until then it takes nothing.
    ASSERT_TRUE(waitUntil(
        [&] {
            key(QStringLiteral("Return"));
            return waitUntil([] { return windowsTitled(QStringLiteral("Add App\u2026")).isEmpty(); }, 1000);
        },
        10000));
    ASSERT_TRUE(waitUntil([&] { return rules() == QStringLiteral("org.example.aardvarknotes=ignore"); }))
        << rules().toStdString();
    screenshot(QStringLiteral("excluded-apps"));

    // A copy made in the excluded application's window is not recorded; one made elsewhere is.
    ForeignWindow notes(QStringLiteral("Aardvark Notes"), QStringLiteral("aardvark-notes"));
    ForeignWindow other(QStringLiteral("Other Editor"), QStringLiteral("other-editor"));
    ASSERT_TRUE(notes.activate());
    ASSERT_TRUE(copyWithXclip("typed in aardvark"));
    ASSERT_TRUE(other.activate());
    ASSERT_TRUE(copyWithXclip("typed elsewhere"));
    ASSERT_TRUE(
        waitUntil([&] { return app.storedTexts().contains(QStringLiteral("typed elsewhere")); }, 10000))
        << app.log().toStdString();
    EXPECT_FALSE(app.storedTexts().contains(QStringLiteral("typed in aardvark")));

    // Back in the settings, the keyboard is still on "Add App…": the row's menu, then its remove button.
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), settingsWindow}));
    ASSERT_TRUE(waitUntil([] { return activeWindowTitle() == QStringLiteral("Excluded Apps"); }));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(waitUntil([&] { return rules().isEmpty(); })) << rules().toStdString();
    screenshot(QStringLiteral("excluded-apps-removed"));

    ASSERT_TRUE(notes.activate());
    ASSERT_TRUE(copyWithXclip("aardvark again"));
    ASSERT_TRUE(
        waitUntil([&] { return app.storedTexts().contains(QStringLiteral("aardvark again")); }, 10000))
        << app.log().toStdString();
    EXPECT_FALSE(app.storedTexts().contains(QStringLiteral("typed in aardvark")));
    EXPECT_FALSE(app.log().contains(QStringLiteral("[ERROR]"))) << app.log().toStdString();
}
