#include "ClipboardOwnerProcess.h"
#include "RecordedOffers.h"

#include "PellorinCapture/PasteboardMonitor.h"
#include "PellorinCapture/PasteboardReader.h"
#include "PellorinCore/CaptureFilter.h"
#include "PellorinCore/PasteboardTypes.h"
#include "Platform/X11/Pasteboard/X11EarlyReader.h"
#include "Platform/X11/Pasteboard/X11Pasteboard.h"
#include "Platform/Fake/SystemLog/FakeSystemLog.h"
#include "Platform/X11/Workspace/X11Workspace.h"
#include "Platform/X11/X11Connection.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestImages.h"
#include "TestSupport/Xclip.h"
#include "TestSupport/X11Peers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

using namespace Pellorin;
using namespace PellorinTest;
namespace Types = Pellorin::PasteboardTypes;
using Flavors = QList<CapturedClip::Flavor>;

namespace {

// The real clipboard, the real desktop and the monitor as the application runs them, with an outside
// program as the one who copies.
class CaptureX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = std::make_shared<Platform::FakeSystemLog>();
        Platform::SystemLog::install(log);
        pasteboard = std::make_unique<Platform::X11Pasteboard>();
        ASSERT_TRUE(pasteboard->isConnected());
        workspace =
            std::make_unique<Platform::X11Workspace>(QString(), QDBusConnection(QStringLiteral("none")));
    }
    void TearDown() override
    {
        monitor.reset();
        Platform::SystemLog::install(nullptr);
    }

    // Writes the desktop file `id`.desktop into the user's applications folder, and makes the workspace
    // anew so that it knows the file.
    void installDesktopFile(const QString& id, const QByteArray& contents)
    {
        const QString applications =
            QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/applications");
        ASSERT_TRUE(QDir().mkpath(applications));
        QFile desktop(applications + u'/' + id + QStringLiteral(".desktop"));
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        ASSERT_EQ(desktop.write(contents), contents.size());
        desktop.close();
        workspace =
            std::make_unique<Platform::X11Workspace>(QString(), QDBusConnection(QStringLiteral("none")));
    }

    // A silence a slow owner on a loaded machine stays within, for the tests where a size or a count, not
    // the time an owner takes, must be what ends or shapes the read.
    void usePatientPasteboard(Platform::X11Pasteboard::Limits limits = {})
    {
        limits.silence = std::chrono::seconds(10);
        pasteboard = std::make_unique<Platform::X11Pasteboard>(QString(), limits);
        ASSERT_TRUE(pasteboard->isConnected());
    }

    void startMonitor()
    {
        monitor = std::make_unique<PasteboardMonitor>(*pasteboard, *workspace);
        QObject::connect(monitor.get(), &PasteboardMonitor::captured,
                         [this](const CapturedClip& clip) { captured.append(clip); });
        monitor->start(PasteboardMonitor::defaultInterval);
    }

    void xclipCopy(const QByteArray& data, const QString& target = {})
    {
        const qint64 before = pasteboard->changeCount();
        PellorinTest::xclipCopy(data, target);
        ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before; }));
    }

    // Waits for the next clip, or fails the test.
    CapturedClip nextClip(int timeoutMs = 5000)
    {
        const qsizetype seen = m_taken;
        EXPECT_TRUE(waitUntil([&] { return captured.size() > seen; }, timeoutMs))
            << "no clip captured; the capture log says:\n"
            << logText().toStdString();
        if (captured.size() <= seen)
            return {};
        m_taken = seen + 1;
        return captured[seen];
    }

    // After a change the monitor does not capture, the read is over and nothing came; the next copy is
    // captured, so capture went on.
    void expectNothingThenCaptureGoesOn(int timeoutMs = 6000)
    {
        ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }, timeoutMs)) << "a read never ended";
        EXPECT_EQ(captured.size(), m_taken);
        xclipCopy("after");
        EXPECT_EQ(nextClip().data(Types::plainText), QByteArray("after"));
    }

    // Every line the capture logged, for a failure to say why nothing came.
    QString logText() const
    {
        QString text;
        for (const auto& entry : log->entries())
            text += entry.message + u'\n';
        return text;
    }

    bool logged(const QString& part) const
    {
        for (const auto& entry : log->entries()) {
            if (entry.message.contains(part))
                return true;
        }
        return false;
    }

    std::shared_ptr<Platform::FakeSystemLog> log;
    std::unique_ptr<Platform::X11Pasteboard> pasteboard;
    std::unique_ptr<Platform::X11Workspace> workspace;
    std::unique_ptr<PasteboardMonitor> monitor;
    QList<CapturedClip> captured;

private:
    qsizetype m_taken = 0;
};

} // namespace

TEST_F(CaptureX11Test, ContentPresentAtStartIsNeverCapturedButTheNextCopyIs)
{
    xclipCopy("before start");
    startMonitor();
    monitor->poll();
    ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }));
    EXPECT_TRUE(captured.isEmpty());

    xclipCopy("plain \xC3\xA9");
    const CapturedClip clip = nextClip();
    EXPECT_EQ(clip.flavors, (Flavors{{Types::plainText, "plain \xC3\xA9", 0}}));
    EXPECT_EQ(captured.size(), 1);
}

