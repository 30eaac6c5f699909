/*
 * Presents a list of pasteboard items to Qt as one set of MIME data. Qt learns the formats from
 * formats() and hasFormat(), then asks retrieveData() for one of them; bytesFor() and
 * typeForFormat() lead that name back to a type held by the first item. File URLs are the
 * exception, since they can be gathered from the whole list. The constructor attaches the items to
 * the pasteboard, and the destructor detaches them unless m_keepProviders is set.
 */
#include "Platform/X11/Pasteboard/X11PasteboardMimeData.h"

#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/X11/Pasteboard/X11PasteboardTypes.h"

namespace Platform {

namespace {

// Qt offers a "text/plain" format under these targets itself, and converts for them.
bool isDerivedTextTarget(const QByteArray& target)
{
    return target == "UTF8_STRING" || target == "STRING" || target == "TEXT";
}

} // namespace

X11PasteboardMimeData::X11PasteboardMimeData(Pasteboard* pasteboard, QList<PasteboardItemPtr> items)
    : m_pasteboard(pasteboard)
    , m_items(std::move(items))
{
    // std::all_of is true for an empty range, so the empty list has to be ruled out separately.
    m_allFiles =
        !m_items.isEmpty() && std::all_of(m_items.begin(), m_items.end(), [](const PasteboardItemPtr& item) {
            return item->hasType(X11PasteboardTypes::fileURL);
        });
    for (const PasteboardItemPtr& item : m_items)
        item->attach(pasteboard);
}

X11PasteboardMimeData::~X11PasteboardMimeData()
{
    // With the flag set the items stay attached and their providers are not told that they are
    // finished.
    if (m_keepProviders)
        return;
    for (const PasteboardItemPtr& item : m_items) {
        // Without a pasteboard there is nothing to hand to the providers, but the items are still
        // detached below.
        if (m_pasteboard) {
            for (const auto& provider : item->dataProviders())
                provider->finishedWithDataProvider(*m_pasteboard);
        }
        item->attach(nullptr);
    }
}

QStringList X11PasteboardMimeData::formats() const
{
    QStringList result;
    if (m_items.isEmpty())
        return result;
    for (const QString& type : m_items.first()->types()) {
        for (const QByteArray& target : X11PasteboardTypes::writeTargets(type)) {
            const QString format =
                isDerivedTextTarget(target) ? QStringLiteral("text/plain") : QString::fromUtf8(target);
            // Several text targets of one type collapse into "text/plain", so the same format can
            // turn up more than once.
            if (!result.contains(format))
                result.append(format);
        }
    }
    return result;
}

bool X11PasteboardMimeData::hasFormat(const QString& format) const
{
    // Qt serves text/x-moz-url from the text/uri-list format.
    if (format == QLatin1String("text/uri-list") && !m_items.isEmpty() &&
        m_items.first()->hasType(X11PasteboardTypes::url))
        return true;
    return formats().contains(format);
}

QString X11PasteboardMimeData::typeForFormat(const QString& format) const
{
    const QByteArray target = format.toUtf8();
    if (format == QLatin1String("text/plain") || isDerivedTextTarget(target))
        return X11PasteboardTypes::plainText;
    // The first mapping that lists the target wins. A format found in no mapping is returned
    // unchanged and looked up as a type of its own name.
    for (const X11PasteboardTypes::Mapping& mapping : X11PasteboardTypes::table()) {
        if (mapping.writeTargets.contains(target))
            return mapping.type;
    }
    return format;
}

QList<QByteArray> X11PasteboardMimeData::fileUrls() const
{
    QList<QByteArray> urls;
    // One item without a file URL is enough to limit the result to the first item: three items of
    // which two are files give a count of 1, an empty list gives 0.
    const qsizetype count = m_allFiles ? m_items.size() : qMin<qsizetype>(1, m_items.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (const std::optional<QByteArray> url = m_items[i]->data(X11PasteboardTypes::fileURL))
            urls.append(*url);
    }
    return urls;
}

std::optional<QByteArray> X11PasteboardMimeData::bytesFor(const QString& format) const
{
    if (m_items.isEmpty())
        return std::nullopt;
    const PasteboardItemPtr& first = m_items.first();
    if (format == QLatin1String("x-special/gnome-copied-files")) {
        const QList<QByteArray> urls = fileUrls();
        if (urls.isEmpty())
            return std::nullopt;
        // The last line has no newline: files a and b give "copy\na\nb". The URI list below ends
        // its last line with CRLF as well.
        return QByteArray("copy\n") + urls.join('\n');
    }
    if (format == QLatin1String("text/uri-list")) {
        const QList<QByteArray> urls = fileUrls();
        if (!urls.isEmpty())
            return urls.join("\r\n") + "\r\n";
        // A bare link: Qt serves text/x-moz-url from this format.
        if (const std::optional<QByteArray> url = first->data(X11PasteboardTypes::url))
            return *url + "\r\n";
        return std::nullopt;
    }
    if (format == QLatin1String("text/x-moz-url"))
        return first->data(X11PasteboardTypes::url);
    return first->data(typeForFormat(format));
}

QVariant X11PasteboardMimeData::retrieveData(const QString& format, QMetaType) const
{
    const std::optional<QByteArray> bytes = bytesFor(format);
    // Only absent bytes count as no answer; an empty byte array is served and noted like any
    // other.
    if (!bytes)
        return {};
    // Qt asks for the bytes only when another client requests the target (the target list comes from
    // formats()), so this is the moment a paste target has fetched what we wrote.
    if (m_pasteboard)
        m_pasteboard->noteServedRequest();
    return *bytes;
}

} // namespace Platform
