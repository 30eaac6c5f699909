#include "PellorinCapture/PasteboardMonitor.h"
#include "PellorinCore/PasteboardTypes.h"
#include "Platform/Wayland/Pasteboard/WaylandPasteboard.h"
#include "Platform/Fake/SystemLog/FakeSystemLog.h"
#include "Platform/Wayland/WaylandConnection.h"
#include "Platform/Wayland/Workspace/WaylandWorkspace.h"
#include "TestSupport/PasteTargetWindow.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestImages.h"
#include "TestSupport/WaylandTestSource.h"
#include "RecordedOffers.h"
#include "TestSupport/WlClipboard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

using namespace Pellorin;
using namespace PellorinTest;
namespace Types = Pellorin::PasteboardTypes;
using Flavors = QList<CapturedClip::Flavor>;

namespace {

// The compositor's clipboard, the window in front and the monitor as the application runs them on
// Wayland, with wl-copy and hand-made sources as the programs that copy.
class CaptureWaylandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = std::make_shared<Platform::FakeSystemLog>();
        Platform::SystemLog::install(log);
        connection = std::make_shared<Platform::WaylandConnection>();
        ASSERT_TRUE(connection->isConnected()) << connection->error().toStdString();
        pasteboard = std::make_unique<Platform::WaylandPasteboard>(connection);
        ASSERT_TRUE(pasteboard->isConnected());
        workspace = std::make_unique<Platform::WaylandWorkspace>(connection, nullptr);
    }
    void TearDown() override
    {
        monitor.reset();
        Platform::SystemLog::install(nullptr);
    }

    void startMonitor()
    {
        monitor = std::make_unique<PasteboardMonitor>(*pasteboard, *workspace);
        QObject::connect(monitor.get(), &PasteboardMonitor::captured,
                         [this](const CapturedClip& clip) { captured.append(clip); });
        monitor->start(PasteboardMonitor::defaultInterval);
    }

    void copy(const QByteArray& data, const QString& mimeType = {})
    {
        const qint64 before = pasteboard->changeCount();
        ASSERT_TRUE(wlCopy(data, mimeType));
        ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before; }));
    }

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

    // The read of what came is over and gave nothing; the next copy is captured, so capture went on.
    void expectNothingThenCaptureGoesOn()
    {
        ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }, 6000)) << "a read never ended";
        EXPECT_EQ(captured.size(), m_taken);
        copy("after");
        EXPECT_EQ(nextClip().data(Types::plainText), QByteArray("after"));
    }

    QString logText() const
    {
        QString text;
        for (const auto& entry : log->entries())
            text += entry.message + u'\n';
        return text;
    }

    std::shared_ptr<Platform::FakeSystemLog> log;
    std::shared_ptr<Platform::WaylandConnection> connection;
    std::unique_ptr<Platform::WaylandPasteboard> pasteboard;
    std::unique_ptr<Platform::WaylandWorkspace> workspace;
    std::unique_ptr<PasteboardMonitor> monitor;
    QList<CapturedClip> captured;

private:
    qsizetype m_taken = 0;
};

// A Wayland-native window in front (the paste target, with its own application id).
class WaylandWindow {
public:
    bool start()
    {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "wayland");
        const bool started = m_window.start();
        qputenv("QT_QPA_PLATFORM", platform);
        return started;
    }

private:
    PasteTargetWindow m_window;
};

} // namespace

