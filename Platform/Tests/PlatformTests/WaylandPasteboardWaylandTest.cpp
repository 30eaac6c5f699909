#include "Platform/Pasteboard/PasteboardItemDataProvider.h"
#include "Platform/Wayland/Pasteboard/WaylandPasteboard.h"
#include "Platform/Fake/SystemLog/FakeSystemLog.h"
#include "Platform/Wayland/WaylandConnection.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestImages.h"
#include "TestSupport/WaylandTestSource.h"
#include "TestSupport/WlClipboard.h"

#include <QElapsedTimer>

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

using namespace PellorinTest;
using Platform::PasteboardItem;
using Platform::PasteboardItemPtr;

namespace {

const QString plainText = QStringLiteral("public.utf8-plain-text");
const QString fileURL = QStringLiteral("public.file-url");
const QString png = QStringLiteral("public.png");

// The real compositor's clipboard, with wl-copy, wl-paste and hand-made sources as the other programs.
class WaylandPasteboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = std::make_shared<Platform::FakeSystemLog>();
        Platform::SystemLog::install(log);
        connection = std::make_shared<Platform::WaylandConnection>();
        ASSERT_TRUE(connection->isConnected()) << connection->error().toStdString();
        ASSERT_NE(connection->dataControl(), Platform::WaylandConnection::DataControl::none);
    }
    void TearDown() override
    {
        pasteboard.reset();
        Platform::SystemLog::install(nullptr);
    }

    void makePasteboard(Platform::WaylandPasteboard::Limits limits = {})
    {
        pasteboard = std::make_unique<Platform::WaylandPasteboard>(connection, limits);
        ASSERT_TRUE(pasteboard->isConnected());
    }

    // Copies with wl-copy and waits until the change is counted.
    void copy(const QByteArray& data, const QString& mimeType = {})
    {
        const qint64 before = pasteboard->changeCount();
        ASSERT_TRUE(wlCopy(data, mimeType));
        ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before; }));
    }

    QString logText() const
    {
        QString text;
        for (const auto& entry : log->entries())
            text += entry.message + u'\n';
        return text;
    }

    bool logged(const QString& part) const
    {
        for (const auto& entry : log->entries())
            if (entry.message.contains(part))
                return true;
        return false;
    }

    std::shared_ptr<Platform::FakeSystemLog> log;
    std::shared_ptr<Platform::WaylandConnection> connection;
    std::unique_ptr<Platform::WaylandPasteboard> pasteboard;
};

// Reading runs off the GUI thread in the program; here the test thread reads, and nothing needs it.
std::optional<QByteArray> dataOf(const std::optional<QList<PasteboardItemPtr>>& items, const QString& type,
                                 qsizetype index = 0)
{
    if (!items || items->size() <= index)
        return std::nullopt;
    return (*items)[index]->data(type);
}

} // namespace

TEST_F(WaylandPasteboardTest, CopiesOfOtherProgramsAreCountedAndReadAsTheirTypes)
{
    makePasteboard();
    const QByteArray image = plainImage(24, 16, Qt::red);
    struct Case {
        const char* name;
        QByteArray data;
        QString mimeType;
        QString type;
        QList<QByteArray> expected; // one per item
    };
    const QList<Case> cases{
        {"text", "plain \xC3\xA9", {}, plainText, {"plain \xC3\xA9"}},
        {"image", image, QStringLiteral("image/png"), png, {image}},
        {"file list",
         "# a comment\r\nfile:///tmp/a%20b\r\nfile:///etc/hosts\r\n",
         QStringLiteral("text/uri-list"),
         fileURL,
         {"file:///tmp/a%20b", "file:///etc/hosts"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copy(c.data, c.mimeType);
        const auto items = pasteboard->pasteboardItems();
        ASSERT_TRUE(items);
        ASSERT_EQ(items->size(), c.expected.size());
        for (qsizetype i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(dataOf(items, c.type, i), c.expected[i]);
    }
}

// The compositor tells of every change, so the capture needs no short poll: each move of the count, another
// program's copy or our own write or clear, is followed by the signal.
TEST_F(WaylandPasteboardTest, EveryChangeOfTheCountIsReported)
{
    makePasteboard();
    EXPECT_TRUE(pasteboard->reportsEveryChange());
    int reports = 0;
    QObject::connect(pasteboard.get(), &Platform::Pasteboard::changeCountChanged, [&] { ++reports; });
    const auto expectReported = [&](const char* what, const std::function<void()>& change) {
        SCOPED_TRACE(what);
        const qint64 before = pasteboard->changeCount();
        const int reportsBefore = reports;
        change();
        ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before; }));
        EXPECT_TRUE(waitUntil([&] { return reports > reportsBefore; }));
    };
    expectReported("another program's copy", [] { ASSERT_TRUE(wlCopy("theirs")); });
    expectReported("our write", [&] {
        auto item = std::make_shared<PasteboardItem>();
        item->setString(QStringLiteral("ours"), plainText);
        ASSERT_TRUE(pasteboard->writeObjects({item}));
    });
    expectReported("our clear", [&] { pasteboard->clearContents(); });
}

