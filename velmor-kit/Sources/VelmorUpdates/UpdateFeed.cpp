/*
 * Turns feed bytes into a list of releases and picks those newer than a given version. parse()
 * walks the XML once: a fault in the document as a whole rejects the feed, while a release with an
 * unusable version or page is only logged and left out. Accepted versions have therefore passed
 * isPlainVersion(), which is what lets newerThan() hand them to compareVersions() without further
 * checks. Versions are compared as digit strings and never converted to integers, so long numbers
 * cannot overflow.
 */
#include "VelmorUpdates/UpdateFeed.h"

#include "VelmorDiagnostics/Log.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>

namespace Velmor {

namespace {

bool isHttpsPage(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Leading zeros carry no value, so "01" and "1" are the same piece; longer digit runs are larger numbers.
int comparePieces(QStringView a, QStringView b)
{
    // The last digit is kept, so "000" becomes "0" and not an empty piece.
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    // With leading zeros gone, length decides first: "10" beats "9", although plain text order
    // would say otherwise. Only equal lengths are compared digit by digit.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

bool UpdateFeed::isPlainVersion(const QString& text)
{
    if (text.isEmpty() || text.size() > maximumVersionLength)
        return false;
    // Tells whether the current piece has a digit yet. ".1" and "1..2" fail at a dot that closes
    // an empty piece; "1." fails at the final return.
    bool pieceHasDigit = false;
    for (const QChar c : text) {
        if (c == u'.') {
            if (!pieceHasDigit)
                return false;
            pieceHasDigit = false;
        } else if (c >= u'0' && c <= u'9') {
            pieceHasDigit = true;
        } else {
            return false;
        }
    }
    return pieceHasDigit;
}

int UpdateFeed::compareVersions(const QString& lhs, const QString& rhs)
{
    const QList<QStringView> a = QStringView(lhs).split(u'.');
    const QList<QStringView> b = QStringView(rhs).split(u'.');
    // Views of this string stand in for missing pieces, so it must outlive the loop. "1.2" against
    // "1.2.0" compares the third piece as 0 with 0 and yields equal.
    static const QString zero = QStringLiteral("0");
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const int order =
            comparePieces(i < a.size() ? a[i] : QStringView(zero), i < b.size() ? b[i] : QStringView(zero));
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

std::optional<UpdateFeed> UpdateFeed::parse(const QByteArray& bytes, QString* error)
{
    const auto fail = [error](const QString& reason) -> std::optional<UpdateFeed> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // Checked before the reader is created, so an oversized feed costs no parsing.
    if (bytes.size() > maximumSize)
        return fail(QStringLiteral("the feed is larger than %1 bytes").arg(maximumSize));

    QXmlStreamReader xml(bytes);
    UpdateFeed feed;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // A document type can only precede the root element, so such a feed is refused before any
        // release is read and before entities it declares can be expanded.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return fail(QStringLiteral("the feed declares a document type"));
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (!sawRoot) {
            if (xml.name() != QLatin1String("updates"))
                return fail(QStringLiteral("the feed's root element is not <updates>"));
            sawRoot = true;
            continue;
        }
        if (xml.name() != QLatin1String("release")) {
            // Skips the unknown element with its children, so a release nested inside it is not
            // picked up.
            xml.skipCurrentElement();
            continue;
        }
        // Taken before reading on, because the reader's attributes belong to the current start
        // element.
        const QXmlStreamAttributes attributes = xml.attributes();
        Release release;
        release.version = attributes.value(QLatin1String("version")).toString();
        release.date = attributes.value(QLatin1String("date")).left(32).toString();
        release.page = QUrl(attributes.value(QLatin1String("page")).toString(), QUrl::StrictMode);
        // Ends at the closing tag of this release or on an error. If there are several notes
        // elements, the last one wins.
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("notes"))
                release.notes =
                    xml.readElementText(QXmlStreamReader::SkipChildElements).left(maximumNotesLength);
            else
                xml.skipCurrentElement();
        }
        // Leaves before the half-read release can be appended; the check after the loop then
        // reports the XML error.
        if (xml.hasError())
            break;
        if (!isPlainVersion(release.version)) {
            Log::info(QStringLiteral("Обновления: пропускаю запись ленты с версией «%1»")
                          .arg(release.version.left(maximumVersionLength)));
            continue;
        }
        if (!isHttpsPage(release.page)) {
            Log::info(
                QStringLiteral("Обновления: пропускаю версию %1 — страница не https").arg(release.version));
            continue;
        }
        // Skipped entries do not count. One valid release beyond the limit rejects the whole feed
        // instead of cutting the list short.
        if (feed.releases.size() >= maximumReleases)
            return fail(QStringLiteral("the feed lists more than %1 releases").arg(maximumReleases));
        feed.releases.append(std::move(release));
    }
    if (xml.hasError())
        return fail(QStringLiteral("the feed is not well-formed XML: %1").arg(xml.errorString()));
    if (!sawRoot)
        return fail(QStringLiteral("the feed is empty"));
    return feed;
}

QList<UpdateFeed::Release> UpdateFeed::newerThan(const QString& current) const
{
    // A current version that is not plain, such as "1.2-beta", counts as 0, so every release above
    // 0 is offered.
    const QString base = isPlainVersion(current) ? current : QStringLiteral("0");
    QList<Release> newer;
    for (const Release& release : releases) {
        if (compareVersions(release.version, base) > 0)
            newer.append(release);
    }
    // Equal versions such as "1.2" and "1.2.0" are both kept, in feed order.
    std::stable_sort(newer.begin(), newer.end(), [](const Release& a, const Release& b) {
        return compareVersions(a.version, b.version) > 0;
    });
    return newer;
}

} // namespace Velmor