TEST_F(CaptureWaylandTest, CopiesAreRecordedAsOnX11AndPasswordHintedOnesAreNeverRead)
{
    const QByteArray image = plainImage(20, 10, Qt::blue);
    startMonitor();
    copy("plain \xC3\xA9");
    EXPECT_EQ(nextClip().flavors, (Flavors{{Types::plainText, "plain \xC3\xA9", 0}}));
    copy(image, QStringLiteral("image/png"));
    EXPECT_EQ(nextClip().data(Types::png), image);
    copy("file:///tmp/a.txt\r\nhttps://example.org/\r\nfile:///tmp/b%20c.txt\r\n",
         QStringLiteral("text/uri-list"));
    EXPECT_EQ(nextClip().flavors, (Flavors{{Types::fileURL, "file:///tmp/a.txt", 0},
                                           {Types::fileURL, "file:///tmp/b%20c.txt", 1}}));

    for (const QByteArray& marker : {QByteArray("x-kde-passwordManagerHint"), Types::ownMarker.toUtf8()}) {
        WaylandTestSource secret({{"text/plain;charset=utf-8", "hunter2"}, {marker, "secret"}});
        ASSERT_TRUE(secret.copy());
        ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }));
        EXPECT_EQ(secret.requests(), 0) << "data was asked for: " << marker.toStdString();
    }
    expectNothingThenCaptureGoesOn();
}

TEST_F(CaptureWaylandTest, ACopyMadeWhileAnExcludedApplicationIsInFrontIsNeverAskedFor)
{
    WaylandWindow window;
    ASSERT_TRUE(window.start());
    std::optional<QString> appId;
    ASSERT_TRUE(waitUntil([&] {
        const auto front = workspace->frontmostApplication();
        appId = front ? front->bundleIdentifier : std::nullopt;
        return appId.has_value();
    })) << "the window never became the activated one";

    startMonitor();
    const QString excluded = *appId;
    monitor->setSourceFilter([excluded](const std::optional<QString>& id) { return id == excluded; });
    monitor->sourceRulesChanged();
    WaylandTestSource copy(
        QList<QPair<QByteArray, QByteArray>>{{"text/plain;charset=utf-8", "from the excluded one"}});
    ASSERT_TRUE(copy.copy());
    ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }));
    QThread::msleep(200);
    EXPECT_EQ(copy.requests(), 0);
    EXPECT_TRUE(captured.isEmpty());

    // The same application, no longer excluded: its copies are recorded with its name.
    monitor->setSourceFilter({});
    monitor->sourceRulesChanged();
    this->copy("allowed now");
    const CapturedClip clip = nextClip();
    EXPECT_EQ(clip.data(Types::plainText), QByteArray("allowed now"));
    EXPECT_EQ(clip.sourceAppBundleID, excluded);
}

// The copies of office suites and browsers, offered as MIME types (what a Wayland source has of the X11
// lists): only their content is kept.
TEST_F(CaptureWaylandTest, RecordedCopiesOfRealProgramsKeepOnlyTheirContent)
{
    startMonitor();
    for (const RecordedOffer& offer : recordedOffers()) {
        SCOPED_TRACE(offer.list);
        QList<QPair<QByteArray, QByteArray>> offers;
        for (const QByteArray& name : recordedOfferList(QString::fromLatin1(offer.list))) {
            if (name.contains('/'))
                offers.append({name, name});
        }
        ASSERT_FALSE(offers.isEmpty());
        WaylandTestSource source(offers);
        const qint64 before = pasteboard->changeCount();
        ASSERT_TRUE(source.copy());
        ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before; }));
        const CapturedClip clip = nextClip();
        QStringList kept;
        for (const CapturedClip::Flavor& flavor : clip.flavors)
            kept.append(flavor.type);
        EXPECT_EQ(kept, offer.kept);
    }
}

TEST_F(CaptureWaylandTest, TextOfferedOnlyAsUtf16IsKeptAsText)
{
    startMonitor();
    WaylandTestSource source(
        {{"text/plain;charset=utf-16", QByteArray::fromHex("fffe47007200fc00df006500")}});
    const qint64 before = pasteboard->changeCount();
    ASSERT_TRUE(source.copy());
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before; }));
    EXPECT_EQ(nextClip().flavors,
              (Flavors{{Types::plainText, QStringLiteral("Gr\u00fc\u00dfe").toUtf8(), 0}}));
}