TEST_F(WaylandPasteboardTest, ARefusedTypeIsListedButNothingOfTheCopyIsAskedFor)
{
    makePasteboard();
    pasteboard->setRefusedTypes({QStringLiteral("x-kde-passwordManagerHint")});
    WaylandTestSource secret(
        {{"text/plain;charset=utf-8", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}});
    const qint64 before = pasteboard->changeCount();
    ASSERT_TRUE(secret.copy());
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before; }));
    const auto items = pasteboard->pasteboardItems();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1);
    EXPECT_TRUE(items->first()->hasType(QStringLiteral("x-kde-passwordManagerHint")));
    EXPECT_EQ(secret.requests(), 0);
}

// A GTK editor offers a pointer into its own memory and its own rich text beside the text: neither is asked
// for, and an item that still holds them from before is pasted without them.
TEST_F(WaylandPasteboardTest, PrivateFormatsAreNeitherAskedForNorOfferedAgain)
{
    makePasteboard();
    WaylandTestSource editor({{"GTK_TEXT_BUFFER_CONTENTS", QByteArray(8, '\x7f')},
                              {"application/x-gtk-text-buffer-rich-text", "GTKTEXTBUFFERCONTENTS-0001"},
                              {"text/x-moz-url-priv", "https://example.org/page"},
                              {"text/plain;charset=utf-8", "typed"},
                              {"TIMESTAMP", "1"}});
    const qint64 before = pasteboard->changeCount();
    ASSERT_TRUE(editor.copy());
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before; }));
    const auto items = pasteboard->pasteboardItems();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1);
    EXPECT_EQ(items->first()->types(), QStringList{plainText});
    EXPECT_EQ(dataOf(items, plainText), QByteArray("typed"));
    EXPECT_EQ(editor.requests(), 1);

    auto stored = std::make_shared<PasteboardItem>();
    stored->setString(QStringLiteral("typed"), plainText);
    for (const char* type : {"GTK_TEXT_BUFFER_CONTENTS", "application/x-gtk-text-buffer-rich-text", "LENGTH",
                             "CLIENT_WINDOW", "text/x-moz-url-priv"})
        stored->setData("stale", QString::fromLatin1(type));
    ASSERT_TRUE(pasteboard->writeObjects({stored}));
    const QStringList types = wlPasteTypes();
    EXPECT_TRUE(types.contains(QStringLiteral("text/plain;charset=utf-8"))) << types.join(u' ').toStdString();
    for (const char* type : {"GTK_TEXT_BUFFER_CONTENTS", "application/x-gtk-text-buffer-rich-text", "LENGTH",
                             "CLIENT_WINDOW", "text/x-moz-url-priv"})
        EXPECT_FALSE(types.contains(QString::fromLatin1(type))) << type;
}

TEST_F(WaylandPasteboardTest, ASourceThatNeverWritesIsAbandonedWithALogLineAndTheNextCopyIsRead)
{
    makePasteboard({std::chrono::milliseconds(300), std::chrono::milliseconds(900)});
    WaylandTestSource stalled({{"text/plain;charset=utf-8", "never"}}, WaylandTestSource::Behaviour::stall);
    const qint64 before = pasteboard->changeCount();
    ASSERT_TRUE(stalled.copy());
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before; }));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(dataOf(pasteboard->pasteboardItems(), plainText), std::nullopt);
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(stalled.requests(), 1);
    EXPECT_TRUE(logged(QStringLiteral("did not answer")));

    copy("after");
    EXPECT_EQ(dataOf(pasteboard->pasteboardItems(), plainText), QByteArray("after"));
}

