/*
 * Checks how DesktopEntries reads .desktop files and ties windows to them. Each test writes small
 * files into two temporary folders, hands over the folders with the user's first, and compares the
 * answers: by window class, as the menu list, by all the marks a window carries, and by id. The
 * order of the folders is part of what is tested, since it decides between files of the same id
 * but must not decide between different entries that claim one window. The tests share nothing but
 * write(), and the folders vanish with their QTemporaryDir objects.
 */
#include "Platform/Workspace/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// Creates missing parent folders, so a path such as applications/kde/konsole.desktop works
// directly. ASSERT_TRUE needs a void function and leaves only this helper: after a failed open the
// test is marked as failed but runs on without the file.
void write(const QString& path, const QByteArray& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
}

} // namespace

// None of these files has a Type line, so finding an entry by window class must not depend on one.
TEST(DesktopEntriesTest, WindowClassFindsTheDesktopFileByStartupClassThenByName)
{
    QTemporaryDir user;
    QTemporaryDir system;
    const QString userApps = user.path() + QStringLiteral("/applications");
    const QString systemApps = system.path() + QStringLiteral("/applications");
    // The second group has a Name of its own; the expected "Editor" shows that keys are taken from
    // the [Desktop Entry] group alone.
    write(systemApps + QStringLiteral("/org.example.Editor.desktop"),
          "[Desktop Entry]\nName=Editor\nStartupWMClass=editor-main\n[Desktop Action x]\nName=Wrong\n");
    // A subfolder becomes part of the id, joined with a hyphen: kde/konsole.desktop has the id
    // kde-konsole.
    write(systemApps + QStringLiteral("/kde/konsole.desktop"), "[Desktop Entry]\nName=Konsole\n");
    write(systemApps + QStringLiteral("/firefox.desktop"), "[Desktop Entry]\nName=Firefox\n");
    // Hidden=true makes the entry count as not installed, so its own id finds nothing below.
    write(systemApps + QStringLiteral("/hidden.desktop"), "[Desktop Entry]\nName=Hidden\nHidden=true\n");
    // The user's own file of the same id hides the system's.
    write(userApps + QStringLiteral("/firefox.desktop"), "[Desktop Entry]\nName=My Firefox\n");
    write(userApps + QStringLiteral("/broken.desktop"), "no group here\nName=Broken\n");

    // The earlier folder takes precedence, so the user's folder must come first for "My Firefox"
    // to win.
    DesktopEntries entries({userApps, systemApps});
    struct Case {
        QString windowClass;
        QString instance;
        std::optional<DesktopEntries::Entry> expected;
    };
    // The class is matched without regard to case ("Firefox" finds firefox) and is tried before
    // the instance, which helps when the class finds nothing: "Unknown" with the instance
    // "firefox" still gives My Firefox. Two empty names must give no entry rather than match a
    // file that lacks a StartupWMClass.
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

// Covers both what the menu list leaves out and its order. Ids must be the same ones that a window
// lookup gives, because the two are compared with each other.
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
    // Windows line endings: the name must come out as "My Firefox" without a trailing carriage
    // return, and the user's file must still replace the system's one of the same id.
    write(userApps + QStringLiteral("/firefox.desktop"),
          "[Desktop Entry]\r\nType=Application\r\nName=My Firefox\r\n");
    // NoDisplay keeps an entry out of the menu list, and so does Hidden in the next file.
    write(systemApps + QStringLiteral("/helper.desktop"),
          "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n");
    write(systemApps + QStringLiteral("/gone.desktop"),
          "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    // A link is not an application, so its Type keeps it out although it has a name.
    write(systemApps + QStringLiteral("/site.desktop"),
          "[Desktop Entry]\nType=Link\nName=Site\nURL=https://x\n");
    // Without a Name the entry is still listed, and the id takes the name's place.
    write(systemApps + QStringLiteral("/nameless.desktop"), "[Desktop Entry]\nType=Application\n");
    // The keys stand outside any group, so the file gives no entry.
    write(systemApps + QStringLiteral("/broken.desktop"), "Type=Application\nName=Broken\n");
    // Not a desktop file, whatever its name says: skipped, never read whole.
    write(systemApps + QStringLiteral("/huge.desktop"),
          "[Desktop Entry]\nType=Application\nName=Huge\n" + QByteArray(2 * 1024 * 1024, '#'));

    const QList<DesktopEntries::Entry> entries = DesktopEntries({userApps, systemApps}).menuEntries();
    // Sorted by name without regard to case: editor, Konsole, My Firefox, nameless. A plain
    // character comparison would put "editor" after "My Firefox", as capitals sort before small
    // letters.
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

// One window can be known by an application id, its class or another name, depending on the
// toolkit and the window system. Whichever of them is present, the lookup must end at the same id
// that the menu shows.
TEST(DesktopEntriesTest, EveryMarkAWindowCarriesResolvesToTheIdThePickerLists)
{
    QTemporaryDir user;
    QTemporaryDir system;
    const QString userApps = user.path() + QStringLiteral("/applications");
    const QString apps = system.path() + QStringLiteral("/applications");
    // As Debian installs them: no StartupWMClass but for xterm's.
    write(apps + QStringLiteral("/org.xfce.mousepad.desktop"),
          "[Desktop Entry]\nType=Application\nName=Mousepad\nExec=mousepad %U\nIcon=org.xfce.mousepad\n"
          "Categories=Utility;TextEditor;GTK;\n");
    write(apps + QStringLiteral("/debian-xterm.desktop"),
          "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\nStartupWMClass=XTerm\n"
          "Categories=System;TerminalEmulator;\n");
    write(apps + QStringLiteral("/foot.desktop"),
          "[Desktop Entry]\nType=Application\nName=Foot\nExec=foot\nCategories=System;TerminalEmulator;\n");
    // Runs the same program as foot.desktop, but with an argument; a foot window must not be given
    // this entry.
    write(apps + QStringLiteral("/foot-server.desktop"),
          "[Desktop Entry]\nType=Application\nName=Foot Server\nExec=foot --server\n"
          "Categories=System;TerminalEmulator;\n");
    write(apps + QStringLiteral("/org.kde.kwrite.desktop"),
          "[Desktop Entry]\nType=Application\nName=KWrite\nExec=kwrite %U\n");
    // The program has to be dug out of Exec: skip env and the LANG=C assignment, keep the quoted
    // path with its space together, and take its last part, tool-bin. The id's last part is
    // "Tool", so the class "Tool-bin" can match through Exec only.
    write(apps + QStringLiteral("/org.example.Tool.desktop"),
          "[Desktop Entry]\nType=Application\nName=Tool\nExec=env LANG=C \"/opt/My Tool/tool-bin\" %F\n");
    // Its StartupWMClass names the class exactly: it wins over the file whose id is the class.
    write(apps + QStringLiteral("/org.example.Writer.desktop"),
          "[Desktop Entry]\nType=Application\nName=Writer\nStartupWMClass=editor\n");
    // Its id equals the class "editor" that the Writer file claims, which sets the two rules
    // against each other.
    write(apps + QStringLiteral("/editor.desktop"), "[Desktop Entry]\nType=Application\nName=Editor\n");
    // A category that merely contains the word is not the category.
    write(userApps + QStringLiteral("/notes.desktop"),
          "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes\nCategories=X-TerminalEmulatorLike;\n");

    DesktopEntries entries({userApps, apps});
    const DesktopEntries::Entry mousepad{QStringLiteral("org.xfce.mousepad"), QStringLiteral("Mousepad")};
    // The third member is true for entries whose Categories list contains TerminalEmulator as a
    // whole item. Notes has only X-TerminalEmulatorLike, so its expected entry leaves the member
    // at its default.
    const DesktopEntries::Entry xterm{QStringLiteral("debian-xterm"), QStringLiteral("XTerm"), true};
    const DesktopEntries::Entry foot{QStringLiteral("foot"), QStringLiteral("Foot"), true};
    struct Case {
        const char* what;
        WindowMarks marks;
        std::optional<DesktopEntries::Entry> expected;
    };
    const QString none;
    // The marks hold the application ids first and then the class. Ids are tried before the class,
    // in any case and with or without the .desktop ending; an id without a file, such as
    // org.example.Missing, must not end the search, so XTerm is still found by its class. When no
    // mark fits, the answer is absent and not a guess.
    const QList<Case> cases{
        {"X11 GTK window",
         {{QStringLiteral("org.xfce.mousepad")}, QStringLiteral("Mousepad"), QStringLiteral("mousepad")},
         mousepad},
        {"X11 without the GTK id: the id's last dotted part",
         {{}, QStringLiteral("Mousepad"), QStringLiteral("mousepad")},
         mousepad},
        {"Wayland app_id of the program's name",
         {{QStringLiteral("mousepad")}, QStringLiteral("mousepad"), none},
         mousepad},
        {"application id in another case", {{QStringLiteral("ORG.XFCE.MOUSEPAD")}, none, none}, mousepad},
        {"StartupWMClass", {{}, QStringLiteral("XTerm"), QStringLiteral("xterm")}, xterm},
        {"application id without a file falls to the class",
         {{QStringLiteral("org.example.Missing")}, QStringLiteral("XTerm"), none},
         xterm},
        {"Wayland app_id that is the id", {{QStringLiteral("foot")}, QStringLiteral("foot"), none}, foot},
        {"KDE's desktop file name",
         {{QStringLiteral("org.kde.kwrite.desktop")}, QStringLiteral("kwrite"), QStringLiteral("kwrite")},
         DesktopEntries::Entry{QStringLiteral("org.kde.kwrite"), QStringLiteral("KWrite")}},
        {"the program Exec runs, past env and quotes",
         {{}, QStringLiteral("Tool-bin"), none},
         DesktopEntries::Entry{QStringLiteral("org.example.Tool"), QStringLiteral("Tool")}},
        {"StartupWMClass before an id equal to the class",
         {{}, QStringLiteral("editor"), none},
         DesktopEntries::Entry{QStringLiteral("org.example.Writer"), QStringLiteral("Writer")}},
        {"not a terminal",
         {{}, QStringLiteral("notes"), none},
         DesktopEntries::Entry{QStringLiteral("notes"), QStringLiteral("Notes")}},
        {"nothing installed",
         {{QStringLiteral("org.example.Nothing")}, QStringLiteral("Nothing"), none},
         std::nullopt},
        {"no marks", {}, std::nullopt},
    };
    // The row's description is printed on failure, as the compared values alone would not tell
    // which kind of mark went wrong.
    for (const Case& c : cases)
        EXPECT_EQ(entries.entryForWindow(c.marks), c.expected) << c.what;

    // Rules keep ids folded: the id finds its entry and icon whatever its case.
    EXPECT_EQ(entries.entryForID(QStringLiteral("org.xfce.Mousepad")), mousepad);
    // The answer is the value of the file's Icon line, in its own spelling and not in that of the
    // id asked for.
    EXPECT_EQ(entries.iconForID(QStringLiteral("ORG.XFCE.MOUSEPAD")), QStringLiteral("org.xfce.mousepad"));
    // Lookup by id takes the full id only. The short form "mousepad" finds the entry through
    // entryForWindow() above, but must find nothing here.
    EXPECT_EQ(entries.entryForID(QStringLiteral("mousepad")), std::nullopt);
}

// Entries that share a window class: the one that runs the window's program names the window, whichever
// folder or order the files come in; a client's or a server's entry never does while the program's own
// is there.
TEST(DesktopEntriesTest, EntriesSharingAWindowClassGiveTheOneThatRunsTheWindowsProgram)
{
    QTemporaryDir user;
    QTemporaryDir system;
    const QString userApps = user.path() + QStringLiteral("/applications");
    const QString apps = system.path() + QStringLiteral("/applications");
    // As Debian installs Emacs and foot; the client entries in the more important folder.
    write(userApps + QStringLiteral("/emacsclient.desktop"),
          "[Desktop Entry]\nType=Application\nName=Emacs (Client)\nStartupWMClass=Emacs\n"
          "Exec=sh -c \"if [ -n \\\"\\$*\\\" ]; then exec emacsclient --alternate-editor= "
          "--display=\\\"\\$DISPLAY\\\" \\\"\\$@\\\"; else exec emacsclient --alternate-editor= "
          "--create-frame; fi\" sh %F\n"
          "[Desktop Action new-instance]\nExec=emacs %F\n");
    // Both Emacs files claim the class "Emacs" and the client's lies in the folder that comes
    // first, so folder order alone would pick the wrong one. The client's Exec runs sh, and its
    // action group does run emacs but must not count as the entry's own program.
    write(apps + QStringLiteral("/emacs.desktop"), "[Desktop Entry]\nType=Application\nName=Emacs "
                                                   "(GUI)\nStartupWMClass=Emacs\nExec=/usr/bin/emacs %F\n");
    write(userApps + QStringLiteral("/foot-server.desktop"),
          "[Desktop Entry]\nType=Application\nName=Foot Server\nExec=foot --server\n");
    // This file names the class foot outright, while foot.desktop has no StartupWMClass. Taking an
    // exact StartupWMClass first, as with Writer above, would give the client here; the entry that
    // runs foot has to win all the same.
    write(userApps + QStringLiteral("/footclient.desktop"),
          "[Desktop Entry]\nType=Application\nName=Foot Client\nExec=footclient\nStartupWMClass=foot\n");
    // Comes from the later folder and matches by its id and its program only, so it wins neither
    // by folder order nor by a declared class.
    write(apps + QStringLiteral("/foot.desktop"),
          "[Desktop Entry]\nType=Application\nName=Foot\nExec=foot\n");
    // A program that is itself called a client has no other entry to lose to.
    write(apps + QStringLiteral("/x2goclient.desktop"),
          "[Desktop Entry]\nType=Application\nName=X2Go Client\nExec=x2goclient\n");
    // Two entries of one class, neither a client: the one running the window's program.
    write(userApps + QStringLiteral("/viewer-tool.desktop"),
          "[Desktop Entry]\nType=Application\nName=Viewer Tool\nStartupWMClass=Viewer\nExec=viewer-tool\n");
    // Both entries declare the class Viewer and viewer-tool comes from the earlier folder; the
    // window's "viewer" equals the program of this one, which decides.
    write(apps + QStringLiteral("/viewer.desktop"),
          "[Desktop Entry]\nType=Application\nName=Viewer\nStartupWMClass=Viewer\nExec=viewer %U\n");

    DesktopEntries entries({userApps, apps});
    const QString none;
    // Only ids are compared, since the question here is which of several entries is chosen, not
    // how it was read. The second Emacs row gives the class alone: without a further name, "Emacs"
    // itself has to lead to /usr/bin/emacs, by the last part of the path and without regard to
    // case.
    const struct {
        const char* what;
        WindowMarks marks;
        QString expectedID;
    } cases[] = {
        {"Emacs's window", {{}, QStringLiteral("Emacs"), QStringLiteral("emacs")}, QStringLiteral("emacs")},
        {"Emacs's window by its class alone", {{}, QStringLiteral("Emacs"), none}, QStringLiteral("emacs")},
        {"foot's window by its class",
         {{}, QStringLiteral("foot"), QStringLiteral("foot")},
         QStringLiteral("foot")},
        {"a program called a client", {{}, QStringLiteral("x2goclient"), none}, QStringLiteral("x2goclient")},
        {"the entry that runs the program",
         {{}, QStringLiteral("Viewer"), QStringLiteral("viewer")},
         QStringLiteral("viewer")},
    };
    for (const auto& c : cases) {
        const std::optional<DesktopEntries::Entry> entry = entries.entryForWindow(c.marks);
        // An absent entry has to end the test here, because the next line reads through the
        // optional.
        ASSERT_TRUE(entry) << c.what;
        EXPECT_EQ(entry->id, c.expectedID) << c.what;
    }
}