TEST_F(CaptureX11Test, CopyFromAWindowNamesItsApplicationByDesktopFile)
{
    ASSERT_NO_FATAL_FAILURE(installDesktopFile(
        QStringLiteral("org.example.TestEditor"),
        "[Desktop Entry]\nType=Application\nName=Test Editor\nName[de]=Testeditor\nExec=true\n"
        "StartupWMClass=PellorinTestEditor\n\n[Desktop Action new]\nName=Not this one\n"));

    ClipboardOwnerProcess window;
    ASSERT_TRUE(window.start({QStringLiteral("--window"), QStringLiteral("PellorinTestEditor")}));
    ASSERT_TRUE(waitUntil([&] {
        const auto front = workspace->frontmostApplication();
        return front && front->bundleIdentifier == QStringLiteral("org.example.TestEditor");
    })) << "the test window never became active: "
        << workspace->frontmostApplication()
               .value_or(Platform::RunningApplication{})
               .bundleIdentifier.value_or("none")
               .toStdString();
    const auto front = workspace->frontmostApplication();
    EXPECT_EQ(front->localizedName, QStringLiteral("Test Editor"));
    EXPECT_EQ(front->processIdentifier, window.process().processId());

    startMonitor();
    xclipCopy("<p>hi</p>", QStringLiteral("text/html"));
    const CapturedClip clip = nextClip();
    EXPECT_EQ(clip.flavors, (Flavors{{Types::html, "<p>hi</p>", 0}}));
    EXPECT_EQ(clip.sourceAppBundleID, QStringLiteral("org.example.TestEditor"));
    EXPECT_EQ(clip.sourceAppName, QStringLiteral("Test Editor"));
}

TEST_F(CaptureX11Test, SeveralTargetsBecomeFlavorsInTheOwnersOrder)
{
    startMonitor();
    ClipboardOwnerProcess owner;
    ASSERT_TRUE(owner.start({QStringLiteral("--offer"), QStringLiteral("text/html=<b>x</b>"),
                             QStringLiteral("--offer"), QStringLiteral("text/plain=x"),
                             QStringLiteral("--offer"), QStringLiteral("application/x-odd=odd"),
                             QStringLiteral("--offer"), QStringLiteral("image/png=PNG"),
                             QStringLiteral("--offer"), QStringLiteral("image/tiff=TIFF")}));
    const CapturedClip clip = nextClip();
    EXPECT_EQ(clip.flavors, (Flavors{{Types::html, "<b>x</b>", 0},
                                     {Types::plainText, "x", 0},
                                     {QStringLiteral("application/x-odd"), "odd", 0},
                                     {Types::png, "PNG", 0}}));
}

TEST_F(CaptureX11Test, CopiesReplacedBeforeTheMonitorPollsAreEachCapturedInOrder)
{
    startMonitor();
    // The GUI thread runs nothing between these copies, as when it is busy storing: the monitor polls
    // only after the last one. Each xclip exits once the next takes the clipboard, so the first two can
    // only come from what was taken the moment they appeared.
    for (const QByteArray& text : {QByteArray("first"), QByteArray("second"), QByteArray("third")}) {
        const qint64 before = pasteboard->changeCount();
        PellorinTest::xclipCopy(text);
        for (int i = 0; i < 5000 && pasteboard->changeCount() == before; ++i)
            QThread::msleep(1); // no event processing: only the count, moved by the X11 layer's own thread
        ASSERT_NE(pasteboard->changeCount(), before) << text.toStdString();
        // Waits until this change's contents are taken, so the next copy cannot overtake them.
        ASSERT_NE(pasteboard->contentsOfChange(pasteboard->changeCount()), nullptr) << text.toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return captured.size() == 3 && monitor->isUpToDate(); }));
    QList<QByteArray> texts;
    for (const CapturedClip& clip : captured)
        texts.append(clip.data(Types::plainText).value_or("<none>"));
    EXPECT_EQ(texts, (QList<QByteArray>{"first", "second", "third"}));
}

TEST_F(CaptureX11Test, ProgramsOwnWriteIsNotReadAndItsLazyTypesAreNotMade)
{
    startMonitor();
    struct Provider : Platform::PasteboardItemDataProvider {
        std::atomic<int> requests{0};
        void provideData(Platform::Pasteboard&, Platform::PasteboardItem& item, const QString& type) override
        {
            ++requests;
            item.setData("made", type);
        }
        void finishedWithDataProvider(Platform::Pasteboard&) override {}
    };
    auto provider = std::make_shared<Provider>();
    auto item = std::make_shared<Platform::PasteboardItem>();
    item->setData("ours", Types::plainText);
    item->setData({}, Types::ownMarker);
    ASSERT_TRUE(item->setDataProvider(provider, {Types::tiff}));
    ASSERT_TRUE(pasteboard->writeObjects({item}));
    monitor->skipCurrentContent();
    // A later outside copy is captured, so the monitor has gone past the write by then.
    xclipCopy("outside");
    EXPECT_EQ(nextClip().data(Types::plainText), QByteArray("outside"));
    EXPECT_EQ(captured.size(), 1);
    EXPECT_EQ(provider->requests.load(), 0);
}

TEST_F(CaptureX11Test, PasswordHintedOrOwnClipboardIsNotRead)
{
    startMonitor();
    for (const QString& marker : {QStringLiteral("x-kde-passwordManagerHint"),
                                  QStringLiteral("org.nspasteboard.ConcealedType"), Types::ownMarker}) {
        ClipboardOwnerProcess owner;
        // The owner dies if anyone asks for its data: reading would show as the next copy being captured
        // late.
        ASSERT_TRUE(owner.start({QStringLiteral("--offer"), QStringLiteral("text/plain=hunter2"),
                                 QStringLiteral("--offer"), marker + QStringLiteral("=secret"),
                                 QStringLiteral("--exit-on-data")}));
        ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }));
        EXPECT_TRUE(captured.isEmpty()) << marker.toStdString();
        EXPECT_EQ(owner.process().state(), QProcess::Running)
            << "data was asked for: " << marker.toStdString();
    }
    expectNothingThenCaptureGoesOn();
}