TEST_F(WaylandPasteboardTest, AFlavorOverItsLimitIsNotReadAndACopyOverTheReadBudgetKeepsItsText)
{
    Platform::WaylandPasteboard::Limits limits;
    limits.maxFlavorBytes = 1000;
    limits.maxReadBytes = 1500;
    makePasteboard(limits);
    copy(QByteArray(4000, 'x'));
    EXPECT_EQ(dataOf(pasteboard->pasteboardItems(), plainText), std::nullopt);
    EXPECT_TRUE(logged(QStringLiteral("larger than 1000 bytes")));

    WaylandTestSource both(
        {{"text/plain;charset=utf-8", QByteArray(900, 'a')}, {"text/html", QByteArray(900, 'b')}});
    const qint64 before = pasteboard->changeCount();
    ASSERT_TRUE(both.copy());
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before; }));
    {
        // The text is read first, whichever the source lists first; the line comes once the read is over.
        const auto items = pasteboard->pasteboardItems();
        EXPECT_EQ(dataOf(items, plainText), QByteArray(900, 'a'));
        EXPECT_EQ(dataOf(items, QStringLiteral("public.html")), std::nullopt);
    }
    EXPECT_TRUE(logged(QStringLiteral("more than 1500 bytes in all; left out: text/html")));
}

// A source that serves one request at a time, in an order of its own, and blocks on a full pipe: each type
// it was asked for is read whole, however large, whichever it serves first.
TEST_F(WaylandPasteboardTest, ASourceServingOneRequestAtATimeHasEveryTypeReadWhole)
{
    makePasteboard();
    pasteboard->setEarlyReadPolicy(
        {[](quint64) { return true; }, [](const QStringList& types) { return types; }});
    QByteArray text(10 * 1000 * 1000, '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    const QByteArray html = "<p>" + QByteArray(1024 * 1024, 'h') + "</p>";
    // The toolkit's own private type comes first, as GTK offers it; it is never asked for.
    WaylandTestSource editor({{"GTK_TEXT_BUFFER_CONTENTS", QByteArray(8, '\x7f')},
                              {"text/plain;charset=utf-8", text},
                              {"text/html", html}},
                             WaylandTestSource::Behaviour::oneAtATime,
                             {"text/html", "text/plain;charset=utf-8"});
    const qint64 seen = pasteboard->changeCount();
    ASSERT_TRUE(editor.copy());
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != seen; }));
    // Read the moment the change is counted: it is taken already, and nothing is asked of the source twice.
    QElapsedTimer timer;
    timer.start();
    const auto contents = pasteboard->contentsOfChange(pasteboard->oldestReadableChange(seen));
    ASSERT_TRUE(contents);
    const auto items = contents->pasteboardItems();
    const std::optional<QByteArray> readText = dataOf(items, plainText);
    ASSERT_TRUE(readText) << "the log says: " << logText().toStdString();
    EXPECT_TRUE(*readText == text) << readText->size() << " bytes of " << text.size();
    EXPECT_EQ(dataOf(items, QStringLiteral("public.html")), html);
    EXPECT_EQ(editor.requests(), 2);
    std::printf("[ figure ] 10 MB text and 1 MB HTML from a one-at-a-time source read in %lld ms\n",
                static_cast<long long>(timer.elapsed()));
    pasteboard->setEarlyReadPolicy({});
}

// A type the policy did not take early is asked for only once the source has served those it did: asked at
// once, a source that serves one request at a time holds it behind a type it sends for seconds, silent for
// longer than one type is waited for.
TEST_F(WaylandPasteboardTest, ATypeNotTakenEarlyIsAskedOnceTheSourceHasServedTheOthers)
{
    Platform::WaylandPasteboard::Limits limits;
    limits.silence = std::chrono::milliseconds(1000);
    makePasteboard(limits);
    pasteboard->setEarlyReadPolicy(
        {[](quint64) { return true; },
         [](const QStringList&) { return QStringList{QStringLiteral("public.html")}; }});
    // Some 60 pieces a few hundredths of a second apart: well over a second, never a second's silence.
    const QByteArray html = "<p>" + QByteArray(4 * 1024 * 1024, 'h') + "</p>";
    WaylandTestSource editor({{"text/plain;charset=utf-8", "typed"}, {"text/html", html}},
                             WaylandTestSource::Behaviour::oneAtATimeSlowly,
                             {"text/html", "text/plain;charset=utf-8"});
    const qint64 seen = pasteboard->changeCount();
    ASSERT_TRUE(editor.copy());
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != seen; }));
    const auto contents = pasteboard->contentsOfChange(pasteboard->oldestReadableChange(seen));
    ASSERT_TRUE(contents);
    const auto items = contents->pasteboardItems();
    EXPECT_EQ(dataOf(items, plainText), QByteArray("typed")) << "the log says: " << logText().toStdString();
    EXPECT_TRUE(dataOf(items, QStringLiteral("public.html")) == html);
    EXPECT_EQ(editor.requests(), 2);
    pasteboard->setEarlyReadPolicy({});
}

