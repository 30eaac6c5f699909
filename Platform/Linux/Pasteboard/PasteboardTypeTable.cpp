#include "Platform/Linux/Pasteboard/PasteboardTypeTable.h"

#include <QSet>

#include <algorithm>

namespace Platform::PasteboardTypeTable {

const QList<Mapping>& table()
{
    static const QList<Mapping> mappings{
        // UTF-16 only where nothing else carries the text: some programs offer it alone.
        {plainText,
         {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain;charset=UTF-8", "UTF-8", "text/plain",
          "text/plain;charset=utf-16", "text/plain;charset=UTF-16", "STRING"},
         {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"}},
        {QStringLiteral("public.html"), {"text/html"}, {"text/html"}},
        {QStringLiteral("public.rtf"), {"text/rtf", "application/rtf"}, {"text/rtf", "application/rtf"}},
        {QStringLiteral("public.png"), {"image/png"}, {"image/png"}},
        {QStringLiteral("public.jpeg"), {"image/jpeg"}, {"image/jpeg"}},
        {QStringLiteral("public.tiff"), {"image/tiff"}, {"image/tiff"}},
        {QStringLiteral("public.heic"), {"image/heic", "image/heif"}, {"image/heic", "image/heif"}},
        {QStringLiteral("com.compuserve.gif"), {"image/gif"}, {"image/gif"}},
        {QStringLiteral("org.webmproject.webp"), {"image/webp"}, {"image/webp"}},
        {QStringLiteral("com.microsoft.bmp"), {"image/bmp", "image/x-bmp", "image/x-ms-bmp"}, {"image/bmp"}},
        {fileURL,
         {"text/uri-list", "x-special/gnome-copied-files"},
         {"text/uri-list", "x-special/gnome-copied-files"}},
        {url, {"text/x-moz-url"}, {"text/x-moz-url"}},
        {ownMarker, {"app.pellorin.own"}, {"app.pellorin.own"}},
    };
    return mappings;
}

namespace {

// A format whose name ties it to the process, the document or the page it was copied from: its data is a
// reference back to that source (which a paste would follow to the source's current state, or to
// nothing once the source is gone), or its name carries the process id or the document's path. Judged
// by the name's words and parameters, not by a list of the names programs use today.
bool isBoundToItsSource(const QByteArray& target)
{
    const QByteArray lower = target.toLower();
    const qsizetype semicolon = lower.indexOf(';');
    const QByteArray name = semicolon < 0 ? lower : lower.left(semicolon);
    const QByteArray parameters = semicolon < 0 ? QByteArray() : lower.mid(semicolon + 1);
    QList<QByteArray> words;
    QByteArray word;
    for (const char c : name.mid(name.indexOf('/') + 1) + '-') {
        if (c == '-' || c == '.' || c == '_' || c == '+') {
            if (!word.isEmpty())
                words.append(std::exchange(word, {}));
        } else {
            word += c;
        }
    }
    const auto hasWord = [&](const char* w) { return words.contains(QByteArray(w)); };
    // The process's own: "internal" and "private" data, and a name ending in a process id.
    if (hasWord("internal") || hasWord("priv") || hasWord("private"))
        return true;
    bool isNumber = false;
    if (words.size() >= 2 && (words.last().toLongLong(&isNumber), isNumber) &&
        (words.at(words.size() - 2) == "id" || words.at(words.size() - 2) == "pid"))
        return true;
    // A link into the open document, or the address of the page the copy came from.
    if (hasWord("link") || (hasWord("source") && (hasWord("url") || hasWord("uri"))))
        return true;
    // A parameter that names a file, a path or an address: the document's, or the process's.
    for (const QByteArray& parameter : parameters.split(';')) {
        const QByteArray key = parameter.left(parameter.indexOf('=')).trimmed();
        QByteArray value = parameter.mid(parameter.indexOf('=') + 1).trimmed();
        if (value.startsWith('"'))
            value = value.mid(1);
        if (key == "pid" || value.startsWith('/') || value.startsWith("file:") || value.contains("://"))
            return true;
    }
    return false;
}

} // namespace

bool isBookkeepingTarget(const QByteArray& target)
{
    // What the selection protocol and the inter-client conventions name besides content: the owner's
    // window, host, user, process and task, the selection's length and position in its document, the
    // server resources it lives in, and the requests that act on the selection instead of reading it.
    static const QSet<QByteArray> selectionTargets{
        "TARGETS",        "MULTIPLE",
        "TIMESTAMP",      "SAVE_TARGETS",
        "DELETE",         "LENGTH",
        "LIST_LENGTH",    "HOSTNAME",
        "HOST_NAME",      "IP_ADDRESS",
        "DECNET_ADDRESS", "CLASS",
        "NAME",           "CLIENT_WINDOW",
        "OWNER_OS",       "USER",
        "PROCESS",        "TASK",
        "PROCEDURE",      "MODULE",
        "FILE_NAME",      "CHARACTER_POSITION",
        "LINE_NUMBER",    "COLUMN_NUMBER",
        "SPAN",           "DRAWABLE",
        "PIXMAP",         "BITMAP",
        "COLORMAP",       "FOREGROUND",
        "BACKGROUND",
    };
    // Formats that only the process that offers them can make sense of: a pointer into its memory, its
    // own undo-able rich text, the page a browser copied from.
    static const QSet<QByteArray> privateFormats{
        "GTK_TEXT_BUFFER_CONTENTS",
        "text/x-moz-url-priv",
    };
    static const QList<QByteArray> privatePrefixes{
        "application/x-gtk-text-buffer-rich-text", // GTK adds ";format=..." to the name
        "text/_moz_",                              // the browser's context of a copied fragment
        "chromium/x-internal-",
    };
    if (target.isEmpty() || selectionTargets.contains(target) || privateFormats.contains(target))
        return true;
    if (target.startsWith("INSERT_") || target.startsWith("_QT_") || isBoundToItsSource(target))
        return true;
    return std::any_of(privatePrefixes.begin(), privatePrefixes.end(),
                       [&](const QByteArray& prefix) { return target.startsWith(prefix); });
}

const Mapping* mappingForTarget(const QByteArray& target)
{
    for (const Mapping& mapping : table()) {
        if (mapping.readTargets.contains(target))
            return &mapping;
    }
    return nullptr;
}

const Mapping* mappingForType(const QString& type)
{
    for (const Mapping& mapping : table()) {
        if (mapping.type == type)
            return &mapping;
    }
    return nullptr;
}

QList<QByteArray> writeTargets(const QString& type)
{
    if (const Mapping* mapping = mappingForType(type))
        return mapping->writeTargets;
    // Items stored before these were left out still carry them; offered again they would hand another
    // program a stale window, host or pointer of the process that copied.
    const QByteArray target = type.toUtf8();
    if (isBookkeepingTarget(target))
        return {};
    return {target};
}

QList<ReadSource> readSources(const QList<QByteArray>& offeredTargets)
{
    const QSet<QByteArray> offered(offeredTargets.begin(), offeredTargets.end());
    QList<ReadSource> sources;
    QSet<QString> seen;
    for (const QByteArray& target : offeredTargets) {
        if (isBookkeepingTarget(target))
            continue;
        if (const Mapping* mapping = mappingForTarget(target)) {
            if (seen.contains(mapping->type))
                continue;
            seen.insert(mapping->type);
            for (const QByteArray& preferred : mapping->readTargets) {
                if (offered.contains(preferred)) {
                    sources.append({mapping->type, preferred});
                    break;
                }
            }
            continue;
        }
        // TEXT and COMPOUND_TEXT are the owner's choice of encoding for the same text: never a type of their
        // own.
        if (target == "TEXT" || target == "COMPOUND_TEXT")
            continue;
        // An unknown target keeps its own name; one spelled like a mapped identifier would pass for that
        // type's data without its conversion, so it is left out.
        const QString name = QString::fromUtf8(target);
        if (mappingForType(name) || seen.contains(name))
            continue;
        seen.insert(name);
        sources.append({name, target});
    }
    return sources;
}

namespace {

QList<QByteArray> lines(const QByteArray& body)
{
    QList<QByteArray> result;
    for (QByteArray line : body.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Some owners terminate the body with a NUL byte.
        while (line.endsWith('\0'))
            line.chop(1);
        result.append(line);
    }
    return result;
}

} // namespace

QList<QByteArray> parseUriList(const QByteArray& body)
{
    QList<QByteArray> uris;
    for (const QByteArray& line : lines(body)) {
        const QByteArray uri = line.trimmed();
        if (uri.isEmpty() || uri.startsWith('#'))
            continue;
        uris.append(uri);
    }
    return uris;
}

QList<QByteArray> parseGnomeCopiedFiles(const QByteArray& body)
{
    QList<QByteArray> all = lines(body);
    if (all.isEmpty())
        return {};
    const QByteArray action = all.takeFirst().trimmed();
    if (action != "copy" && action != "cut")
        return {};
    QList<QByteArray> uris;
    for (const QByteArray& line : all) {
        const QByteArray uri = line.trimmed();
        if (!uri.isEmpty())
            uris.append(uri);
    }
    return uris;
}

bool isFileUri(const QByteArray& uri)
{
    return uri.size() > 7 && uri.first(7).toLower() == "file://";
}

bool isUtf16Target(const QByteArray& target)
{
    return target.toLower() == "text/plain;charset=utf-16";
}

namespace {

// Text in UTF-16: with a byte order mark, as it says; without one, little-endian, as programs on this
// platform write it whatever the charset's own default. An odd last byte is dropped.
QString fromUtf16(const QByteArray& body)
{
    const bool bomLE = body.startsWith("\xFF\xFE");
    const bool bomBE = body.startsWith("\xFE\xFF");
    const qsizetype start = (bomLE || bomBE) ? 2 : 0;
    const qsizetype units = (body.size() - start) / 2;
    QList<char16_t> utf16(units);
    for (qsizetype i = 0; i < units; ++i) {
        const auto a = static_cast<unsigned char>(body.at(start + 2 * i));
        const auto b = static_cast<unsigned char>(body.at(start + 2 * i + 1));
        utf16[i] = bomBE ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
    }
    return QString::fromUtf16(utf16.constData(), utf16.size());
}

} // namespace

QByteArray utf8FromUtf16(const QByteArray& body)
{
    QString text = fromUtf16(body);
    // Some owners end the text with a NUL character.
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text.toUtf8();
}

QByteArray firstLineOfMozUrl(const QByteArray& body)
{
    // Browsers write this target as UTF-16 (little-endian, with or without a byte order mark); a body
    // with a zero in its second byte is taken as such.
    const bool utf16 = body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF") ||
                       (body.size() >= 2 && body.size() % 2 == 0 && body.at(1) == '\0');
    const QString text = utf16 ? fromUtf16(body) : QString::fromUtf8(body);
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    QString first = end < 0 ? text : text.left(end);
    while (first.endsWith(QLatin1Char('\r')) || first.endsWith(QChar(0)))
        first.chop(1);
    return first.trimmed().toUtf8();
}

} // namespace Platform::PasteboardTypeTable
