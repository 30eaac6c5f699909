#include "Platform/Linux/Pasteboard/PasteboardTypeTable.h"

#include <gtest/gtest.h>

namespace Types = Platform::PasteboardTypeTable;

namespace {

using Sources = QList<Types::ReadSource>;

} // namespace

// What the table leaves out, and what it must not: content formats that look alike stay content.
TEST(PasteboardTypeTableTest, SelectionBookkeepingAndProcessPrivateFormatsAreNeverContent)
{
    const QList<QByteArray> neverContent{
        // the selection protocol's own requests
        "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY",
        // the owner's window, host, user and process, as terminals and older toolkits offer them
        "LENGTH", "LIST_LENGTH", "HOSTNAME", "HOST_NAME", "IP_ADDRESS", "DECNET_ADDRESS", "CLASS", "NAME",
        "CLIENT_WINDOW", "OWNER_OS", "USER", "PROCESS", "TASK", "PROCEDURE", "MODULE", "FILE_NAME",
        // where the selection lies in its document, and the server resources it lives in
        "CHARACTER_POSITION", "LINE_NUMBER", "COLUMN_NUMBER", "SPAN", "DRAWABLE", "PIXMAP", "BITMAP",
        "COLORMAP", "FOREGROUND", "BACKGROUND",
        // private to the process that offers them
        "GTK_TEXT_BUFFER_CONTENTS", "application/x-gtk-text-buffer-rich-text",
        "application/x-gtk-text-buffer-rich-text;format=text/html", "text/x-moz-url-priv",
        "text/_moz_htmlcontext", "text/_moz_htmlinfo", "chromium/x-internal-source-rfh-token",
        "_QT_SELECTION", "",
        // bound to the process, the document or the page copied from: a process id, a link into the open
        // document, the document's path or the page's address, in the name or its parameters
        "application/x-libreoffice-internal-id-4242",
        "application/x-openoffice-link;windows_formatname=\"Link\"",
        "application/x-openoffice-objectdescriptor-xml;windows_formatname=\"Star Object Descriptor (XML)\";"
        "displayname=\"file:///home/me/table.ods\"",
        "application/x-thing;document=\"/home/me/notes.txt\"", "application/x-thing;pid=4242",
        "chromium/x-source-url", "text/x-source-uri"};
    for (const QByteArray& target : neverContent) {
        EXPECT_TRUE(Types::isBookkeepingTarget(target)) << target.constData();
        // Stored by an earlier version, such a type is not offered again on paste.
        EXPECT_TRUE(Types::writeTargets(QString::fromUtf8(target)).isEmpty()) << target.constData();
    }
    const QList<QByteArray> content{"UTF8_STRING",
                                    "STRING",
                                    "TEXT",
                                    "text/plain",
                                    "text/html",
                                    "text/x-moz-url",
                                    "text/uri-list",
                                    "image/png",
                                    "POSTSCRIPT",
                                    "application/x-name",
                                    "NAMES",
                                    "length",
                                    "x-kde-passwordManagerHint",
                                    "application/x-gtk-text-buffer",
                                    "text/x-moz-url-privacy",
                                    "application/x-openoffice-embed-source-xml;windows_formatname=\"Star "
                                    "Embed Source (XML)\"",
                                    "application/x-openoffice-objectdescriptor-xml;typename=\"Spreadsheet\"",
                                    "application/x-libreoffice-tsvc",
                                    "image/svg+xml",
                                    "text/plain;charset=utf-16",
                                    "UTF-16",
                                    "audio/mp4",
                                    "application/x-iso9660-image",
                                    "application/x-kde4-urilist",
                                    "text/html;charset=utf-8",
                                    "application/x-thing;title=\"a/b\""};
    for (const QByteArray& target : content)
        EXPECT_FALSE(Types::isBookkeepingTarget(target)) << target.constData();
}

// The offers real programs make, as their readers see them: only content is read.
TEST(PasteboardTypeTableTest, OffersOfTerminalsEditorsAndBrowsersYieldOnlyTheirContent)
{
    const QString text = Types::plainText;
    const QString html = QStringLiteral("public.html");
    struct Case {
        const char* name;
        QList<QByteArray> offered;
        Sources expected;
    };
    const QList<Case> cases{
        {"terminal (X11)",
         {"TIMESTAMP", "TARGETS", "LENGTH", "LIST_LENGTH", "HOSTNAME", "IP_ADDRESS", "CLASS", "NAME",
          "CLIENT_WINDOW", "OWNER_OS", "UTF8_STRING", "COMPOUND_TEXT", "TEXT", "STRING"},
         {{text, "UTF8_STRING"}}},
        {"GTK editor (X11)",
         {"GTK_TEXT_BUFFER_CONTENTS", "application/x-gtk-text-buffer-rich-text", "TIMESTAMP", "TARGETS",
          "MULTIPLE", "SAVE_TARGETS", "UTF8_STRING", "COMPOUND_TEXT", "TEXT", "STRING",
          "text/plain;charset=utf-8", "text/plain"},
         {{text, "UTF8_STRING"}}},
        {"GTK editor (Wayland)",
         {"GTK_TEXT_BUFFER_CONTENTS", "application/x-gtk-text-buffer-rich-text", "text/plain;charset=utf-8",
          "text/plain", "UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT"},
         {{text, "UTF8_STRING"}}},
        {"browser",
         {"text/html", "text/_moz_htmlcontext", "text/_moz_htmlinfo", "text/x-moz-url-priv",
          "text/plain;charset=utf-8", "text/plain"},
         {{html, "text/html"}, {text, "text/plain;charset=utf-8"}}},
        // The office suite names UTF-8 text three more ways; each is the same text, read once.
        {"office suite's text aliases",
         {"text/plain;charset=UTF-8", "UTF-8", "COMPOUND_TEXT", "STRING"},
         {{text, "text/plain;charset=UTF-8"}}},
        {"UTF-16 text alone", {"text/plain;charset=utf-16"}, {{text, "text/plain;charset=utf-16"}}},
        {"UTF-16 beside UTF-8", {"text/plain;charset=UTF-16", "UTF8_STRING"}, {{text, "UTF8_STRING"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Types::readSources(c.offered), c.expected) << c.name;
}

TEST(PasteboardTypeTableTest, Utf16TextBecomesUtf8WhicheverOrderItsBytesAreIn)
{
    const QString text = QStringLiteral("Gr\u00fc\u00dfe \U0001F600");
    QByteArray littleEndian;
    QByteArray bigEndian;
    for (const QChar unit : text) {
        littleEndian += char(unit.unicode() & 0xff);
        littleEndian += char(unit.unicode() >> 8);
        bigEndian += char(unit.unicode() >> 8);
        bigEndian += char(unit.unicode() & 0xff);
    }
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"little-endian without a mark", littleEndian},
        {"little-endian with a mark", "\xFF\xFE" + littleEndian},
        {"big-endian with a mark", "\xFE\xFF" + bigEndian},
        {"ended with a NUL character", littleEndian + QByteArray(2, '\0')},
        {"an odd byte at the end", littleEndian + 'x'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Types::utf8FromUtf16(c.body), text.toUtf8()) << c.name;
    EXPECT_EQ(Types::utf8FromUtf16({}), QByteArray());
    EXPECT_TRUE(Types::isUtf16Target("text/plain;charset=UTF-16"));
    EXPECT_FALSE(Types::isUtf16Target("text/plain;charset=utf-8"));
}
