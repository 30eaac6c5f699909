/*
 * Starts a window of another process on the X display and asks what became of it, mostly by
 * running xdotool, xwininfo and xprop and parsing what they print. The functions keep no state
 * between calls: the caller holds the window id and passes it back in. Failed queries come back as
 * a zero id, false or an empty value. keyboardIsFree differs in method, since it opens its own xcb
 * connection.
 */
#include "TestSupport/X11Peers.h"

#include "TestSupport/TestHelpers.h"

#include <QRegularExpression>

#include <xcb/xcb.h>

#include <cstdlib>

namespace X11Peers {

OtherApplication::~OtherApplication()
{
    if (process) {
        process->kill();
        process->waitForFinished(2000);
    }
}

// The result is never null; a caller tests window, which stays 0 if xmessage fails to start or the
// search prints no id. The name goes into the search as a regular expression between ^ and $, so
// special characters in it keep their pattern meaning.
std::unique_ptr<OtherApplication> startOtherApplication(const QString& instanceName)
{
    auto other = std::make_unique<OtherApplication>();
    other->process = std::make_unique<QProcess>();
    other->process->start(QStringLiteral("xmessage"),
                          {QStringLiteral("-name"), instanceName, QStringLiteral("-geometry"),
                           QStringLiteral("400x200+600+100"), QStringLiteral("the application in front")});
    if (!other->process->waitForStarted())
        return other;
    const auto found = PellorinTest::runProcess(QStringLiteral("xdotool"),
                                                {QStringLiteral("search"), QStringLiteral("--sync"),
                                                 QStringLiteral("--classname"),
                                                 QStringLiteral("^") + instanceName + QStringLiteral("$")});
    // Splitting empty output still yields one empty piece, so last() has an element to return and
    // toUInt turns it into 0. With several ids printed, the last line wins.
    other->window = found.standardOutput.trimmed().split('\n').last().toUInt();
    if (other->window != 0)
        activateWindow(other->window);
    return other;
}

quint32 activeWindow()
{
    const auto result =
        PellorinTest::runProcess(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    return result.standardOutput.trimmed().toUInt();
}

bool activateWindow(quint32 window)
{
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
    return PellorinTest::waitUntil([window] { return activeWindow() == window; });
}

bool activateUntilActive(quint32 window, int timeoutMs)
{
    return PellorinTest::waitUntil(
        [window] {
            // The check comes before the request, so a window that is already active gets no
            // further one. The request goes without --sync, which could block on a request the
            // window manager dropped; the next poll just sends it again.
            if (activeWindow() == window)
                return true;
            xdotool({QStringLiteral("windowactivate"), QString::number(window)});
            return false;
        },
        timeoutMs);
}

bool keyboardIsFree()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The test is to take the grab for real: the reply says whether another client holds it. It is
    // given back below, so for a moment this connection owns the keyboard.
    auto* reply = xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool free = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    xcb_flush(connection);
    xcb_disconnect(connection);
    return free;
}

QRect rootGeometry(quint32 window)
{
    const auto info = PellorinTest::runProcess(QStringLiteral("xwininfo"),
                                               {QStringLiteral("-id"), QString::number(window)});
    const QString text = QString::fromUtf8(info.standardOutput);
    // Finds the first label followed by a number, with a minus sign allowed for windows left of or
    // above the root's origin. A missing label captures nothing and yields 0, so a failed xwininfo
    // gives an empty rectangle at 0,0.
    auto number = [&](const char* label) {
        const QRegularExpression pattern(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return pattern.match(text).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                 number("Height"));
}

bool isMapped(quint32 window)
{
    const auto info = PellorinTest::runProcess(QStringLiteral("xwininfo"),
                                               {QStringLiteral("-id"), QString::number(window)});
    // IsViewable needs the window and all its ancestors mapped, so a mapped window inside an
    // unmapped parent answers false.
    return info.exitCode == 0 && info.standardOutput.contains("IsViewable");
}

QString xprop(quint32 window, const QString& property)
{
    const auto result = PellorinTest::runProcess(QStringLiteral("xprop"),
                                                 {QStringLiteral("-id"), QString::number(window), property});
    return QString::fromUtf8(result.standardOutput).trimmed();
}

bool xdotool(const QStringList& arguments)
{
    return PellorinTest::runProcess(QStringLiteral("xdotool"), arguments).exitCode == 0;
}

QString xdotoolOutput(const QStringList& arguments)
{
    const auto result = PellorinTest::runProcess(QStringLiteral("xdotool"), arguments);
    return result.exitCode == 0 ? QString::fromUtf8(result.standardOutput).trimmed() : QString();
}

QStringList searchWindows(const QStringList& criteria)
{
    PellorinTest::ProcessResult search;
    // Five tries at most, and only an X error leads to another; a search that merely finds nothing
    // is not asked again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        search = PellorinTest::runProcess(QStringLiteral("xdotool"),
                                          QStringList{QStringLiteral("search")} + criteria);
        if (!search.standardError.contains("X Error"))
            break;
    }
    if (!search.finished || search.exitCode != 0)
        return {};
    return QString::fromUtf8(search.standardOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList visibleWindows(const QString& pattern, const QString& field)
{
    return searchWindows({QStringLiteral("--onlyvisible"), field, pattern});
}

QString visibleWindowNamed(const QString& namePattern)
{
    const QStringList windows = visibleWindows(namePattern);
    return windows.isEmpty() ? QString() : windows.first();
}

QRect windowGeometry(const QString& window)
{
    // Starts as a null rectangle of size zero. moveLeft and moveTop keep the size, setWidth and
    // setHeight keep the corner, so the lines may come in any order: X=600, Y=100, WIDTH=400,
    // HEIGHT=200 gives (600,100) sized 400x200.
    QRect frame;
    const QStringList lines =
        xdotoolOutput({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
            .split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("X=")))
            frame.moveLeft(value.toInt());
        else if (line.startsWith(QLatin1String("Y=")))
            frame.moveTop(value.toInt());
        else if (line.startsWith(QLatin1String("WIDTH=")))
            frame.setWidth(value.toInt());
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            frame.setHeight(value.toInt());
    }
    return frame;
}

void screenshot(const QString& name)
{
    const QByteArray folder = qgetenv("PELLORIN_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    // A condition that never holds makes this a plain wait of 300 ms.
    PellorinTest::waitUntil([] { return false; }, 300);
    PellorinTest::runProcess(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                        QString::fromLocal8Bit(folder) + QLatin1Char('/') +
                                                            name + QStringLiteral(".png")});
}

} // namespace X11Peers
