#include "Services/URLCommandRouter.h"

#include "VelmorDiagnostics/Log.h"

namespace Pellorin {

using Velmor::Log;

const QString URLCommandRouter::scheme = QStringLiteral("pellorin");

URLCommandRouter::URLCommandRouter(Targets targets)
    : m_targets(std::move(targets))
{
}

bool URLCommandRouter::isCommandURL(const QString& text)
{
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
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    // A port is the digits after the last colon; a bracketed address keeps the colons inside it.
    if (const qsizetype portColon = authority.lastIndexOf(u':');
        portColon >= 0 && !authority.mid(portColon).contains(u']')) {
        const QStringView port = authority.mid(portColon + 1);
        if (std::all_of(port.begin(), port.end(), [](QChar c) { return c.isDigit(); }))
            authority = authority.left(portColon);
    }
    if (authority.isEmpty())
        return std::nullopt;
    return authority.toString();
}

void URLCommandRouter::handle(const QString& url)
{
    const std::optional<QString> command = host(url);
    if (!command)
        return;
    const auto log = [&] { Log::info(QStringLiteral("URL command: %1").arg(*command)); };
    if (*command == u"open" || *command == u"show") {
        log();
        m_targets.showPanel(true);
    } else if (*command == u"hide") {
        log();
        m_targets.hidePanel();
    } else if (*command == u"toggle") {
        log();
        if (m_targets.isPanelVisible())
            m_targets.hidePanel();
        else
            m_targets.showPanel(true);
    } else if (*command == u"new-text") {
        log();
        m_targets.showNewText();
    } else if (*command == u"settings") {
        log();
        m_targets.showSettings();
    }
}

} // namespace Pellorin
