/*
 * Sorts a captured clip into a kind and derives its card text, search text, length and content
 * hash. The analysis looks at file URLs first, then at text, and takes an image when there is no
 * text or only blank text. Text is normally measured in one pass with just its head decoded, and
 * is decoded whole only where the head cannot settle the kind or the bytes needed repair. The
 * link, colour and file tests used on the way can also be called by themselves. Nothing is kept
 * between calls except a constant regular expression and the MIME database.
 */
#include "PellorinCore/ClipClassifier.h"

#include "PellorinCore/ContentHasher.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinCore/TextUtils.h"

#include <QMimeDatabase>
#include <QRegularExpression>

namespace Pellorin::ClipClassifier {

namespace {

// Checks the shape and not the range: a channel is one to three digits, so rgb(999, 0, 0) matches
// too. The static is built once, on first use.
const QRegularExpression& colorRegex()
{
    // Anchored as a whole (\A...\z), so a trailing line feed never slips through as "$" would let it.
    static const QRegularExpression regex(QRegularExpression::anchoredPattern(QStringLiteral(
        R"(#([0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})|rgba?\(\s*\d{1,3}\s*,\s*\d{1,3}\s*,\s*\d{1,3}\s*(,\s*[0-9.]+\s*)?\))")));
    return regex;
}

// The URL's path in plain form, without the trailing slash a folder URL may carry.
QString plainPath(const QUrl& url)
{
    // Decoded, so that a name reads "a b" and not "a%20b" on the card and in the search text.
    QString path = url.path(QUrl::FullyDecoded);
    // The size test keeps the root folder "/" from being cut down to nothing.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString lastPathComponent(const QString& path)
{
    // The root has nothing after its slash, so it serves as its own name.
    if (path == u"/")
        return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.sliced(slash + 1);
}

// The pointer leads into the clip's own list, so it holds only while the clip lives and its
// flavors are not changed.
const CapturedClip::Flavor* firstFlavor(const CapturedClip& clip, const QString& type)
{
    for (const CapturedClip::Flavor& flavor : clip.flavors) {
        if (flavor.type == type)
            return &flavor;
    }
    return nullptr;
}

// Plain text wins over a URL flavor even when the URL comes earlier in the clip.
const CapturedClip::Flavor* textFlavor(const CapturedClip& clip)
{
    if (const CapturedClip::Flavor* flavor = firstFlavor(clip, PasteboardTypes::plainText))
        return flavor;
    return firstFlavor(clip, PasteboardTypes::url);
}

// Clip order decides between several image types; none is preferred.
const CapturedClip::Flavor* imageFlavor(const CapturedClip& clip)
{
    const QSet<QString>& imageTypes = PasteboardTypes::imageTypes();
    for (const CapturedClip::Flavor& flavor : clip.flavors) {
        if (imageTypes.contains(flavor.type))
            return &flavor;
    }
    return nullptr;
}

// The hash covers the image bytes and the kind but not the texts, so the same image bytes under
// another file name hash alike.
ClipAnalysis imageAnalysis(const QByteArray& imageData, QString previewText, QString searchText)
{
    return ClipAnalysis{ClipKind::image, std::move(previewText), std::move(searchText), std::nullopt,
                        ContentHasher::hash(ClipKind::image, imageData)};
}

// File names go to the card and full paths to the search text, one per line. For /a/b.txt and the
// folder /a/c/ the card gets b.txt and c, the search text /a/b.txt and /a/c. The list must not be
// empty, which the caller checks.
std::optional<ClipAnalysis> fileAnalysis(const QList<QUrl>& urls, const CapturedClip::Flavor* image)
{
    QStringList names;
    QStringList paths;
    names.reserve(urls.size());
    paths.reserve(urls.size());
    for (const QUrl& url : urls) {
        const QString path = plainPath(url);
        paths.append(path);
        names.append(lastPathComponent(path));
    }
    const QString joinedNames = names.join(u'\n');
    const QString joinedPaths = paths.join(u'\n');
    const QString preview = TextUtils::graphemePrefix(joinedNames, previewLimit);
    // A single image file copied together with image data becomes an image item. With two files,
    // or without image data, it stays a file item.
    if (urls.size() == 1 && image && isImageFile(urls.first()))
        return imageAnalysis(image->data, preview, joinedPaths);
    // The hash is taken from the paths in their order, not from what the files contain, so the
    // same files in another order hash differently.
    return ClipAnalysis{ClipKind::file, preview, joinedPaths, static_cast<qint64>(urls.size()),
                        ContentHasher::hash(ClipKind::file, joinedPaths.toUtf8())};
}

ClipKind richOrPlainKind(const CapturedClip& clip)
{
    if (clip.hasType(PasteboardTypes::rtf) || clip.hasType(PasteboardTypes::rtfd))
        return ClipKind::richText;
    if (clip.hasType(PasteboardTypes::html))
        return ClipKind::richText;
    return ClipKind::text;
}

// Link and colour are tested before the rich flavors, so a web address copied along with HTML is
// still a link.
ClipKind textKind(const CapturedClip& clip, QStringView trimmed)
{
    if (isWebURL(trimmed))
        return ClipKind::link;
    if (isColor(trimmed))
        return ClipKind::color;
    return richOrPlainKind(clip);
}

// The colour test is case-sensitive (#, rgb), the scheme of a link is not.
bool mayBeLinkOrColor(QStringView trimmed)
{
    return trimmed.startsWith(u"http", Qt::CaseInsensitive) || trimmed.startsWith(u'#') ||
           trimmed.startsWith(u"rgb");
}

bool hasWhiteSpace(QStringView text)
{
    for (QChar c : text) {
        if (c.isSpace())
            return true;
    }
    return false;
}

bool startsWith(QStringView text, QStringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Each digit moves the value up by four bits, so 16 digits fill it and more would push the first
// ones out. The caller passes six or eight.
std::optional<quint64> parseHex(QStringView digits)
{
    quint64 value = 0;
    for (QChar c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = (value << 4) | static_cast<quint64>(digit);
    }
    return value;
}

std::optional<ColorComponents> hexComponents(QStringView hex)
{
    QString digits = hex.toString();
    // The short form doubles each digit: f80 becomes ff8800.
    if (digits.size() == 3) {
        QString doubled;
        for (QChar c : digits)
            doubled.append(c).append(c);
        digits = doubled;
    }
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    const std::optional<quint64> value = parseHex(digits);
    if (!value)
        return std::nullopt;
    // Picks one byte and scales it to a fraction. For ff8000, shift 16 gives 255 / 255 = 1.0,
    // shift 8 gives 128 / 255, about 0.502, and shift 0 gives 0.
    const auto byte = [&](int shift) { return static_cast<double>((*value >> shift) & 0xFF) / 255.0; };
    if (digits.size() == 6)
        return ColorComponents{byte(16), byte(8), byte(0), 1.0};
    // With eight digits alpha is the last pair, so the colours sit one byte higher than in the
    // six-digit form.
    return ColorComponents{byte(24), byte(16), byte(8), byte(0)};
}

std::optional<ColorComponents> functionalComponents(QStringView text)
{
    const qsizetype open = text.indexOf(u'(');
    const qsizetype close = text.lastIndexOf(u')');
    if (open < 0 || close < 0 || close < open)
        return std::nullopt;
    QList<QStringView> pieces;
    // Empty parts are dropped before the pieces are counted, so a trailing comma adds no fourth
    // piece.
    for (QStringView piece : text.sliced(open + 1, close - open - 1).split(u',', Qt::SkipEmptyParts)) {
        while (!piece.isEmpty() && (piece.front() == u' ' || piece.front() == u'\t'))
            piece = piece.sliced(1);
        while (!piece.isEmpty() && (piece.back() == u' ' || piece.back() == u'\t'))
            piece.chop(1);
        pieces.append(piece);
    }
    if (pieces.size() < 3)
        return std::nullopt;
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        rgb[i] = pieces[i].toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Alpha is already a fraction and is not divided by 255. A fourth piece that is no number
    // leaves it at 1, while a bad colour channel rejects the whole text.
    double alpha = 1.0;
    if (pieces.size() > 3) {
        bool ok = false;
        const double parsed = pieces[3].toDouble(&ok);
        if (ok)
            alpha = parsed;
    }
    return ColorComponents{rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, alpha};
}

// The head needs to hold only the first searchLimit characters, as both texts are cut from it. The
// cluster count must be that of the whole text, because it becomes the item's length.
ClipAnalysis textResult(ClipKind kind, const QString& head, qsizetype clusters, const QString& contentHash)
{
    return ClipAnalysis{kind, TextUtils::graphemePrefix(head, previewLimit),
                        TextUtils::graphemePrefix(head, searchLimit), static_cast<qint64>(clusters),
                        contentHash};
}

// Rich and plain text are hashed under one kind, so the same words copied with and without
// formatting get the same content hash.
ClipKind hashKind(ClipKind kind)
{
    return kind == ClipKind::richText ? ClipKind::text : kind;
}

// What an image beside blank text comes to: the image is the clip's content, never lost to the text.
std::optional<ClipAnalysis> blankTextAnalysis(const CapturedClip::Flavor* image)
{
    return image ? std::optional(imageAnalysis(image->data, {}, {})) : std::nullopt;
}

// The text decoded whole: bytes that needed repair, and texts whose kind can only be told from all of it.
std::optional<ClipAnalysis> wholeTextAnalysis(const CapturedClip& clip, const QByteArray& bytes,
                                              const CapturedClip::Flavor* image)
{
    bool lossless = false;
    const QString text = TextUtils::decodeUTF8(bytes, &lossless);
    // Trimming serves the blank and kind tests only; the stored texts, the length and the hash use
    // the untrimmed text.
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty())
        return blankTextAnalysis(image);
    const ClipKind kind = textKind(clip, trimmed);
    // Valid UTF-8 round-trips to the very same bytes, so only repaired text is encoded again.
    const QString contentHash = lossless ? ContentHasher::hash(hashKind(kind), bytes)
                                         : ContentHasher::hash(hashKind(kind), text.toUtf8());
    return textResult(kind, text, TextUtils::graphemeCount(text), contentHash);
}

// Texts of any size in one pass that keeps only the search text's worth decoded. Only a long text that
// might be a link or a colour (it begins like one once leading white space is skipped) is decoded whole.
std::optional<ClipAnalysis> textAnalysis(const CapturedClip& clip, const QByteArray& bytes,
                                         const CapturedClip::Flavor* image)
{
    const std::optional<TextUtils::UTF8Measure> measure = TextUtils::measureUTF8(bytes, searchLimit);
    if (!measure)
        return wholeTextAnalysis(clip, bytes, image);
    if (measure->blank)
        return blankTextAnalysis(image);
    // A text of exactly 200000 characters is complete in the head; one of 200001 has been cut.
    const bool complete = measure->clusters <= searchLimit;
    const QStringView lead = QStringView(measure->head).trimmed();
    // An empty lead here means that the head is all white space but the text is not, so how the
    // text really begins lies beyond the head.
    if (!complete && (lead.isEmpty() || mayBeLinkOrColor(lead)))
        return wholeTextAnalysis(clip, bytes, image);
    // A text that was cut can be neither link nor colour: it begins like neither.
    const ClipKind kind = complete ? textKind(clip, lead) : richOrPlainKind(clip);
    // All the bytes are hashed, not just the head, so long texts that differ only near the end are
    // told apart.
    return textResult(kind, measure->head, measure->clusters, ContentHasher::hash(hashKind(kind), bytes));
}

} // namespace

std::optional<QUrl> fileURL(const QByteArray& data)
{
    QUrl url(TextUtils::decodeUTF8(data), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme() != u"file")
        return std::nullopt;
    return url;
}

QList<QUrl> fileURLs(const CapturedClip& clip)
{
    QList<QUrl> urls;
    for (const CapturedClip::Flavor& flavor : clip.flavors) {
        if (flavor.type != PasteboardTypes::fileURL)
            continue;
        if (std::optional<QUrl> url = fileURL(flavor.data))
            urls.append(std::move(*url));
    }
    return urls;
}

std::optional<QString> plainText(const CapturedClip& clip)
{
    if (const CapturedClip::Flavor* flavor = textFlavor(clip))
        return TextUtils::decodeUTF8(flavor->data);
    return std::nullopt;
}

bool isImageFile(const QUrl& url)
{
    const QString name = lastPathComponent(plainPath(url));
    // Without a dot there is no extension to go by, so the database is not asked.
    if (!name.contains(u'.'))
        return false;
    static const QMimeDatabase database;
    // Matching goes by the name alone and the file is not opened, so it need not exist.
    return database.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name().startsWith(u"image/");
}

bool isWebURL(QStringView text)
{
    // The scheme is whatever precedes the first colon, so anything that does not begin with one of the
    // two web schemes is settled before a possibly huge text is parsed.
    if (!startsWith(text, u"http:") && !startsWith(text, u"https:"))
        return false;
    // Must come before the parse: tolerant mode accepts a space in a path by encoding it, so a
    // sentence that begins with an address would pass as a link.
    if (hasWhiteSpace(text))
        return false;
    const QUrl url(text.toString(), QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return false;
    const QString host = url.host(QUrl::FullyEncoded);
    // A bare host name such as "intranet" is refused; localhost is the one name taken without a
    // dot.
    return !host.isEmpty() && (host.contains(u'.') || host == u"localhost");
}

// The prefix test spares other texts, which may be huge, the regular expression. White space
// around the colour fails the match, so callers trim first.
bool isColor(QStringView text)
{
    if (!text.startsWith(u'#') && !text.startsWith(u"rgb"))
        return false;
    return colorRegex().match(text).hasMatch();
}

// Trims the text itself and takes "RGB" in any case, so it reads some texts that isColor turns
// down.
std::optional<ColorComponents> colorComponents(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.startsWith(u'#'))
        return hexComponents(t.sliced(1));
    if (startsWith(t, u"rgb"))
        return functionalComponents(t);
    return std::nullopt;
}

std::optional<ClipAnalysis> analyse(const CapturedClip& clip)
{
    // File flavors that do not parse as file URLs are left out, so a clip with only such flavors
    // goes on to the text and image steps.
    const QList<QUrl> urls = fileURLs(clip);
    const CapturedClip::Flavor* image = imageFlavor(clip);
    if (!urls.isEmpty())
        return fileAnalysis(urls, image);

    const CapturedClip::Flavor* source = textFlavor(clip);
    if (!source)
        return image ? std::optional(imageAnalysis(image->data, {}, {})) : std::nullopt;
    // The image is handed on because it becomes the content if the text turns out to be blank.
    return textAnalysis(clip, source->data, image);
}

} // namespace Pellorin::ClipClassifier
