/*
 * Maps a kind of clip to what stands for it on screen: a translated name, a fallback colour and a
 * symbol name. The three functions are independent lookups that keep no state, so they can be
 * called in any order.
 */
#include "Support/ClipKindStyle.h"

#include <QCoreApplication>

namespace Pellorin::ClipKindStyle {

QString displayName(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text:
        // The context and the text stay literals in the call, since Qt's lupdate collects
        // translatable strings by reading the source.
        return QCoreApplication::translate("ClipKind", "Text");
    case ClipKind::richText:
        return QCoreApplication::translate("ClipKind", "Rich Text");
    case ClipKind::link:
        return QCoreApplication::translate("ClipKind", "Link");
    case ClipKind::color:
        return QCoreApplication::translate("ClipKind", "Color");
    case ClipKind::image:
        return QCoreApplication::translate("ClipKind", "Image");
    case ClipKind::file:
        return QCoreApplication::translate("ClipKind", "File");
    }
    // Reached only by a value outside the named kinds, which gets an empty name.
    return {};
}

QColor fallbackTint(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text:
    case ClipKind::richText:
        return QColor::fromRgbF(0.25f, 0.36f, 0.62f);
    case ClipKind::link:
        return QColor::fromRgbF(0.12f, 0.45f, 0.75f);
    case ClipKind::color:
        return QColor::fromRgbF(0.55f, 0.30f, 0.62f);
    case ClipKind::image:
        return QColor::fromRgbF(0.20f, 0.55f, 0.45f);
    case ClipKind::file:
        return QColor::fromRgbF(0.42f, 0.42f, 0.48f);
    }
    // A value outside the named kinds gets the same grey as a file, so the result is a valid
    // colour even then.
    return QColor::fromRgbF(0.42f, 0.42f, 0.48f);
}

QString symbol(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text:
        return QStringLiteral("text.alignleft");
    case ClipKind::richText:
        return QStringLiteral("textformat");
    case ClipKind::link:
        return QStringLiteral("link");
    case ClipKind::color:
        return QStringLiteral("paintpalette");
    case ClipKind::image:
        return QStringLiteral("photo");
    case ClipKind::file:
        return QStringLiteral("doc");
    }
    return QStringLiteral("doc");
}

} // namespace Pellorin::ClipKindStyle
