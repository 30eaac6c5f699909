#include "PellorinCapture/KeptFormats.h"

#include "PellorinCore/PasteboardTypes.h"

#include <QRegularExpression>
#include <QSet>

namespace Pellorin::KeptFormats {

namespace {

namespace Types = PasteboardTypes;

// The words of a type's name, lowercased: the MIME subtype (or a dotted identifier) without its
// parameters, split at '-', '.', '_' and '+'. "application/x-openoffice-emf;windows_formatname=..." gives
// x, openoffice, emf; "image/vnd.microsoft.icon" gives vnd, microsoft, icon.
QStringList wordsOf(const QString& type)
{
    QString name = type.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    name = name.mid(name.indexOf(QLatin1Char('/')) + 1);
    static const QRegularExpression separators(QStringLiteral("[-._+]"));
    return name.split(separators, Qt::SkipEmptyParts);
}

bool hasWordIn(const QStringList& words, const QSet<QString>& set)
{
    return std::any_of(words.begin(), words.end(), [&](const QString& word) { return set.contains(word); });
}

// A picture encoded as pixels in a format the history does not keep beside PNG or JPEG: a toolkit offers
// one picture in every format it can write, each a full copy, and a browser files the same icon under
// image/, application/, text/ and audio/ names alike.
bool isRasterReencoding(const QString& type)
{
    static const QSet<QString> identifiers{QStringLiteral("com.compuserve.gif"),
                                           QStringLiteral("org.webmproject.webp"),
                                           QStringLiteral("com.microsoft.bmp"), Types::tiff};
    if (identifiers.contains(type))
        return true;
    if (!type.contains(QLatin1Char('/')))
        return false;
    static const QSet<QString> rasterWords{
        QStringLiteral("gif"),     QStringLiteral("webp"),        QStringLiteral("bmp"),
        QStringLiteral("dib"),     QStringLiteral("bitmap"),      QStringLiteral("wbmp"),
        QStringLiteral("ico"),     QStringLiteral("icon"),        QStringLiteral("icns"),
        QStringLiteral("cur"),     QStringLiteral("tiff"),        QStringLiteral("tif"),
        QStringLiteral("pbm"),     QStringLiteral("pgm"),         QStringLiteral("ppm"),
        QStringLiteral("pnm"),     QStringLiteral("xbitmap"),     QStringLiteral("xpixmap"),
        QStringLiteral("xbm"),     QStringLiteral("xpm"),         QStringLiteral("pixmap"),
        QStringLiteral("graymap"), QStringLiteral("anymap"),      QStringLiteral("tga"),
        QStringLiteral("targa"),   QStringLiteral("pcx"),         QStringLiteral("qtif"),
        QStringLiteral("avif"),    QStringLiteral("jxl"),         QStringLiteral("jp2"),
        QStringLiteral("riff"),    QStringLiteral("xwindowdump"),
    };
    return hasWordIn(wordsOf(type), rasterWords);
}

// A rendering of the copy for programs that cannot take its content: a metafile or an office program's
// bitmap of a table or a text, a PDF or PICT of it, or the descriptor of an embedded object.
bool isRenderingBesideContent(const QString& type)
{
    if (type == Types::pdf || type == QLatin1String("com.apple.pict") ||
        type == QLatin1String("com.microsoft.Object-Descriptor"))
        return true;
    if (!type.contains(QLatin1Char('/')))
        return false;
    static const QSet<QString> renderingWords{
        QStringLiteral("emf"),         QStringLiteral("wmf"),
        QStringLiteral("gdimetafile"), QStringLiteral("metafile"),
        QStringLiteral("pict"),        QStringLiteral("pdf"),
        QStringLiteral("bitmap"),      QStringLiteral("objectdescriptor"),
    };
    const QStringList words = wordsOf(type);
    return hasWordIn(words, renderingWords) ||
           type.section(QLatin1Char(';'), 0, 0)
               .contains(QLatin1String("object-descriptor"), Qt::CaseInsensitive);
}

bool isKnownType(const QString& type)
{
    static const QSet<QString> known{Types::plainText,
                                     Types::rtf,
                                     Types::rtfd,
                                     Types::html,
                                     Types::png,
                                     Types::tiff,
                                     Types::jpeg,
                                     Types::heic,
                                     Types::pdf,
                                     Types::fileURL,
                                     Types::url,
                                     QStringLiteral("com.compuserve.gif"),
                                     QStringLiteral("org.webmproject.webp"),
                                     QStringLiteral("com.microsoft.bmp")};
    return known.contains(type);
}

} // namespace

QStringList choose(const QStringList& types, qsizetype* othersLeftOut)
{
    if (types.contains(Types::fileURL))
        return {Types::fileURL};
    const bool hasBitmap = types.contains(Types::png) || types.contains(Types::jpeg);
    // A TIFF offered without a PNG or JPEG is the picture itself; the other raster forms beside it go.
    const bool hasKeptPicture = hasBitmap || types.contains(Types::tiff);
    const bool hasContent = hasBitmap || types.contains(Types::plainText);
    QStringList result;
    qsizetype others = 0;
    for (const QString& type : types) {
        if (type.startsWith(QLatin1String("dyn.")))
            continue;
        if (type == Types::tiff ? hasBitmap : hasKeptPicture && isRasterReencoding(type))
            continue;
        if (hasContent && isRenderingBesideContent(type))
            continue;
        if (!isKnownType(type) && ++others > maxOtherTypes) {
            if (othersLeftOut)
                ++*othersLeftOut;
            continue;
        }
        result.append(type);
    }
    return result;
}

} // namespace Pellorin::KeptFormats