TEST_F(CaptureX11Test, FileListGivesOneEntryPerFileAndSkipsCommentsAndOtherUris)
{
    startMonitor();
    ClipboardOwnerProcess owner;
    ASSERT_TRUE(owner.start(
        {QStringLiteral("--offer"),
         QStringLiteral("text/uri-list=# "
                        "copied\r\nfile:///tmp/a.txt\r\nhttps://example.org/\r\nfile:///tmp/b%20c.txt\r\n"),
         QStringLiteral("--offer"), QStringLiteral("x-special/gnome-copied-files=copy\nfile:///tmp/a.txt")}));
    const CapturedClip clip = nextClip();
    EXPECT_EQ(clip.flavors, (Flavors{{Types::fileURL, "file:///tmp/a.txt", 0},
                                     {Types::fileURL, "file:///tmp/b%20c.txt", 1}}));
}

TEST_F(CaptureX11Test, SingleImageFileAlsoBringsItsImage)
{
    startMonitor();
    ClipboardOwnerProcess owner;
    ASSERT_TRUE(
        owner.start({QStringLiteral("--offer"), QStringLiteral("text/uri-list=file:///tmp/shot.png\n"),
                     QStringLiteral("--offer"), QStringLiteral("image/png=PNGDATA")}));
    EXPECT_EQ(nextClip().flavors,
              (Flavors{{Types::fileURL, "file:///tmp/shot.png", 0}, {Types::png, "PNGDATA", 0}}));
}

TEST_F(CaptureX11Test, LinkListWithoutFilesIsKeptAsAUrl)
{
    startMonitor();
    ClipboardOwnerProcess owner;
    ASSERT_TRUE(owner.start(
        {QStringLiteral("--offer"), QStringLiteral("text/uri-list=https://example.org/page\r\n")}));
    // (Qt owners also offer a link list as plain text.)
    EXPECT_EQ(nextClip().flavors, (Flavors{{Types::url, "https://example.org/page", 0},
                                           {Types::plainText, "https://example.org/page", 0}}));
}

TEST_F(CaptureX11Test, BytesAreKeptAsTheOwnerGaveThem)
{
    startMonitor();
    // Invalid UTF-8 stays byte for byte: decoding (with replacement) is the store's business.
    const QByteArray invalid = QByteArray::fromHex("c328ff41e282");
    {
        ClipboardOwnerProcess owner;
        ASSERT_TRUE(owner.start({QStringLiteral("--offer-hex"),
                                 QStringLiteral("text/plain=") + QString::fromLatin1(invalid.toHex())}));
        EXPECT_EQ(nextClip().data(Types::plainText), invalid);
    }
    // STRING is Latin-1 by definition; the plain-text flavor is UTF-8.
    xclipCopy("caf\xE9", QStringLiteral("STRING"));
    EXPECT_EQ(nextClip().data(Types::plainText), QByteArray("caf\xC3\xA9"));
}

