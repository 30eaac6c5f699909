/*
 * Runs `swaymsg` against the test's sway and uses it to apply the window rule quoted in the
 * README. The rule is cut out of the README's text, quoted for IPC and sent as one command, and
 * sway's JSON answer decides the result. Failures on the way come back as an empty value or false,
 * not as exceptions.
 */
#include "SwayControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace PellorinTest::SwayControl {

QJsonDocument message(const QStringList& arguments)
{
    // Relies on WAYLAND_DISPLAY holding a full path; a bare name such as `wayland-1` would make
    // this the current folder.
    const QDir runtime = QFileInfo(qEnvironmentVariable("WAYLAND_DISPLAY")).dir();
    // Without the System filter Qt leaves sockets out of the listing.
    const QStringList sockets = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
    if (sockets.isEmpty())
        return {};
    QProcess process;
    process.start(QStringLiteral("swaymsg"),
                  QStringList{QStringLiteral("-s"), runtime.filePath(sockets.first())} + arguments);
    // Also false when `swaymsg` could not be started. One still running after ten seconds is
    // killed as `process` is destroyed.
    if (!process.waitForFinished(10000))
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput());
}

QString readmePanelRule()
{
    QFile readme(QStringLiteral(QT_TESTCASE_SOURCEDIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression rule(QStringLiteral("`(for_window \\[app_id=\"pellorin\"[^`]*)`"));
    return rule.match(QString::fromUtf8(readme.read(1024 * 1024))).captured(1);
}

bool applyReadmePanelRule(QString* answer)
{
    const QString rule = readmePanelRule();
    if (rule.isEmpty()) {
        if (answer)
            *answer = QStringLiteral("the README gives no for_window rule for app_id pellorin");
        return false;
    }
    // In a configuration file the rest of the line is the rule's command list; over IPC it is quoted, or
    // sway would run its commas' parts at once.
    const qsizetype criteriaEnd = rule.indexOf(QStringLiteral("] ")) + 2;
    // For example, `for_window [app_id="pellorin"] floating enable, border none` is sent as
    // `for_window [app_id="pellorin"] "floating enable, border none"`.
    const QJsonDocument said = message({rule.left(criteriaEnd) + u'"' + rule.mid(criteriaEnd) + u'"'});
    if (answer)
        *answer = rule + u'\n' + QString::fromUtf8(said.toJson());
    // Sway answers with a list of results, one for each command; the quoting makes this a single
    // command, so the first result decides. An empty document is no array and counts as refused.
    return said.isArray() && said.array().first().toObject().value(QStringLiteral("success")).toBool();
}

} // namespace PellorinTest::SwayControl
