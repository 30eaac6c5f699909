#pragma once

#include "PellorinCore/PasteboardTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace PellorinTest {

// The copies real programs offered (their target lists, recorded under X11) and the types a clip keeps of
// each: content only, never a format bound to the process, the document or the page, and one copy of a
// picture per format kept. Replayed by the X11 test owner and by a Wayland source alike.
struct RecordedOffer {
    const char* list; // TestSupport/OfferLists/<list>.txt
    QStringList kept;
};

inline QList<RecordedOffer> recordedOffers()
{
    namespace Types = Pellorin::PasteboardTypes;
    const QString embedSource = QStringLiteral(
        "application/x-openoffice-embed-source-xml;windows_formatname=\"Star Embed Source (XML)\"");
    return {
        // Left out: the object descriptor, GDIMetaFile, EMF, WMF, the office bitmap and BMP beside the PNG,
        // the link into the document, and the text's three other names.
        {"libreoffice-calc-table",
         {Types::plainText, embedSource, Types::png, Types::html,
          QStringLiteral("application/x-openoffice-sylk;windows_formatname=\"Sylk\""),
          QStringLiteral("application/x-openoffice-dif;windows_formatname=\"DIF\""),
          QStringLiteral("application/x-libreoffice-tsvc"), Types::rtf, QStringLiteral("text/richtext")}},
        {"libreoffice-writer-text",
         {Types::plainText, embedSource, Types::rtf, QStringLiteral("text/richtext"), Types::html}},
        // Left out: the page's address and the browser's internal token.
        {"chromium-text", {Types::plainText, Types::html}},
        {"chromium-copy-image", {Types::png, Types::html}},
        // Left out: the page's address and the fragment's context.
        {"firefox-text", {Types::html, Types::plainText}},
        // Left out: BMP under three names, the icon under eight, TIFF.
        {"firefox-copy-image", {Types::html, Types::png, Types::jpeg}},
    };
}

} // namespace PellorinTest