TEST_F(CaptureX11Test, AThousandOddTargetsKeepAFewWithALogLineAndBookkeepingTargetsNever)
{
    // An owner of a thousand targets may take longer than a second to list them on a loaded machine.
    ASSERT_NO_FATAL_FAILURE(usePatientPasteboard());
    startMonitor();
    QStringList args{QStringLiteral("--offer"), QStringLiteral("text/plain=main")};
    for (int i = 0; i < 1000; ++i)
        args << QStringLiteral("--offer") << QStringLiteral("application/x-odd-%1;v:\"%1\"=%1").arg(i);
    ClipboardOwnerProcess owner;
    ASSERT_TRUE(owner.start(args));
    // Only a bound for a broken build: an owner of a thousand targets starts slowly on a loaded machine
    // (the sanitized run on two cores among them).
    const CapturedClip clip = nextClip(30000);
    ASSERT_EQ(clip.flavors.size(), 1 + PasteboardReader::maxOtherTypes);
    EXPECT_EQ(clip.flavors.first(), (CapturedClip::Flavor{Types::plainText, "main", 0}));
    const int last = static_cast<int>(PasteboardReader::maxOtherTypes) - 1;
    EXPECT_EQ(clip.flavors.last(),
              (CapturedClip::Flavor{QStringLiteral("application/x-odd-%1;v:\"%1\"").arg(last),
                                    QByteArray::number(last), 0}));
    for (const char* bookkeeping : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"})
        EXPECT_FALSE(clip.hasType(QString::fromLatin1(bookkeeping))) << bookkeeping;
    EXPECT_TRUE(logged(QStringLiteral("only the first 256 are looked at")));
}

// A terminal offers its window, host and selection length beside the text; a GTK editor a pointer into its
// own memory and its own rich text. Only the text is content.
TEST_F(CaptureX11Test, BookkeepingAndPrivateTargetsOfTerminalsAndEditorsAreNeverStored)
{
    startMonitor();
    struct Case {
        const char* name;
        QStringList offers;
    };
    const QList<Case> cases{
        {"terminal",
         {"LENGTH=5", "LIST_LENGTH=1", "HOSTNAME=host", "IP_ADDRESS=\x7f", "CLASS=XTerm", "NAME=xterm",
          "CLIENT_WINDOW=12345", "OWNER_OS=Linux", "USER=me", "PROCESS=42", "TASK=7", "FILE_NAME=/tmp/f",
          "HOST_NAME=host", "CHARACTER_POSITION=1", "LINE_NUMBER=1", "COLUMN_NUMBER=1", "SPAN=1",
          "text/plain=typed"}},
        {"GTK editor",
         {"GTK_TEXT_BUFFER_CONTENTS=pointer!",
          "application/x-gtk-text-buffer-rich-text=GTKTEXTBUFFERCONTENTS", "text/plain=typed",
          "text/x-moz-url-priv=https://example.org/page"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args;
        for (const QString& offer : c.offers)
            args << QStringLiteral("--offer") << offer;
        ClipboardOwnerProcess owner;
        ASSERT_TRUE(owner.start(args));
        const CapturedClip clip = nextClip();
        EXPECT_EQ(clip.flavors, (Flavors{{Types::plainText, "typed", 0}}));
    }
}

// The copies of office suites and browsers, as they offered them: only their content is kept.
TEST_F(CaptureX11Test, RecordedCopiesOfRealProgramsKeepOnlyTheirContent)
{
    startMonitor();
    for (const RecordedOffer& offer : recordedOffers()) {
        SCOPED_TRACE(offer.list);
        ClipboardOwnerProcess owner;
        ASSERT_TRUE(owner.start(
            {QStringLiteral("--offer-list"), recordedOfferListPath(QString::fromLatin1(offer.list))}));
        const CapturedClip clip = nextClip();
        QStringList kept;
        for (const CapturedClip::Flavor& flavor : clip.flavors)
            kept.append(flavor.type);
        EXPECT_EQ(kept, offer.kept);
    }
}

// Text offered in UTF-16 only is kept as text, in UTF-8.
TEST_F(CaptureX11Test, TextOfferedOnlyAsUtf16IsKeptAsText)
{
    startMonitor();
    ClipboardOwnerProcess owner;
    // "Grüße" little-endian with a byte order mark, as programs of this platform write it.
    ASSERT_TRUE(owner.start({QStringLiteral("--offer-hex"),
                             QStringLiteral("text/plain;charset=utf-16=fffe47007200fc00df006500")}));
    EXPECT_EQ(nextClip().flavors,
              (Flavors{{Types::plainText, QStringLiteral("Gr\u00fc\u00dfe").toUtf8(), 0}}));
}

// A picture offered in one format only is kept in it: GIF, WebP, BMP and HEIC (under either name).
TEST_F(CaptureX11Test, PicturesOfferedOnlyAsGifWebPBmpOrHeicAreKeptAsImages)
{
    startMonitor();
    const QByteArray heif("\x00\x00\x00\x18"
                          "ftypheic\x00\x00\x00\x00mif1heic",
                          24);
    const struct {
        const char* target;
        QByteArray bytes;
        QString type;
    } cases[] = {
        {"image/gif", QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14),
         QStringLiteral("com.compuserve.gif")},
        {"image/webp", plainImage(8, 8, Qt::blue, "WEBP"), QStringLiteral("org.webmproject.webp")},
        {"image/bmp", plainImage(8, 8, Qt::green, "BMP"), QStringLiteral("com.microsoft.bmp")},
        {"image/heif", heif, Types::heic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ClipboardOwnerProcess owner;
        ASSERT_TRUE(owner.start({QStringLiteral("--offer-hex"),
                                 QLatin1String(c.target) + u'=' + QString::fromLatin1(c.bytes.toHex())}));
        EXPECT_EQ(nextClip().flavors, (Flavors{{c.type, c.bytes, 0}}));
    }
}

TEST_F(CaptureX11Test, EmptyTargetListGivesNothing)
{
    startMonitor();
    ClipboardOwnerProcess owner;
    ASSERT_TRUE(owner.start({QStringLiteral("--empty")}));
    expectNothingThenCaptureGoesOn();
}

TEST_F(CaptureX11Test, StalledOwnerEndsByTheDeadlineWithOneLogLineAndCaptureGoesOn)
{
    startMonitor();
    ClipboardOwnerProcess owner;
    ASSERT_TRUE(owner.start(
        {QStringLiteral("--offer"), QStringLiteral("text/plain=never"), QStringLiteral("--stall")}));
    ASSERT_TRUE(owner.waitForLine("stalling"));
    EXPECT_TRUE(monitor->isReading());
    ASSERT_TRUE(waitUntil([&] { return !monitor->isReading(); }, 5000))
        << "the read did not end by its deadline";
    EXPECT_TRUE(captured.isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Clipboard read abandoned")));
    expectNothingThenCaptureGoesOn();
}

TEST_F(CaptureX11Test, CopyReplacedWhileAnEarlierOwnerStallsIsStillCaptured)
{
    startMonitor();
    // The first owner takes the data request and never answers, so whatever collects in turn waits on it,
    // for a while even after the next copy. That copy is replaced 50 ms after it was first asked about, as
    // by a second Ctrl+C: it is kept only when its data was asked for at once, not after that wait.
    ClipboardOwnerProcess stalled;
    ASSERT_TRUE(stalled.start(
        {QStringLiteral("--offer"), QStringLiteral("text/plain=never"), QStringLiteral("--stall")}));
    ASSERT_TRUE(stalled.waitForLine("stalling"));
    ClipboardOwnerProcess twice;
    ASSERT_TRUE(twice.start({QStringLiteral("--offer"), QStringLiteral("text/plain=first"),
                             QStringLiteral("--again"), QStringLiteral("50=second")}));
    ASSERT_TRUE(twice.waitForLine("again"));
    waitUntil([&] { return captured.size() >= 2 && monitor->isUpToDate(); }, 8000);
    QList<QByteArray> texts;
    for (const CapturedClip& clip : captured)
        texts.append(clip.data(Types::plainText).value_or("<none>"));
    EXPECT_EQ(texts, (QList<QByteArray>{"first", "second"}));
}

TEST_F(CaptureX11Test, OwnerThatDiesBeforeOrDuringTheTransferLosesNothingElse)
{
    // The owner must be asked for its data to die of it: a read given up by the one-second deadline on a
    // loaded machine would never ask.
    ASSERT_NO_FATAL_FAILURE(usePatientPasteboard());
    startMonitor();
    for (const QStringList& args :
         {QStringList{QStringLiteral("--offer"), QStringLiteral("text/plain=gone"),
                      QStringLiteral("--exit-on-data")},
          QStringList{QStringLiteral("--offer-size"), QStringLiteral("text/plain=20000000"),
                      QStringLiteral("--exit-mid-transfer")}}) {
        ClipboardOwnerProcess owner;
        ASSERT_TRUE(owner.start(args));
        ASSERT_TRUE(waitUntil([&] { return owner.process().state() == QProcess::NotRunning; }, 15000))
            << args.join(' ').toStdString() << "; the capture log says:\n"
            << logText().toStdString();
        ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }, 6000)) << args.join(' ').toStdString();
        EXPECT_TRUE(captured.isEmpty()) << args.join(' ').toStdString();
    }
    expectNothingThenCaptureGoesOn();
}

TEST_F(CaptureX11Test, OfferBeyondTheFlavorLimitIsAbandonedAndTheRestKept)
{
    // A small limit shows the abandoning without moving the whole limit's worth of bytes first.
    Platform::X11Pasteboard::Limits limits;
    limits.maxFlavorBytes = 1024 * 1024;
    ASSERT_NO_FATAL_FAILURE(usePatientPasteboard(limits));
    startMonitor();
    ClipboardOwnerProcess owner;
    ASSERT_TRUE(owner.start({QStringLiteral("--offer"), QStringLiteral("text/plain=caption"),
                             QStringLiteral("--offer-size"), QStringLiteral("image/png=104857600")}));
    const CapturedClip clip = nextClip(15000);
    EXPECT_EQ(clip.flavors, (Flavors{{Types::plainText, "caption", 0}}));
    EXPECT_TRUE(logged(QStringLiteral("larger than")));
}

TEST_F(CaptureX11Test, CopyOfferingMoreThanTheReadBudgetKeepsItsTextAndWhatFitsWithOneLogLine)
{
    // Small limits show the budget without moving 64 MiB: each offer is within the flavor limit, together
    // they pass the budget. The text comes last in the owner's order and is read first all the same.
    Platform::X11Pasteboard::Limits limits;
    limits.maxFlavorBytes = 2 * 1024 * 1024;
    limits.maxReadBytes = 4 * 1024 * 1024;
    ASSERT_NO_FATAL_FAILURE(usePatientPasteboard(limits));
    startMonitor();
    QStringList args;
    for (int i = 0; i < 6; ++i)
        args << QStringLiteral("--offer-size") << QStringLiteral("application/x-big-%1=1048576").arg(i);
    args << QStringLiteral("--offer") << QStringLiteral("text/plain=caption");
    ClipboardOwnerProcess owner;
    ASSERT_TRUE(owner.start(args));
    const CapturedClip clip = nextClip(20000);
    QStringList types;
    for (const auto& flavor : clip.flavors)
        types.append(flavor.type);
    EXPECT_EQ(types,
              (QStringList{QStringLiteral("application/x-big-0"), QStringLiteral("application/x-big-1"),
                           QStringLiteral("application/x-big-2"), Types::plainText}));
    EXPECT_EQ(clip.data(Types::plainText), QByteArray("caption"));
    ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }, 5000));
    int lines = 0;
    for (const auto& entry : log->entries()) {
        if (!entry.message.contains(QStringLiteral("kept in part")))
            continue;
        ++lines;
        EXPECT_TRUE(
            entry.message.contains(QStringLiteral("left out: application/x-big-3, application/x-big-4, "
                                                  "application/x-big-5")))
            << entry.message.toStdString();
    }
    EXPECT_EQ(lines, 1) << logText().toStdString();
}

