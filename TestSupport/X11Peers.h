#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

// Outside programs and direct server queries for the X11 tests: a window of another application to be in
// front, what the window manager calls active, and whether the keyboard is free.
namespace X11Peers {

// An xmessage window of another process, made active; its X window id, or 0 when it did not come up.
struct OtherApplication {
    std::unique_ptr<QProcess> process;
    quint32 window = 0;
    ~OtherApplication();
};
std::unique_ptr<OtherApplication> startOtherApplication(const QString& instanceName);

quint32 activeWindow();
bool activateWindow(quint32 window);
// Asks until the window is the active one, for a window just shown: a request made before the window
// manager has mapped it may be dropped. The request comes as a pager's, which the window manager grants
// without weighing timestamps.
bool activateUntilActive(quint32 window, int timeoutMs = 15000);
// Whether another client could take the keyboard right now (nobody holds a grab).
bool keyboardIsFree();
// The window's frame on the root window, from xwininfo.
QRect rootGeometry(quint32 window);
bool isMapped(quint32 window);
QString xprop(quint32 window, const QString& property);
bool xdotool(const QStringList& arguments);
// What xdotool prints for the arguments, trimmed; empty when it fails.
QString xdotoolOutput(const QStringList& arguments);
// The windows `xdotool search <criteria>` finds, as xdotool names them. Its search ends on an X error when
// a window goes away while it walks the tree (a toast or hint fading out); that search is asked again
// rather than read as "no such window".
QStringList searchWindows(const QStringList& criteria);
// The visible windows whose name (or, with "--class", class) matches the pattern.
QStringList visibleWindows(const QString& pattern, const QString& field = QStringLiteral("--name"));
// The first visible window whose name matches the pattern, as xdotool names windows; empty when none does.
QString visibleWindowNamed(const QString& namePattern);
// A window's place and size as xdotool reports them; an empty rectangle when it cannot.
QRect windowGeometry(const QString& window);
// Saves the screen as <name>.png into $PELLORIN_SCREENSHOT_DIR when that is set, after letting the
// windows paint; does nothing otherwise.
void screenshot(const QString& name);

} // namespace X11Peers