// What a read gives up on is told as it was: a source that keeps sending past the limit of one type is
// too large, not silent, and an offer of more types than are looked at is counted as offered.
TEST_F(WaylandPasteboardTest, WhatAReadGivesUpOnIsLoggedAsItHappened)
{
    Platform::WaylandPasteboard::Limits limits;
    limits.silence = std::chrono::milliseconds(1000);
    limits.maxFlavorBytes = 4 * 1024 * 1024;
    makePasteboard(limits);
    {
        // About three seconds of sending before the limit is passed, each piece well within the wait.
        WaylandTestSource stream({{"text/plain;charset=utf-8", QByteArray(8 * 1024 * 1024, 's')}},
                                 WaylandTestSource::Behaviour::trickle);
        const qint64 before = pasteboard->changeCount();
        ASSERT_TRUE(stream.copy());
        ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before; }));
        EXPECT_EQ(dataOf(pasteboard->pasteboardItems(), plainText), std::nullopt);
        EXPECT_TRUE(logged(QStringLiteral("larger than 4194304 bytes")));
        EXPECT_FALSE(logged(QStringLiteral("in time")));
    }
    QList<QPair<QByteArray, QByteArray>> many{{"text/plain;charset=utf-8", "many"}};
    for (int i = 1; i < 2000; ++i)
        many.append({"application/x-odd-" + QByteArray::number(i), "x"});
    WaylandTestSource crowded(many);
    const qint64 before = pasteboard->changeCount();
    ASSERT_TRUE(crowded.copy());
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before; }));
    EXPECT_EQ(dataOf(pasteboard->pasteboardItems(), plainText), QByteArray("many"));
    EXPECT_TRUE(logged(QStringLiteral("Clipboard offers 2000 types; only the first 256 are looked at")));
}

namespace {

// Makes its text on request and counts how often it was asked and told it is done.
class CountingProvider : public Platform::PasteboardItemDataProvider {
public:
    void provideData(Platform::Pasteboard&, PasteboardItem& item, const QString& type) override
    {
        ++asked;
        item.setData("made on request", type);
    }
    void finishedWithDataProvider(Platform::Pasteboard&) override { ++finished; }
    int asked = 0;
    int finished = 0;
};

} // namespace

TEST_F(WaylandPasteboardTest, OurWritesAreServedOnRequestAndEachRequestCountsAsAFetch)
{
    makePasteboard();
    auto provider = std::make_shared<CountingProvider>();
    auto item = std::make_shared<PasteboardItem>();
    item->setData("<b>bold</b>", QStringLiteral("public.html"));
    item->setDataProvider(provider, {plainText});
    const qint64 before = pasteboard->changeCount();
    ASSERT_TRUE(pasteboard->writeObjects({item}));
    EXPECT_NE(pasteboard->changeCount(), before);
    EXPECT_EQ(provider->asked, 0);

    const QStringList types = wlPasteTypes();
    EXPECT_TRUE(types.contains(QStringLiteral("text/html")));
    EXPECT_TRUE(types.contains(QStringLiteral("text/plain;charset=utf-8")));
    const qint64 served = pasteboard->servedRequestCount();
    EXPECT_EQ(wlPaste(QStringLiteral("text/plain;charset=utf-8")), QByteArray("made on request"));
    EXPECT_EQ(wlPaste(QStringLiteral("text/html")), QByteArray("<b>bold</b>"));
    EXPECT_EQ(pasteboard->servedRequestCount(), served + 2);

    // Another program's copy ends ours: the provider is told, once.
    copy("theirs");
    EXPECT_TRUE(waitUntil([&] { return provider->finished == 1; }));

    pasteboard->clearContents();
    EXPECT_EQ(wlPaste(), std::nullopt);
}

TEST_F(WaylandPasteboardTest, ContentsTakenEarlyStayReadableAfterTheSourceIsReplaced)
{
    makePasteboard();
    pasteboard->setEarlyReadPolicy(
        {[](quint64) { return true; }, [](const QStringList& types) { return types; }});
    const qint64 seen = pasteboard->changeCount();
    copy("first");
    copy("second");
    const qint64 oldest = pasteboard->oldestReadableChange(seen);
    EXPECT_EQ(oldest, seen + 1);
    const auto first = pasteboard->contentsOfChange(oldest);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->changeCount(), oldest);
    EXPECT_EQ(dataOf(first->pasteboardItems(), plainText), QByteArray("first"));
    pasteboard->discardContentsUpTo(oldest);
    EXPECT_EQ(pasteboard->oldestReadableChange(oldest), seen + 2);
    pasteboard->setEarlyReadPolicy({});
}