TEST_F(CaptureX11Test, CopyWhileAnIgnoredApplicationIsInFrontIsNeverAskedFor)
{
    ASSERT_NO_FATAL_FAILURE(installDesktopFile(
        QStringLiteral("org.example.Vault"),
        "[Desktop Entry]\nType=Application\nName=Vault\nExec=true\nStartupWMClass=PellorinTestVault\n"));
    startMonitor();
    QList<std::optional<QString>> asked;
    monitor->setSourceFilter([&](const std::optional<QString>& source) {
        asked.append(source);
        return source == QStringLiteral("org.example.Vault");
    });
    monitor->sourceRulesChanged();

    ClipboardOwnerProcess vault;
    ASSERT_TRUE(vault.start({QStringLiteral("--window"), QStringLiteral("PellorinTestVault")}));
    ASSERT_TRUE(waitUntil([&] {
        const auto front = workspace->frontmostApplication();
        return front && front->bundleIdentifier == QStringLiteral("org.example.Vault");
    })) << "the vault window never became active";

    // Copied at once, before the monitor has had a chance to hear of the switch: the owner exits the
    // moment anyone asks it for data.
    for (int i = 0; i < 3; ++i) {
        const qint64 before = pasteboard->changeCount();
        ClipboardOwnerProcess owner;
        ASSERT_TRUE(owner.start({QStringLiteral("--offer"), QStringLiteral("text/plain=hunter2"),
                                 QStringLiteral("--exit-on-data")}));
        ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before && monitor->isUpToDate(); }));
        // Time for a request already sent to arrive.
        QThread::msleep(200);
        QCoreApplication::processEvents();
        EXPECT_EQ(owner.process().state(), QProcess::Running) << "its data was asked for, copy " << i;
        EXPECT_TRUE(captured.isEmpty());
        EXPECT_EQ(pasteboard->heldChangeCount(), 0) << "copy " << i;
    }
    EXPECT_FALSE(asked.isEmpty());
}

