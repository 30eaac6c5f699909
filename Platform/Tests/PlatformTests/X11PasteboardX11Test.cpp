/*
 * Runs the X11 pasteboard against xclip, so that copies and pastes really pass between two
 * programs. xclipCopy stands for another application taking the clipboard, and xclipPaste for one
 * asking our side for a single target. Reads through the pasteboard go by offThread, which leaves
 * the test's own thread free to wait and serve. The clipboard belongs to the display and not to a
 * test, so changes are judged against a count taken earlier in the same test, or waited for until
 * the count leaves zero.
 */
#include "Platform/X11/Pasteboard/X11Pasteboard.h"

#include "TestSupport/TestHelpers.h"
#include "TestSupport/Xclip.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace Platform;
using namespace PellorinTest;

namespace {

// Our name for plain text when writing and reading; X programs see the same text under targets
// such as UTF8_STRING.
const QString plain = QStringLiteral("public.utf8-plain-text");

// Reads off the GUI thread, as the capture does, while the GUI thread keeps serving our own clipboard.
template <typename F>
auto offThread(F&& work)
{
    // launch::async forces a thread of its own. Under a deferred launch the work would run inside
    // get(), on this thread, and the wait below would never see it ready.
    auto future = std::async(std::launch::async, std::forward<F>(work));
    // A zero wait only peeks at the result, so this thread is never stuck in the future itself.
    // When the 15 seconds run out, get() still blocks until the work ends.
    waitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000);
    return future.get();
}

} // namespace

TEST(X11PasteboardTest, OutsideCopyMovesTheCountAndIsReadAsText)
{
    X11Pasteboard pasteboard;
    ASSERT_TRUE(pasteboard.isConnected());
    int notified = 0;
    // Connected before the copy, so the notification cannot come too early to be counted.
    QObject::connect(&pasteboard, &Pasteboard::changeCountChanged, [&] { ++notified; });
    const qint64 start = pasteboard.changeCount();
    // The last two bytes are é in UTF-8. A detour through Latin-1 would turn them into the single
    // byte E9 and fail the comparison below.
    xclipCopy("hello \xC3\xA9");
    // Waits for both, since a count that moves without its signal would leave listeners unaware of
    // the copy.
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != start && notified > 0; }));

    const auto items = offThread([&] { return pasteboard.pasteboardItems(); });
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 1);
    EXPECT_TRUE(items->first()->types().contains(plain)) << items->first()->types().join(',').toStdString();
    EXPECT_EQ(offThread([&] { return items->first()->data(plain); }), QByteArray("hello \xC3\xA9"));
}

TEST(X11PasteboardTest, WriteIsOwnedCountedAndReadableByOthers)
{
    X11Pasteboard pasteboard;
    // Another program owns the clipboard first, so the write below has to take it over and not
    // merely fill an empty one.
    xclipCopy("outside");
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() > 0; }));
    const qint64 before = pasteboard.changeCount();

    auto item = std::make_shared<PasteboardItem>();
    item->setString(QStringLiteral("from us"), plain);
    item->setData("<b>x</b>", QStringLiteral("public.html"));
    // A marker without data: its name alone has to show up among the targets.
    item->setData({}, QStringLiteral("app.pellorin.own"));
    ASSERT_TRUE(pasteboard.writeObjects({item}));
    // Counted before the write returned.
    EXPECT_GT(pasteboard.changeCount(), before);

    // The reply holds one target name per line. It is split and compared by whole names, as a
    // plain substring search would find "text/plain" inside "text/plain;charset=utf-8".
    const QByteArray targets = xclipPaste(QStringLiteral("TARGETS"));
    // One plain text goes out under five names, HTML under its MIME type, and a name with no X
    // counterpart unchanged.
    for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT",
                               "text/html", "app.pellorin.own"})
        EXPECT_TRUE(targets.split('\n').contains(target))
            << target << " missing in " << targets.toStdString();
    EXPECT_EQ(xclipPaste(QStringLiteral("UTF8_STRING")), QByteArray("from us"));
    EXPECT_EQ(xclipPaste(QStringLiteral("text/html")), QByteArray("<b>x</b>"));

    // Taken again after the write, so that the last check sees the step made by clearing alone.
    const qint64 afterWrite = pasteboard.changeCount();
    pasteboard.clearContents();
    EXPECT_GT(pasteboard.changeCount(), afterWrite);
}

// An item kept before bookkeeping and private formats were left out still holds them; a paste offers its
// content and none of them.
TEST(X11PasteboardTest, StoredBookkeepingAndPrivateFormatsAreNotOfferedAgain)
{
    X11Pasteboard pasteboard;
    auto item = std::make_shared<PasteboardItem>();
    item->setString(QStringLiteral("typed"), plain);
    const QList<QByteArray> leftOut{"LENGTH",
                                    "HOSTNAME",
                                    "CLIENT_WINDOW",
                                    "OWNER_OS",
                                    "GTK_TEXT_BUFFER_CONTENTS",
                                    "application/x-gtk-text-buffer-rich-text",
                                    "text/x-moz-url-priv"};
    for (const QByteArray& type : leftOut)
        item->setData("stale", QString::fromUtf8(type));
    // A format that is not on the list above passes under its own name, which shows that the
    // filter goes by name and does not drop whatever is unfamiliar.
    item->setData("kept", QStringLiteral("application/x-kept"));
    item->setData({}, QStringLiteral("app.pellorin.own"));
    ASSERT_TRUE(pasteboard.writeObjects({item}));

    const QList<QByteArray> targets = xclipPaste(QStringLiteral("TARGETS")).split('\n');
    for (const QByteArray& type : leftOut)
        EXPECT_FALSE(targets.contains(type)) << type.constData();
    EXPECT_TRUE(targets.contains("application/x-kept"));
    EXPECT_EQ(xclipPaste(QStringLiteral("UTF8_STRING")), QByteArray("typed"));
}

