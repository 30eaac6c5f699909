/*
 * Answers Qt's requests for a written copy by translating between pasteboard types and format
 * names. formats() derives the names from the first item's types; retrieveData() goes through
 * bytesFor(), which builds file lists and links itself and resolves other names with
 * typeForFormat(). The constructor attaches the items to the pasteboard, and the destructor
 * detaches them unless their providers are to stay in use.
 */
#include "Platform/Linux/Pasteboard/SelectionMimeData.h"

#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Linux/Pasteboard/PasteboardTypeTable.h"

namespace Platform {

namespace {

// Qt offers a "text/plain" format under these targets itself, and converts for them.
bool isDerivedTextTarget(const QByteArray& target)
{
    return target == "UTF8_STRING" || target == "STRING" || target == "TEXT";
}

} // namespace

SelectionMimeData::SelectionMimeData(Pasteboard* pasteboard, QList<PasteboardItemPtr> items)
    : m_pasteboard(pasteboard)
    , m_items(std::move(items))
{
    // One item without a file URL makes this false, and fileUrls() then looks at the first item
    // alone.
    m_allFiles =
        !m_items.isEmpty() && std::all_of(m_items.begin(), m_items.end(), [](const PasteboardItemPtr& item) {
            return item->hasType(PasteboardTypeTable::fileURL);
        });
    for (const PasteboardItemPtr& item : m_items)
        item->attach(pasteboard);
}

SelectionMimeData::~SelectionMimeData()
{
    if (m_keepProviders)
        return;
    for (const PasteboardItemPtr& item : m_items) {
        // The pasteboard may be destroyed first, which nulls the QPointer; the providers are then
        // not told, but the items are still detached.
        if (m_pasteboard) {
            for (const auto& provider : item->dataProviders())
                provider->finishedWithDataProvider(*m_pasteboard);
        }
        item->attach(nullptr);
    }
}

QStringList SelectionMimeData::formats() const
{
    QStringList result;
    if (m_items.isEmpty())
        return result;
    for (const QString& type : m_items.first()->types()) {
        for (const QByteArray& target : PasteboardTypeTable::writeTargets(type)) {
            const QString format =
                isDerivedTextTarget(target) ? QStringLiteral("text/plain") : QString::fromUtf8(target);
            // Several targets can give one format: plain text's five write targets shrink to
            // "text/plain" and "text/plain;charset=utf-8".
            if (!result.contains(format))
                result.append(format);
        }
    }
    return result;
}

bool SelectionMimeData::hasFormat(const QString& format) const
{
    // Qt serves text/x-moz-url from the text/uri-list format.
    if (format == QLatin1String("text/uri-list") && !m_items.isEmpty() &&
        m_items.first()->hasType(PasteboardTypeTable::url))
        return true;
    return formats().contains(format);
}

QString SelectionMimeData::typeForFormat(const QString& format) const
{
    const QByteArray target = format.toUtf8();
    if (format == QLatin1String("text/plain") || isDerivedTextTarget(target))
        return PasteboardTypeTable::plainText;
    // This searches writeTargets, the list formats() builds from, and not readTargets: a type kept
    // under the name "image/x-bmp" must come back as itself, not as the mapped bitmap type.
    for (const PasteboardTypeTable::Mapping& mapping : PasteboardTypeTable::table()) {
        if (mapping.writeTargets.contains(target))
            return mapping.type;
    }
    return format;
}

QList<QByteArray> SelectionMimeData::fileUrls() const
{
    QList<QByteArray> urls;
    // qMin gives 0 for an empty list, so the loop never reads a missing first item.
    const qsizetype count = m_allFiles ? m_items.size() : qMin<qsizetype>(1, m_items.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (const std::optional<QByteArray> url = m_items[i]->data(PasteboardTypeTable::fileURL))
            urls.append(*url);
    }
    return urls;
}

std::optional<QByteArray> SelectionMimeData::bytesFor(const QString& format) const
{
    if (m_items.isEmpty())
        return std::nullopt;
    const PasteboardItemPtr& first = m_items.first();
    if (format == QLatin1String("x-special/gnome-copied-files")) {
        const QList<QByteArray> urls = fileUrls();
        if (urls.isEmpty())
            return std::nullopt;
        // The action is always "copy"; two files give three lines, with no newline after the last.
        return QByteArray("copy\n") + urls.join('\n');
    }
    if (format == QLatin1String("text/uri-list")) {
        const QList<QByteArray> urls = fileUrls();
        // Here each URL ends in CRLF, the last one included.
        if (!urls.isEmpty())
            return urls.join("\r\n") + "\r\n";
        // A bare link: Qt serves text/x-moz-url from this format.
        if (const std::optional<QByteArray> url = first->data(PasteboardTypeTable::url))
            return *url + "\r\n";
        return std::nullopt;
    }
    if (format == QLatin1String("text/x-moz-url"))
        return first->data(PasteboardTypeTable::url);
    return first->data(typeForFormat(format));
}

QVariant SelectionMimeData::retrieveData(const QString& format, QMetaType) const
{
    const std::optional<QByteArray> bytes = bytesFor(format);
    // Returning here skips the note below, so a request that yields no data does not count as
    // served, while one that yields empty data does.
    if (!bytes)
        return {};
    // Qt asks for the bytes only when another client requests the target (the target list comes from
    // formats()), so this is the moment a paste target has fetched what we wrote.
    if (m_pasteboard)
        m_pasteboard->noteServedRequest();
    return *bytes;
}

} // namespace Platform