TEST_F(CaptureX11Test, CopyMadeInAnIgnoredApplicationJustBeforeASwitchOfWindowsIsNotRead)
{
    ASSERT_NO_FATAL_FAILURE(installDesktopFile(
        QStringLiteral("org.example.Vault"),
        "[Desktop Entry]\nType=Application\nName=Vault\nExec=true\nStartupWMClass=PellorinTestVault\n"));
    startMonitor();
    monitor->setSourceFilter(
        [&](const std::optional<QString>& source) { return source == QStringLiteral("org.example.Vault"); });
    monitor->sourceRulesChanged();

    ClipboardOwnerProcess notes;
    ASSERT_TRUE(notes.start({QStringLiteral("--window"), QStringLiteral("PellorinTestNotes")}));
    QString notesWindow;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto front = workspace->frontmostApplication();
            if (!front || front->bundleIdentifier != QStringLiteral("PellorinTestNotes"))
                return false;
            notesWindow =
                QString::fromLatin1(runProcess(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
                                        .standardOutput.trimmed());
            return !notesWindow.isEmpty();
        },
        20000))
        << "the notes window never became active";
    ClipboardOwnerProcess vault;
    ASSERT_TRUE(vault.start({QStringLiteral("--window"), QStringLiteral("PellorinTestVault")}));
    ASSERT_TRUE(waitUntil([&] {
        const auto front = workspace->frontmostApplication();
        return front && front->bundleIdentifier == QStringLiteral("org.example.Vault") &&
               monitor->isUpToDate();
    })) << "the vault window never became active";

    // Copied in the vault, then the notes come forward, all before the monitor gets to poll: the event
    // loop does not run meanwhile.
    const qint64 before = pasteboard->changeCount();
    runProcess(QStringLiteral("xclip"),
               {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")}, "hunter2");
    const auto spinUntil = [](const std::function<bool()>& condition) {
        for (int i = 0; i < 2000 && !condition(); ++i)
            QThread::msleep(5);
        return condition();
    };
    ASSERT_TRUE(spinUntil([&] { return pasteboard->changeCount() != before; }));
    const qint64 frontBefore = pasteboard->frontChangeCount();
    runProcess(QStringLiteral("xdotool"),
               {QStringLiteral("windowactivate"), QStringLiteral("--sync"), notesWindow});
    ASSERT_TRUE(spinUntil([&] { return pasteboard->frontChangeCount() != frontBefore; }));

    ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }));
    waitUntil([] { return false; }, 500);
    EXPECT_TRUE(captured.isEmpty()) << captured.value(0).data(Types::plainText).value_or("").constData();
    EXPECT_EQ(pasteboard->heldChangeCount(), 0);

    // A copy made with the notes in front is read, and named after them.
    xclipCopy("shopping list");
    const CapturedClip clip = nextClip();
    EXPECT_EQ(clip.data(Types::plainText), QByteArray("shopping list"));
    EXPECT_NE(clip.sourceAppBundleID, QStringLiteral("org.example.Vault"));
}

TEST_F(CaptureX11Test, OwnerClaimingTheClipboardAgainAndAgainWithoutAnsweringCannotStopRecording)
{
    startMonitor();
    // The misbehaving owner: a connection that claims the clipboard and never reads an event, so no
    // request ever gets an answer.
    Platform::X11Connection claimer;
    ASSERT_TRUE(claimer.isConnected());
    xcb_connection_t* c = claimer.get();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, claimer.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = claimer.atom("CLIPBOARD");
    constexpr int claims = 12000;
    const qint64 before = pasteboard->changeCount();
    for (int i = 0; i < claims; ++i)
        xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_flush(c);
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() >= before + claims; }, 30000));

    xclipCopy("after the claims");
    // The bound the user may expect: recording resumes at once, not after a wait per claim.
    EXPECT_EQ(nextClip(2000).data(Types::plainText), QByteArray("after the claims"));
    EXPECT_LE(pasteboard->heldChangeCount(), Platform::X11EarlyReader::maxSnapshots);
    EXPECT_TRUE(logged(QStringLiteral("were not recorded")));
}