namespace {

// Makes a TIFF only when asked, and tells when the pasteboard is done with it.
class CountingProvider : public PasteboardItemDataProvider {
public:
    // Answers by storing the bytes in the item under the type asked for; nothing is returned.
    void provideData(Pasteboard&, PasteboardItem& item, const QString& type) override
    {
        ++requests;
        // The length is given because the fourth byte is NUL: without it the array would end after
        // "II*", at 3 bytes instead of 16.
        item.setData(QByteArray("II*\0 lazily made", 16), type);
    }
    void finishedWithDataProvider(Pasteboard&) override { ++finished; }
    // Atomic, so the test may read the counts whichever thread the pasteboard calls from.
    std::atomic<int> requests{0};
    std::atomic<int> finished{0};
};

} // namespace

TEST(X11PasteboardTest, LazyTypeIsMadeOnlyWhenAnotherApplicationAsks)
{
    X11Pasteboard pasteboard;
    auto provider = std::make_shared<CountingProvider>();
    auto item = std::make_shared<PasteboardItem>();
    // Ready data beside the lazy type, so that a fetch of one can be seen not to trigger the
    // other.
    item->setData("PNG", QStringLiteral("public.png"));
    ASSERT_TRUE(item->setDataProvider(provider, {QStringLiteral("public.tiff")}));
    item->setData({}, QStringLiteral("app.pellorin.own"));
    ASSERT_TRUE(pasteboard.writeObjects({item}));

    EXPECT_TRUE(xclipPaste(QStringLiteral("TARGETS")).split('\n').contains("image/tiff"));
    EXPECT_EQ(xclipPaste(QStringLiteral("image/png")), QByteArray("PNG"));
    // Still zero after both the target list and the PNG were fetched: offering a type must not
    // produce it.
    EXPECT_EQ(provider->requests, 0);
    EXPECT_EQ(xclipPaste(QStringLiteral("image/tiff")), QByteArray("II*\0 lazily made", 16));
    EXPECT_EQ(provider->requests, 1);

    // Another application takes the clipboard: the provider is never asked again.
    EXPECT_EQ(provider->finished, 0);
    xclipCopy("someone else");
    // Giving up the clipboard releases the provider, and the exact count means it is told once.
    EXPECT_TRUE(waitUntil([&] { return provider->finished == 1; }));
}

TEST(X11PasteboardTest, SeveralFileItemsGoOutAsOneFileList)
{
    X11Pasteboard pasteboard;
    QList<PasteboardItemPtr> items;
    // The second name has an encoded space, which must stay %20 on the way out and back.
    for (const char* url : {"file:///tmp/a.txt", "file:///tmp/b%20c.txt"}) {
        auto item = std::make_shared<PasteboardItem>();
        item->setData(url, QStringLiteral("public.file-url"));
        item->setData({}, QStringLiteral("app.pellorin.own"));
        items.append(item);
    }
    ASSERT_TRUE(pasteboard.writeObjects(items));
    // The two formats differ in their line ends: the URI list closes each entry with CR LF, the
    // last one included, while the GNOME form starts with the verb and puts a bare LF between
    // lines, with none at the end.
    EXPECT_EQ(xclipPaste(QStringLiteral("text/uri-list")),
              QByteArray("file:///tmp/a.txt\r\nfile:///tmp/b%20c.txt\r\n"));
    EXPECT_EQ(xclipPaste(QStringLiteral("x-special/gnome-copied-files")),
              QByteArray("copy\nfile:///tmp/a.txt\nfile:///tmp/b%20c.txt"));

    // And what we wrote reads back as the same two entries.
    const auto read = offThread([&] { return pasteboard.pasteboardItems(); });
    // The size is looked at only when there is a result, and at(1) below depends on it.
    ASSERT_TRUE(read && read->size() == 2);
    EXPECT_EQ(read->at(1)->data(QStringLiteral("public.file-url")), QByteArray("file:///tmp/b%20c.txt"));
    EXPECT_TRUE(read->at(0)->hasType(QStringLiteral("app.pellorin.own")));
}

TEST(X11PasteboardTest, ReadThatOutlivesItsOwnerAnswersNothing)
{
    X11Pasteboard pasteboard;
    xclipCopy("first");
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() > 0; }));
    // This fetches the items while "first" is still owned; the data itself is asked for only at
    // the end.
    const auto items = offThread([&] { return pasteboard.pasteboardItems(); });
    ASSERT_TRUE(items && !items->isEmpty());
    const qint64 before = pasteboard.changeCount();
    xclipCopy("second");
    // The new owner must have been noticed before the late read, or the test would say nothing
    // about stale items.
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != before; }));
    // The half-read contents are gone: no data of the new owner passes for the old one.
    EXPECT_EQ(offThread([&] { return items->first()->data(plain); }), std::nullopt);
}