// A picture offered in one format only is kept in it: GIF, WebP, BMP and HEIC (under either name).
TEST_F(CaptureWaylandTest, PicturesOfferedOnlyAsGifWebPBmpOrHeicAreKeptAsImages)
{
    startMonitor();
    const QByteArray heic("\x00\x00\x00\x18"
                          "ftypheic\x00\x00\x00\x00mif1heic",
                          24);
    const struct {
        const char* mimeType;
        QByteArray bytes;
        QString type;
    } cases[] = {
        {"image/gif", QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14),
         QStringLiteral("com.compuserve.gif")},
        {"image/webp", plainImage(8, 8, Qt::blue, "WEBP"), QStringLiteral("org.webmproject.webp")},
        {"image/x-ms-bmp", plainImage(8, 8, Qt::green, "BMP"), QStringLiteral("com.microsoft.bmp")},
        {"image/heic", heic, Types::heic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mimeType);
        ASSERT_NO_FATAL_FAILURE(copy(c.bytes, QString::fromLatin1(c.mimeType)));
        EXPECT_EQ(nextClip().flavors, (Flavors{{c.type, c.bytes, 0}}));
    }
}

TEST_F(CaptureWaylandTest, ASourceThatNeverWritesIsAbandonedWithALogLineAndTheNextCopyIsRecorded)
{
    startMonitor();
    WaylandTestSource stalled({{"text/plain;charset=utf-8", "never"}}, WaylandTestSource::Behaviour::stall);
    ASSERT_TRUE(stalled.copy());
    // The change may not even be counted yet when the copy returns: wait for the read's own log line.
    EXPECT_TRUE(waitUntil([&] { return logText().contains(QStringLiteral("did not answer")); }, 6000))
        << logText().toStdString();
    expectNothingThenCaptureGoesOn();
}

TEST_F(CaptureWaylandTest, CopiesInQuickSuccessionAreEachRecordedInOrder)
{
    startMonitor();
    constexpr int copies = 40;
    // Each copy goes out as soon as the compositor has told us of the one before: a copy replaced before
    // its selection event reaches us is gone for every client, and a loaded machine can take longer than
    // any fixed pause to deliver that event.
    for (int i = 0; i < copies; ++i)
        ASSERT_NO_FATAL_FAILURE(copy(QByteArray("quick ") + QByteArray::number(i)));
    ASSERT_TRUE(waitUntil([&] { return captured.size() >= copies; }, 15000))
        << captured.size() << " of " << copies << "; the log says:\n"
        << logText().toStdString();
    for (int i = 0; i < copies; ++i)
        EXPECT_EQ(captured[i].data(Types::plainText), QByteArray("quick ") + QByteArray::number(i));
}

namespace {

// The descriptors this process has open.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// The counts of every "were not recorded" line, summed.
qint64 changesLoggedLost(const QString& log)
{
    static const QRegularExpression line(QStringLiteral("(\\d+) clipboard change\\(s\\) were not recorded"));
    qint64 lost = 0;
    for (auto it = line.globalMatch(log); it.hasNext();)
        lost += it.next().captured(1).toLongLong();
    return lost;
}

} // namespace

