#include "PellorinCapture/PasteboardMonitor.h"
#include "PellorinCore/PasteboardTypes.h"
#include "Platform/Pasteboard/WaylandPasteboard.h"
#include "Platform/SystemLog/FakeSystemLog.h"
#include "Platform/Wayland/WaylandConnection.h"
#include "Platform/Workspace/WaylandWorkspace.h"
#include "TestSupport/PasteTargetWindow.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestImages.h"
#include "TestSupport/WaylandTestSource.h"
#include "TestSupport/WlClipboard.h"

#include <QThread>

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
        monitor->onCapture = [this](const CapturedClip& clip) { captured.append(clip); };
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
    monitor->shouldIgnoreSource = [excluded](const std::optional<QString>& id) { return id == excluded; };
    monitor->sourceRulesChanged();
    WaylandTestSource copy(
        QList<QPair<QByteArray, QByteArray>>{{"text/plain;charset=utf-8", "from the excluded one"}});
    ASSERT_TRUE(copy.copy());
    ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }));
    QThread::msleep(200);
    EXPECT_EQ(copy.requests(), 0);
    EXPECT_TRUE(captured.isEmpty());

    // The same application, no longer excluded: its copies are recorded with its name.
    monitor->shouldIgnoreSource = {};
    monitor->sourceRulesChanged();
    this->copy("allowed now");
    const CapturedClip clip = nextClip();
    EXPECT_EQ(clip.data(Types::plainText), QByteArray("allowed now"));
    EXPECT_EQ(clip.sourceAppBundleID, excluded);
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