TEST_F(CaptureX11Test, RuleNamingTheWindowClassKeepsACopyUnaskedWhateverTheDesktopFileCallsIt)
{
    // With a desktop file the application goes by its id; a rule may still name it by its window class,
    // in another case. Without one the class is all there is, as for a password manager's AppImage.
    ASSERT_NO_FATAL_FAILURE(installDesktopFile(
        QStringLiteral("org.example.Safe"),
        "[Desktop Entry]\nType=Application\nName=Safe\nExec=true\nStartupWMClass=PellorinTestSafe\n"));
    startMonitor();
    const QList<AppRule> rules{
        {QStringLiteral("pellorintestsafe"), QStringLiteral("Safe"), AppRuleAction::ignore},
        {QStringLiteral("keepassxc"), QStringLiteral("KeePassXC"), AppRuleAction::ignore}};
    monitor->setSourceFilter([&](const std::optional<QString>& source) {
        return CaptureFilter::decision(source, rules) == CaptureDecision::ignore;
    });
    monitor->sourceRulesChanged();

    for (const QString& windowClass : {QStringLiteral("PellorinTestSafe"), QStringLiteral("KeePassXC")}) {
        ClipboardOwnerProcess window;
        ASSERT_TRUE(window.start({QStringLiteral("--window"), windowClass}));
        ASSERT_TRUE(waitUntil([&] {
            const auto front = workspace->frontmostApplication();
            return front && front->windowClass == windowClass;
        })) << "the window never became active: "
            << windowClass.toStdString();
        const qint64 before = pasteboard->changeCount();
        ClipboardOwnerProcess owner;
        ASSERT_TRUE(owner.start({QStringLiteral("--offer"), QStringLiteral("text/plain=hunter2"),
                                 QStringLiteral("--exit-on-data")}));
        ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before && monitor->isUpToDate(); }));
        // Time for a request already sent to arrive.
        QThread::msleep(200);
        QCoreApplication::processEvents();
        EXPECT_EQ(owner.process().state(), QProcess::Running)
            << "its data was asked for under " << windowClass.toStdString();
        EXPECT_TRUE(captured.isEmpty());
    }
}

// With the desktop in front (the last window hidden or closed, a copy made from a hotkey or a script), the
// clipboard's owner tells whose copy it is: a ruled-out application's copy is still not recorded, another's
// is recorded under its name, and only an owner that names no application falls under the rule for unknown
// applications, with a log line.
TEST_F(CaptureX11Test, CopyMadeWithNoWindowInFrontIsJudgedByItsOwnersApplication)
{
    ASSERT_NO_FATAL_FAILURE(installDesktopFile(
        QStringLiteral("org.example.Vault"),
        "[Desktop Entry]\nType=Application\nName=Vault\nExec=true\nStartupWMClass=PellorinTestVault\n"));
    startMonitor();
    bool ignoreVault = true;
    bool ignoreUnknown = false;
    monitor->setSourceFilter([&](const std::optional<QString>& source) {
        return source ? ignoreVault && *source == QStringLiteral("org.example.Vault") : ignoreUnknown;
    });
    monitor->sourceRulesChanged();

    for (const bool ruledOut : {true, false}) {
        SCOPED_TRACE(ruledOut ? "ruled out" : "recorded");
        ignoreVault = ruledOut;
        monitor->sourceRulesChanged();
        // The program's window comes to the front and is hidden, as one closed to the tray; the window
        // that then comes to the front closes: nothing is in front when the program copies.
        ClipboardOwnerProcess vault;
        ASSERT_TRUE(
            vault.start({QStringLiteral("--window"), QStringLiteral("PellorinTestVault"),
                         QStringLiteral("--repeat"), QStringLiteral("1"), QStringLiteral("--say-asked")}));
        ASSERT_TRUE(waitUntil([&] {
            const auto front = workspace->frontmostApplication();
            return front && front->bundleIdentifier == QStringLiteral("org.example.Vault");
        })) << "the vault window never became active";
        const QString window =
            QString::fromLatin1(runProcess(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
                                    .standardOutput.trimmed());
        ASSERT_TRUE(runProcess(QStringLiteral("xdotool"), {QStringLiteral("windowunmap"), window}).finished);
        std::unique_ptr<X11Peers::OtherApplication> other =
            X11Peers::startOtherApplication(QStringLiteral("pellorin-notes"));
        ASSERT_TRUE(other && other->window != 0);
        other.reset();
        ASSERT_TRUE(waitUntil([&] { return !workspace->frontmostApplication() && monitor->isUpToDate(); }))
            << "a window is still in front";

        const qint64 before = pasteboard->changeCount();
        vault.process().write("\n");
        ASSERT_TRUE(vault.waitForLine("done"));
        ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before && monitor->isUpToDate(); }));
        if (ruledOut) {
            EXPECT_TRUE(captured.isEmpty())
                << captured.value(0).data(Types::plainText).value_or("").constData();
            // Not even asked: with nothing in front no read starts before the owner is judged.
            EXPECT_FALSE(vault.waitForLine("asked", 1000)) << "the ruled-out program was asked for its copy";
        } else {
            const CapturedClip clip = nextClip();
            EXPECT_EQ(clip.data(Types::plainText), QByteArray("copy 0"));
            EXPECT_EQ(clip.sourceAppBundleID, QStringLiteral("org.example.Vault"));
            EXPECT_EQ(clip.sourceAppName, QStringLiteral("Vault"));
        }
    }

    // xclip's owner window names nobody: recorded as an unknown application's copy while that is allowed,
    // with a log line, and not read once unknown applications are ruled out.
    ASSERT_FALSE(workspace->frontmostApplication());
    xclipCopy("from a script");
    const CapturedClip clip = nextClip();
    EXPECT_EQ(clip.data(Types::plainText), QByteArray("from a script"));
    EXPECT_EQ(clip.sourceAppBundleID, std::nullopt);
    EXPECT_TRUE(logged(QStringLiteral("could not be known")));

    ignoreUnknown = true;
    monitor->sourceRulesChanged();
    const qsizetype count = captured.size();
    xclipCopy("from a script, ruled out");
    ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }));
    EXPECT_EQ(captured.size(), count);
}