// A program that claims the clipboard a hundred times a second and never answers: what it made us open is
// closed as soon as each claim is replaced, and a copy made once it stops is recorded at once.
TEST_F(CaptureWaylandTest, AProgramClaimingTheClipboardWithoutEndHoldsFewDescriptorsAndCannotStopRecording)
{
    startMonitor();
    copy("before");
    EXPECT_EQ(nextClip().data(Types::plainText), QByteArray("before"));
    WaylandTestSource claimer({{"text/plain;charset=utf-8", "never"}, {"text/html", "never"}},
                              WaylandTestSource::Behaviour::stall);
    ASSERT_TRUE(claimer.copy());
    // At rest: the claimer's connection is open and its first request held (the claimer's own descriptors
    // are counted apart).
    ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }, 6000));
    const int resting = openDescriptors() - claimer.heldDescriptors();
    int most = resting;
    constexpr int claims = 300;
    for (int i = 0; i < claims; ++i) {
        ASSERT_TRUE(claimer.claim());
        QTest::qWait(10);
        most = std::max(most, openDescriptors() - claimer.heldDescriptors());
    }
    std::printf("[ figure ] descriptors at rest %d, at most %d during %d claims\n", resting, most, claims);
    EXPECT_LE(most - resting, 64);

    QElapsedTimer timer;
    timer.start();
    copy("after the claims");
    // The bound the user may expect: recording resumes at once, not after a wait per claim.
    const CapturedClip after = nextClip(2000);
    QStringList kept;
    for (const CapturedClip& clip : captured)
        for (const auto& flavor : clip.flavors)
            kept.append(flavor.type + u'=' + QString::fromUtf8(flavor.data.left(20)));
    EXPECT_EQ(after.data(Types::plainText), QByteArray("after the claims")) << kept.join(u' ').toStdString();
    std::printf("[ figure ] the copy after the claims was recorded %lld ms after it was made\n",
                static_cast<long long>(timer.elapsed()));
    EXPECT_TRUE(logText().contains(QStringLiteral("were not recorded"))) << logText().toStdString();
}

// Copies made faster than their sources answer: each one is either recorded or counted as lost, none
// vanishes without a word.
TEST_F(CaptureWaylandTest, CopiesReplacedBeforeTheyCouldBeReadAreCountedInTheLog)
{
    startMonitor();
    copy("before");
    EXPECT_EQ(nextClip().data(Types::plainText), QByteArray("before"));
    WaylandTestSource source(QList<QPair<QByteArray, QByteArray>>{{"text/plain;charset=utf-8", "quick"}});
    constexpr int copies = 200;
    const qint64 first = pasteboard->changeCount() + 1;
    for (int i = 0; i < copies; ++i) {
        ASSERT_TRUE(source.claim());
        QTest::qWait(5);
    }
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() >= first + copies - 1; }, 10000));
    // The lost ones are logged at most once a second.
    const auto accounted = [&] { return captured.size() - 1 + changesLoggedLost(logText()); };
    EXPECT_TRUE(waitUntil([&] { return monitor->isUpToDate() && accounted() >= copies; }, 15000))
        << captured.size() - 1 << " recorded and " << changesLoggedLost(logText()) << " logged lost of "
        << copies << "; the log says:\n"
        << logText().toStdString();
    EXPECT_EQ(accounted(), copies);
    std::printf("[ figure ] %lld of %d copies 5 ms apart recorded, %lld logged as lost\n",
                static_cast<long long>(captured.size() - 1), copies,
                static_cast<long long>(changesLoggedLost(logText())));
}

// Programs (GTK ones, foot) announce an empty selection just before their offer, and a program that exits
// leaves none: neither is a copy, and neither is reported as one lost.
TEST_F(CaptureWaylandTest, AnEmptySelectionIsNoCopyAndNotCountedAsLost)
{
    startMonitor();
    copy("first");
    EXPECT_EQ(nextClip().data(Types::plainText), QByteArray("first"));
    for (const QByteArray& text : {QByteArray("second"), QByteArray("third")}) {
        const qint64 before = pasteboard->changeCount();
        ASSERT_EQ(runProcess(QStringLiteral("wl-copy"), {QStringLiteral("--clear")}, {}, 5000).exitCode, 0);
        ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() != before; }));
        copy(text);
        EXPECT_EQ(nextClip().data(Types::plainText), text);
    }
    ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }));
    waitUntil([] { return false; }, 1200); // a counted line is said at most a second late
    EXPECT_FALSE(logText().contains(QStringLiteral("were not"))) << logText().toStdString();
}
