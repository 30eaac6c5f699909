/*
 * Checks a URL as plain text and turns it into a call on one of the targets. handle asks refusal
 * first and goes on to host and the dispatch when no reason comes back, so the dispatch can rely
 * on a checked URL. The checks read the raw string, with no URL class in between to normalise it.
 * Text taken from a refused URL goes through quoted before it is logged.
 */
#include "Services/URLCommandRouter.h"

#include "VelmorDiagnostics/Log.h"

#include <QStringList>

#include <algorithm>

namespace Pellorin {

using Velmor::Log;

const QString URLCommandRouter::scheme = QStringLiteral("pellorin");

namespace {

// Compared letter for letter in refusal. A new command needs an entry here and a branch in handle:
// without the entry it is refused, without the branch it passes and does nothing.
const QStringList commands{QStringLiteral("open"),   QStringLiteral("show"),     QStringLiteral("hide"),
                           QStringLiteral("toggle"), QStringLiteral("new-text"), QStringLiteral("settings")};

constexpr qsizetype quotedLength = 80;

bool isControl(QChar c)
{
    // Unicode puts U+2028 and U+2029 in separator categories of their own, so the control category
    // alone would miss these two line breaks.
    return c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control ||
           c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

URLCommandRouter::URLCommandRouter(Targets targets)
    : m_targets(std::move(targets))
{
}

bool URLCommandRouter::isCommandURL(const QString& text)
{
    // The size check comes first so that at(scheme.size()) stays in range: "pellorin" without a
    // colon is no command URL.
    return text.size() > scheme.size() && text.startsWith(scheme, Qt::CaseInsensitive) &&
           text.at(scheme.size()) == u':';
}

std::optional<QString> URLCommandRouter::host(const QString& url)
{
    const qsizetype colon = url.indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    const QStringView rest = QStringView(url).mid(colon + 1);
    if (!rest.startsWith(u"//"))
        return std::nullopt;
    QStringView authority = rest.mid(2);
    for (qsizetype index = 0; index < authority.size(); ++index) {
        const QChar c = authority.at(index);
        if (c == u'/' || c == u'?' || c == u'#') {
            authority = authority.left(index);
            break;
        }
    }
    // The last @ ends the user part: "user@open:80" becomes "open:80" here and "open" after the
    // port step.
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    // A port is the digits after the last colon; a bracketed address keeps the colons inside it.
    if (const qsizetype portColon = authority.lastIndexOf(u':');
        portColon >= 0 && !authority.mid(portColon).contains(u']')) {
        const QStringView port = authority.mid(portColon + 1);
        // all_of also holds for an empty range, so "open:" loses its colon too, while "open:x"
        // stays whole.
        if (std::all_of(port.begin(), port.end(), [](QChar c) { return c.isDigit(); }))
            authority = authority.left(portColon);
    }
    if (authority.isEmpty())
        return std::nullopt;
    return authority.toString();
}

QString URLCommandRouter::quoted(const QString& url)
{
    QString text;
    // The cut comes before the escaping, so the result can be longer than the limit: a line feed
    // grows from one character to the four of \x0a.
    for (const QChar c : QStringView(url).left(quotedLength)) {
        if (isControl(c))
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    if (url.size() > quotedLength)
        text += QStringLiteral("...");
    return u'"' + text + u'"';
}

std::optional<QString> URLCommandRouter::refusal(const QString& url)
{
    if (!isCommandURL(url))
        return QStringLiteral("it is not a %1: URL").arg(scheme);
    if (std::any_of(url.begin(), url.end(), isControl))
        return QStringLiteral("it holds a control character such as a line break");
    // Qt's decoders put this character in place of bytes they can't decode.
    if (url.contains(QChar::ReplacementCharacter))
        return QStringLiteral("it is not valid text");
    const QStringView rest = QStringView(url).mid(scheme.size() + 1);
    if (!rest.startsWith(u"//"))
        return QStringLiteral("it names no command");
    const QStringView body = rest.mid(2);
    qsizetype end = 0;
    while (end < body.size() && body.at(end) != u'/' && body.at(end) != u'?' && body.at(end) != u'#')
        ++end;
    // Still holds a user and a port, so "user@hide" and "hide:80" aren't in the list and are
    // refused. Only "open" is compared through host, which strips both.
    const QStringView command = body.left(end);
    if (command.isEmpty())
        return QStringLiteral("it names no command");
    // Links that only open the panel are built by other programs and pages, which add paths, tracking
    // queries, fragments, a user or a port: none of that changes what the link asks for.
    if (host(url) == u"open")
        return std::nullopt;
    if (!commands.contains(command))
        return QStringLiteral("there is no command %1").arg(quoted(command.toString()));
    const QStringView tail = body.mid(end);
    if (tail.isEmpty() || tail == u"/")
        return std::nullopt;
    const QString name = command.toString();
    if (tail.startsWith(u'?') || tail.contains(u'?'))
        return QStringLiteral("the command %1 takes no query").arg(name);
    if (tail.startsWith(u'#') || tail.contains(u'#'))
        return QStringLiteral("the command %1 takes no fragment").arg(name);
    return QStringLiteral("the command %1 takes no path").arg(name);
}

void URLCommandRouter::handle(const QString& url)
{
    if (const std::optional<QString> why = refusal(url)) {
        Log::warn(QStringLiteral("Refused the URL %1: %2").arg(quoted(url), *why));
        return;
    }
    // refusal let the URL through, so a host is present: it is "open" or equals the listed
    // command.
    const QString command = *host(url);
    Log::info(QStringLiteral("URL command: %1").arg(command));
    if (command == u"open" || command == u"show") {
        m_targets.showPanel(true);
    } else if (command == u"hide") {
        m_targets.hidePanel();
    } else if (command == u"toggle") {
        if (m_targets.isPanelVisible())
            m_targets.hidePanel();
        else
            m_targets.showPanel(true);
    } else if (command == u"new-text") {
        m_targets.showNewText();
    } else if (command == u"settings") {
        m_targets.showSettings();
    }
}

} // namespace Pellorin