TEST_F(CaptureX11Test, LargeCopiesFromXclipAreEachStoredWhole)
{
    // xclip serves one INCR transfer at a time and drops whatever it is asked meanwhile: a second request
    // for the same copy while the first transfer runs stalls that copy for good.
    startMonitor();
    const QList<std::pair<QString, qsizetype>> copies{{QStringLiteral("image/png"), 1'400'000},
                                                      {QString(), 1'900'000},
                                                      {QStringLiteral("image/png"), 3'000'000},
                                                      {QString(), 4'000'000}};
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const auto& [target, size] = copies[i];
        QByteArray data(size, '\0');
        for (qsizetype k = 0; k < size; ++k)
            data[k] = target.isEmpty() ? char('a' + (k * 7 + i) % 26) : char((k * 131 + i * 17) % 251);
        ASSERT_NO_FATAL_FAILURE(xclipCopy(data, target));
        const CapturedClip clip = nextClip(20000);
        const QString type = target.isEmpty() ? Types::plainText : Types::png;
        const std::optional<QByteArray> stored = clip.data(type);
        ASSERT_TRUE(stored) << "copy " << i << "; the capture log says:\n" << logText().toStdString();
        EXPECT_TRUE(*stored == data) << "copy " << i << ": " << stored->size() << " bytes of " << size;
    }
    EXPECT_FALSE(logged(QStringLiteral("abandoned"))) << logText().toStdString();
}

TEST_F(CaptureX11Test, AnEmptiedClipboardAndTheProgramsOwnWriteAreNeitherReadNorCountedAsLost)
{
    startMonitor();
    {
        ClipboardOwnerProcess owner;
        ASSERT_TRUE(owner.start({QStringLiteral("--offer"), QStringLiteral("text/plain=leaving")}));
        EXPECT_EQ(nextClip().data(Types::plainText), QByteArray("leaving"));
        const qint64 before = pasteboard->changeCount();
        owner.process().kill();
        // The owner's exit leaves the clipboard to no one: a change, and nothing anyone copied.
        ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before; }));
    }
    ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }));
    // Our own write, not skipped by a caller, lies between the poll before and the next copy.
    auto item = std::make_shared<Platform::PasteboardItem>();
    item->setData("pasted", Types::plainText);
    ASSERT_TRUE(pasteboard->writeObjects({item}));
    xclipCopy("after");
    EXPECT_EQ(nextClip().data(Types::plainText), QByteArray("after"));
    ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }));
    waitUntil([] { return false; }, 1200); // a counted line is said at most a second late
    EXPECT_FALSE(logged(QStringLiteral("were not recorded"))) << logText().toStdString();
    EXPECT_FALSE(logged(QStringLiteral("were not read"))) << logText().toStdString();
    // Neither copy's owner shows a window, and each says so; the emptied clipboard has no owner to name.
    qint64 unknown = 0;
    const QRegularExpression unknownLine(
        QStringLiteral("^(\\d+) clipboard change\\(s\\) made with no window"));
    for (const auto& entry : log->entries()) {
        const QRegularExpressionMatch match = unknownLine.match(entry.message);
        unknown += match.hasMatch() ? match.captured(1).toLongLong() : 0;
    }
    EXPECT_EQ(unknown, 2) << logText().toStdString();
}

TEST_F(CaptureX11Test, EveryCopyOfABurstIsCapturedOrCountedInALogLine)
{
    startMonitor();
    constexpr int copies = 300;
    ClipboardOwnerProcess owner;
    ASSERT_TRUE(owner.start({QStringLiteral("--repeat"), QString::number(copies),
                             QStringLiteral("--interval-ms"), QStringLiteral("3")}));
    ASSERT_TRUE(owner.waitForLine("ready"));
    owner.process().write("go\n");
    ASSERT_TRUE(owner.waitForLine("done", 60000));
    QSet<QByteArray> texts;
    qint64 counted = 0;
    const QRegularExpression countedLine(QStringLiteral("^(\\d+) clipboard change\\(s\\) were not"));
    const auto account = [&] {
        texts.clear();
        for (const CapturedClip& clip : captured)
            texts.insert(clip.data(Types::plainText).value_or(QByteArray()));
        counted = 0;
        for (const auto& entry : log->entries()) {
            const QRegularExpressionMatch match = countedLine.match(entry.message);
            if (match.hasMatch())
                counted += match.captured(1).toLongLong();
            else if (entry.message.startsWith(QStringLiteral("Clipboard read")))
                ++counted;
        }
        return texts.size() + counted;
    };
    // The last notifications may still be on their way when the owner says it is done, and a counted line
    // is said up to a second after its first change: on a busy machine either can come late. Waiting for
    // the sum, not for a fixed time, keeps the test about what is accounted for, not about how soon.
    waitUntil([&] { return monitor->isUpToDate() && account() >= copies; }, 20000);
    waitUntil([] { return false; }, 300); // a change counted twice would show up here
    account();
    EXPECT_EQ(captured.size(), texts.size()) << "a copy was captured twice";
    EXPECT_EQ(texts.size() + counted, copies)
        << "captured " << texts.size() << ", counted " << counted << "; the log says:\n"
        << logText().toStdString();
}

TEST_F(CaptureX11Test, ATargetListThatIsNoListOfAtomsIsRefusedWithALogLine)
{
    // Read as atoms, its bytes would name whatever they happen to spell; nothing is asked on their word.
    startMonitor();
    ClipboardOwnerProcess owner;
    ASSERT_TRUE(owner.start({QStringLiteral("--offer"), QStringLiteral("text/plain=unseen"),
                             QStringLiteral("--targets-as-string")}));
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("has the type \"STRING\", not ATOM")); }))
        << logText().toStdString();
    expectNothingThenCaptureGoesOn();
}
