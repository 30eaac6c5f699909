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
        "_QT_SELECTION", ""};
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
                                    "text/x-moz-url-private"};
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(Types::readSources(c.offered), c.expected) << c.name;
}
