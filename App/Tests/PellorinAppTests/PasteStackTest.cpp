#include "Stack/PasteStack.h"
#include "PellorinPaste/KeyboardLayout.h"
#include "Platform/Fake/Screens/FakeScreens.h"
#include "Stack/StackPanelController.h"
#include "Stack/StackRow.h"
#include "Stack/StackView.h"

#include "PellorinCore/CapturedClip.h"
#include "PellorinStorage/ClipStore.h"
#include "Platform/Fake/Keyboard/FakeKeyEventTap.h"
#include "Platform/Fake/Keyboard/FakeKeyboardEventAccess.h"
#include "Platform/Fake/Keyboard/FakeKeyEventPoster.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/Permissions/FakePermissionServices.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "VelmorSystem/UserDefaults.h"
#include "Services/PasteService.h"
#include "Services/PasteboardFetchWait.h"
#include "TestSupport/TestHelpers.h"
#include "VelmorDiagnostics/Error.h"
#include "VelmorSystem/FloatingPanel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Pellorin;
using namespace std::chrono_literals;
using PellorinTest::waitUntil;

namespace {

const QString plainTextType = QStringLiteral("public.utf8-plain-text");

// One clipboard write the stack asked the paste service for.
struct Write {
    QString head;
    bool markUsed = false;
    bool onlyIfUpToDate = false;
    bool operator==(const Write&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Write& write)
{
    return out << write.head.toStdString() << (write.markUsed ? " used" : "")
               << (write.onlyIfUpToDate ? " if-up-to-date" : "");
}

// The stack with every outside effect recorded; waits and clipboard writes are held until the test lets
// them finish, so that every step of an advance can be looked at. Waits for the target's fetches end as
// PasteboardFetchWait ends them, on the harness's clock: once the fetches have passed the count and been
// quiet for its quiet time, or at their limit.
struct Harness : ClipWriter {
    struct PendingWait {
        QDateTime deadline;
        std::function<void()> then;
        std::optional<qint64> fetchSince;
    };
    // The harness's clock, as the stack sees it.
    class Clock : public PasteClock {
    public:
        explicit Clock(Harness& harness)
            : m_harness(harness)
        {
        }
        void wait(std::chrono::milliseconds duration, std::function<void()> then) override
        {
            m_harness.events << QStringLiteral("wait %1").arg(duration.count());
            m_harness.waits << duration;
            m_harness.pendingWaits << PendingWait{m_harness.clock.addMSecs(duration.count()), std::move(then),
                                                  std::nullopt};
        }
        void waitForFetch(qint64 since, std::chrono::milliseconds limit, std::function<void()> then) override
        {
            if (m_harness.fetchedAndQuiet(since))
                return then();
            m_harness.events << QStringLiteral("wait for fetch %1").arg(limit.count());
            m_harness.waits << limit;
            m_harness.pendingWaits << PendingWait{m_harness.clock.addMSecs(limit.count()), std::move(then),
                                                  since};
        }
        QDateTime now() const override { return m_harness.clock; }

    private:
        Harness& m_harness;
    };
    // "Paste Next"'s keystroke; the key tap hears synthetic presses as well, when the test says so.
    class Poster : public Platform::FakeKeyEventPoster {
    public:
        explicit Poster(Harness& harness)
            : m_harness(harness)
        {
        }
        void flush() override
        {
            FakeKeyEventPoster::flush();
            m_harness.events << QStringLiteral("Ctrl+V");
            if (m_harness.sendPasteAlsoPresses)
                m_harness.pressPaste();
        }

    private:
        Harness& m_harness;
    };

    std::shared_ptr<ClipStore> store = ClipStore::inMemory(QStringLiteral("dev"));
    std::shared_ptr<Platform::FakeKeyEventTap> tap = std::make_shared<Platform::FakeKeyEventTap>();
    std::shared_ptr<Platform::FakeKeyboardEventAccess> access =
        std::make_shared<Platform::FakeKeyboardEventAccess>();
    std::shared_ptr<Platform::FakePasteboard> pasteboard = std::make_shared<Platform::FakePasteboard>();
    Platform::FakePermissionServices permissions;
    Poster poster{*this};
    Platform::FakeWorkspace workspace;
    QList<Write> writes;
    QList<std::function<void(bool)>> pendingWrites;
    QList<std::chrono::milliseconds> waits;
    QList<PendingWait> pendingWaits;
    // When the target last fetched, on the harness's clock.
    QDateTime lastFetchAt;
    QStringList events;
    QStringList reports;
    QStringList hints;
    bool holdWrites = false;
    bool sendPasteAlsoPresses = false;
    bool writeSucceeds = true;
    std::optional<QString> loadFailure;
    QDateTime clock = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    QRect screen{0, 0, 1280, 800};
    Platform::FakeScreens screens;
    KeyboardLayout layout{nullptr};
    std::unique_ptr<PasteStack> stack;

    explicit Harness(PasteStack::Timing timing = {})
    {
        // Whether input monitoring was asked for is remembered across runs: it was not, here.
        Velmor::UserDefaults::open()->clear();
        permissions.listenEvents = true;
        permissions.postEvents = true;
        PasteStack::Parts parts{
            .loadItem =
                [this](const QUuid& id) {
                    if (loadFailure)
                        throw Velmor::Error(QStringLiteral("Store"), 1, *loadFailure);
                    return store->item(id);
                },
            .writer = *this,
            .pasteboard = *pasteboard,
            .keyTap = tap,
            .keyAccess = access,
            .keyboardLayout = layout,
            .permissions = permissions,
            .keyEventPoster = poster,
            .workspace = workspace,
            .makePanel =
                [this](PasteStack& owner) {
                    return std::make_unique<StackPanelController>(
                        owner, screens, [] { return true; }, [this] { return std::optional<QRect>(screen); });
                },
        };
        stack = std::make_unique<PasteStack>(std::move(parts), timing, std::make_unique<Clock>(*this));
        QObject::connect(stack.get(), &PasteStack::failed,
                         [this](const QString& operation, const std::exception& error) {
                             reports << operation + QStringLiteral(": ") +
                                            static_cast<const Velmor::Error&>(error).localizedDescription();
                         });
        QObject::connect(stack.get(), &PasteStack::hintRequested,
                         [this](const QString& text) { hints << text; });
    }

    void writeToPasteboard(const QList<ClipItem>& items, bool plainText, bool markUsed, bool onlyIfUpToDate,
                           std::function<void(bool)> done) override
    {
        EXPECT_EQ(items.size(), 1);
        EXPECT_FALSE(plainText);
        writes << Write{items.value(0).previewText, markUsed, onlyIfUpToDate};
        events << QStringLiteral("write ") + items.value(0).previewText;
        if (holdWrites)
            pendingWrites << std::move(done);
        else
            done(writeSucceeds);
    }

    QUuid text(const QString& value)
    {
        const auto result = store->ingest(
            CapturedClip({{plainTextType, value.toUtf8(), 0}}, QDateTime::currentDateTimeUtc()), false);
        EXPECT_TRUE(result.has_value());
        return result->id;
    }

    QStringList queue() const
    {
        QStringList texts;
        for (const ClipItem& item : stack->queue().items())
            texts << item.previewText;
        return texts;
    }

    // The target fetches what is on the clipboard; the stack hears of it once the request is answered.
    void fetch()
    {
        lastFetchAt = clock;
        pasteboard->noteServedRequest();
        QCoreApplication::sendPostedEvents();
    }
    bool fetchedAndQuiet(qint64 since) const
    {
        return pasteboard->servedRequestCount() > since &&
               clock >= lastFetchAt.addMSecs(PasteboardFetchWait::quietAfterFetch.count());
    }
    QDateTime endOf(const PendingWait& wait) const
    {
        if (wait.fetchSince && pasteboard->servedRequestCount() > *wait.fetchSince)
            return std::min(wait.deadline,
                            lastFetchAt.addMSecs(PasteboardFetchWait::quietAfterFetch.count()));
        return wait.deadline;
    }
    // The user's Ctrl+V, as the listener sees it.
    void pressPaste() { tap->press({55, false, Platform::KeyModifier::Control}); }
    // Ends the pending wait that ends first (the earliest given, of those ending together).
    void passWait()
    {
        ASSERT_FALSE(pendingWaits.isEmpty());
        qsizetype index = 0;
        for (qsizetype i = 1; i < pendingWaits.size(); ++i) {
            if (endOf(pendingWaits[i]) < endOf(pendingWaits[index]))
                index = i;
        }
        clock = std::max(clock, endOf(pendingWaits[index]));
        pendingWaits.takeAt(index).then();
    }
    // Lets `duration` pass on the harness's clock, ending every wait that ends meanwhile.
    void passTime(std::chrono::milliseconds duration)
    {
        const QDateTime until = clock.addMSecs(duration.count());
        while (!pendingWaits.isEmpty()) {
            const auto first = std::min_element(
                pendingWaits.cbegin(), pendingWaits.cend(),
                [this](const PendingWait& a, const PendingWait& b) { return endOf(a) < endOf(b); });
            if (endOf(*first) > until)
                break;
            passWait();
        }
        clock = std::max(clock, until);
    }
    void finishWrite(bool written = true)
    {
        ASSERT_FALSE(pendingWrites.isEmpty());
        pendingWrites.takeFirst()(written);
    }
    StackView& view() { return static_cast<StackPanelController*>(stack->panel())->view(); }
    Velmor::FloatingPanel& window() { return static_cast<StackPanelController*>(stack->panel())->panel(); }
};

} // namespace

TEST(PasteStackTest, StartsListeningEmptyAndStopsLeavingNothingBehind)
{
    Harness h;
    EXPECT_FALSE(h.stack->isActive());
    h.stack->start();
    EXPECT_TRUE(h.stack->isActive());
    EXPECT_TRUE(h.stack->canAdvanceAutomatically());
    EXPECT_TRUE(h.stack->isListening());
    EXPECT_TRUE(h.stack->isCheckingPermission());
    ASSERT_NE(h.stack->panel(), nullptr);
    EXPECT_TRUE(h.window().isVisible());
    EXPECT_FALSE(h.window().canBecomeKey());
    EXPECT_TRUE(h.window().isClickable());
    EXPECT_TRUE(h.window().isMovable());
    EXPECT_FALSE(h.window().isResizable());
    EXPECT_EQ(h.window().sharingType(), Velmor::WindowSharingType::none);
    EXPECT_EQ(h.window().windowTitle(), QStringLiteral("Paste Stack"));

    h.stack->add(h.text(QStringLiteral("A")));
    h.stack->start(); // already running: nothing changes
    EXPECT_EQ(h.queue(), QStringList{QStringLiteral("A")});

    h.stack->stop();
    EXPECT_FALSE(h.stack->isActive());
    EXPECT_TRUE(h.queue().isEmpty());
    EXPECT_FALSE(h.stack->isListening());
    EXPECT_FALSE(h.stack->isCheckingPermission());
    EXPECT_FALSE(h.window().isVisible());
    h.stack->stop(); // harmless

    h.stack->toggle();
    EXPECT_TRUE(h.stack->isActive());
    EXPECT_TRUE(h.queue().isEmpty());
    EXPECT_TRUE(h.stack->isListening());
    h.stack->toggle();
    EXPECT_FALSE(h.stack->isActive());
}

TEST(PasteStackTest, CopiesQueueWithoutDuplicatesAndTheHeadStaysOnTheClipboard)
{
    Harness h;
    h.stack->start();
    const QUuid a = h.text(QStringLiteral("A"));
    const QUuid b = h.text(QStringLiteral("B"));
    h.stack->add(a);
    h.stack->add(b);
    h.stack->add(a);
    EXPECT_EQ(h.queue(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    // Each copy puts the head back, never over a change the capture has not read, never counted as a use.
    EXPECT_EQ(h.writes.last(), (Write{QStringLiteral("B"), false, true}));
    for (const Write& write : h.writes)
        EXPECT_TRUE(write.onlyIfUpToDate && !write.markUsed) << write;

    // An item that is gone is silently left out; a store failure is reported and changes nothing.
    const qsizetype writes = h.writes.size();
    h.stack->add(QUuid::createUuid());
    h.loadFailure = QStringLiteral("The disk is on fire.");
    h.stack->add(a);
    EXPECT_EQ(h.queue(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(h.writes.size(), writes);
    EXPECT_EQ(h.reports, QStringList{QStringLiteral("Loading stack item: The disk is on fire.")});
}

TEST(PasteStackTest, EachPasteAdvancesOnceTheTargetHasFetchedTheHead)
{
    Harness h;
    h.stack->start();
    for (const char* text : {"A", "B", "C"})
        h.stack->add(h.text(QString::fromLatin1(text)));
    h.writes.clear();
    h.events.clear();

    for (const QString& next : {QStringLiteral("B"), QStringLiteral("C")}) {
        SCOPED_TRACE(next.toStdString());
        h.pressPaste();
        ASSERT_EQ(h.waits, QList<std::chrono::milliseconds>{150ms});
        h.fetch(); // the target fetches the head right after the key press
        h.passWait();
        EXPECT_EQ(h.writes.last().head, next);
        EXPECT_TRUE(h.pendingWaits.isEmpty());
        h.waits.clear();
    }
    EXPECT_EQ(h.queue(), QStringList{QStringLiteral("C")});

    // The last paste empties the queue: the stack stops and its panel goes.
    h.pressPaste();
    h.fetch();
    h.passWait();
    EXPECT_FALSE(h.stack->isActive());
    EXPECT_TRUE(h.queue().isEmpty());
    EXPECT_FALSE(h.window().isVisible());
    EXPECT_EQ(h.writes.size(), 2);
}

TEST(PasteStackTest, HeadStaysUntilASlowTargetFetchesItOrTheTimeoutPasses)
{
    Harness h;
    h.stack->start();
    for (const char* text : {"A", "B", "C"})
        h.stack->add(h.text(QString::fromLatin1(text)));
    h.writes.clear();

    // The target has not fetched anything yet when the minimum delay is over: the head stays.
    h.pressPaste();
    h.passWait();
    EXPECT_TRUE(h.writes.isEmpty());
    ASSERT_EQ(h.waits, (QList<std::chrono::milliseconds>{150ms, 850ms}));
    // Its first request: more may follow, so the head stays until they have stopped for a moment.
    h.fetch();
    EXPECT_TRUE(h.writes.isEmpty());
    h.passWait();
    EXPECT_EQ(h.queue(), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(h.writes.last().head, QStringLiteral("B"));
    EXPECT_TRUE(h.pendingWaits.isEmpty());

    // A target that never fetches holds the stack for the timeout only.
    h.pressPaste();
    h.passWait();
    EXPECT_EQ(h.queue(), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
    h.passWait();
    EXPECT_EQ(h.queue(), QStringList{QStringLiteral("C")});

    // A fetch that reached us just before the press was noticed belongs to it.
    h.fetch();
    h.pressPaste();
    h.passWait();
    EXPECT_FALSE(h.stack->isActive());
}

// One paste is several requests (the types, the text, the text again), spaced out by a busy target: every
// one of them must get the head the user pasted, not the next one.
TEST(PasteStackTest, APasteOfSeveralRequestsKeepsTheHeadUntilTheyStop)
{
    Harness h;
    h.stack->start();
    for (const char* text : {"A", "B", "C"})
        h.stack->add(h.text(QString::fromLatin1(text)));
    h.writes.clear();
    const QDateTime pressedAt = h.clock;

    h.pressPaste();
    h.fetch();
    h.clock = h.clock.addMSecs(100);
    h.fetch();    // the second request, 0.1 s after the first
    h.passWait(); // the minimum delay: the last request was only 0.05 s ago
    EXPECT_TRUE(h.writes.isEmpty());
    h.fetch(); // a third, while the stack waits for quiet
    EXPECT_TRUE(h.writes.isEmpty());
    h.passWait(); // quiet for 0.15 s since the third: the paste is done
    EXPECT_EQ(h.queue(), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(h.clock, pressedAt.addMSecs(300));

    // A target that never stops asking holds the head no longer than the pull timeout.
    h.writes.clear();
    const QDateTime secondPress = h.clock;
    h.pressPaste();
    while (h.writes.isEmpty() && !h.pendingWaits.isEmpty()) {
        h.fetch();
        h.passTime(100ms);
    }
    EXPECT_EQ(h.queue(), QStringList{QStringLiteral("C")});
    EXPECT_EQ(h.clock, secondPress.addMSecs(1000));
}

TEST(PasteStackTest, BurstOfPressesAdvancesOnceAndOnlyAfterTheNextHeadIsWritten)
{
    Harness h;
    h.stack->start();
    for (const char* text : {"A", "B", "C"})
        h.stack->add(h.text(QString::fromLatin1(text)));
    h.writes.clear();
    h.holdWrites = true;

    h.pressPaste();
    h.pressPaste(); // 0.05 s later: the advance is still pending
    EXPECT_EQ(h.waits.size(), 1);
    h.fetch();
    h.passWait();
    EXPECT_EQ(h.queue(), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
    // B is not on the clipboard yet: a press now would paste A again, so it must not advance past B.
    h.pressPaste();
    EXPECT_TRUE(h.pendingWaits.isEmpty());
    h.finishWrite();
    h.pressPaste();
    EXPECT_EQ(h.pendingWaits.size(), 1);
    EXPECT_EQ(h.queue(), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
}

TEST(PasteStackTest, OwnSyntheticPasteAndAnEmptyQueueDoNotAdvance)
{
    Harness h;
    h.stack->start();
    h.pressPaste(); // empty queue: nothing changes, the stack stays
    while (!h.pendingWaits.isEmpty())
        h.passWait();
    EXPECT_TRUE(h.stack->isActive());

    h.stack->add(h.text(QStringLiteral("A")));
    h.stack->add(h.text(QStringLiteral("B")));
    h.waits.clear();
    // A paste from the history panel: the paste service announces its keystroke.
    h.stack->ignorePastes(h.clock.addMSecs(800));
    h.pressPaste();
    h.clock = h.clock.addMSecs(799);
    h.pressPaste();
    EXPECT_TRUE(h.waits.isEmpty());
    h.clock = h.clock.addMSecs(1);
    h.pressPaste();
    EXPECT_EQ(h.waits.size(), 1);

    // Presses seen by a stack that is not running do nothing.
    Harness idle;
    idle.pressPaste();
    EXPECT_TRUE(idle.waits.isEmpty());
}

TEST(PasteStackTest, StopDuringAPendingAdvanceLeavesTheNextRunAlone)
{
    Harness h;
    h.stack->start();
    h.stack->add(h.text(QStringLiteral("A")));
    h.pressPaste();
    h.stack->stop();
    h.stack->start();
    h.stack->add(h.text(QStringLiteral("X")));
    h.stack->add(h.text(QStringLiteral("Y")));
    h.fetch();
    h.passWait();
    EXPECT_EQ(h.queue(), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
    // And the new run's gate is free.
    h.pressPaste();
    EXPECT_EQ(h.pendingWaits.size(), 1);
}

TEST(PasteStackTest, RemoveMoveToFrontAndClear)
{
    Harness h;
    h.stack->start();
    const QUuid a = h.text(QStringLiteral("A"));
    const QUuid b = h.text(QStringLiteral("B"));
    const QUuid c = h.text(QStringLiteral("C"));
    for (const QUuid& id : {a, b, c})
        h.stack->add(id);
    h.writes.clear();

    h.stack->remove(b); // not the head: the clipboard is left alone
    EXPECT_TRUE(h.writes.isEmpty());
    h.stack->remove(a); // the head: the new head goes up
    EXPECT_EQ(h.writes, QList<Write>{(Write{QStringLiteral("C"), false, true})});
    h.stack->add(a);
    h.writes.clear();

    h.stack->moveToFront(c); // already the head
    EXPECT_TRUE(h.writes.isEmpty());
    h.stack->moveToFront(a);
    EXPECT_EQ(h.queue(), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(h.writes, QList<Write>{(Write{QStringLiteral("A"), false, true})});

    h.writes.clear();
    h.stack->clear();
    EXPECT_TRUE(h.stack->isActive());
    EXPECT_TRUE(h.queue().isEmpty());
    EXPECT_TRUE(h.writes.isEmpty());
    h.stack->add(b);
    EXPECT_EQ(h.writes, QList<Write>{(Write{QStringLiteral("B"), false, true})});

    // Removing the last item leaves the stack running and empty.
    h.stack->remove(b);
    EXPECT_TRUE(h.stack->isActive());
    EXPECT_TRUE(h.queue().isEmpty());
}

TEST(PasteStackTest, PasteNextPastesTheHeadAndAdvancesOrOnlyCopiesWithoutPostEvents)
{
    Harness h;
    h.stack->start();
    for (const char* text : {"A", "B"})
        h.stack->add(h.text(QString::fromLatin1(text)));
    h.writes.clear();
    h.events.clear();
    const int primaryOffers = h.pasteboard->primaryOfferCount();

    h.stack->pasteNext();
    EXPECT_EQ(h.writes, QList<Write>{(Write{QStringLiteral("A"), true, false})});
    h.passWait();
    h.fetch();
    h.passWait();
    EXPECT_EQ(h.events,
              (QStringList{QStringLiteral("write A"), QStringLiteral("wait 60"), QStringLiteral("Ctrl+V"),
                           QStringLiteral("wait 150"), QStringLiteral("write B")}));
    EXPECT_EQ(h.queue(), QStringList{QStringLiteral("B")});
    // Each head written is the primary selection too, which a terminal's Shift+Insert pastes.
    EXPECT_EQ(h.pasteboard->primaryOfferCount(), primaryOffers + 2);
    // The listener sees our own Ctrl+V: it does not advance the stack a second time.
    h.pressPaste();
    EXPECT_TRUE(h.pendingWaits.isEmpty());

    // Without the access to post events the head is only copied, and the user told to paste.
    h.permissions.postEvents = false;
    h.events.clear();
    h.stack->pasteNext();
    EXPECT_EQ(h.events, QStringList{QStringLiteral("write B")});
    EXPECT_EQ(h.hints, QStringList{QStringLiteral("Copied — press Ctrl+V to paste")});
    EXPECT_EQ(h.queue(), QStringList{QStringLiteral("B")});

    // A failed write pastes nothing.
    h.permissions.postEvents = true;
    h.writeSucceeds = false;
    h.events.clear();
    const int offersBeforeFailure = h.pasteboard->primaryOfferCount();
    h.stack->pasteNext();
    EXPECT_EQ(h.events, QStringList{QStringLiteral("write B")});
    EXPECT_EQ(h.queue(), QStringList{QStringLiteral("B")});
    EXPECT_EQ(h.pasteboard->primaryOfferCount(), offersBeforeFailure);

    h.stack->clear();
    h.events.clear();
    h.stack->pasteNext();
    EXPECT_TRUE(h.events.isEmpty());
}

TEST(PasteStackTest, PasteNextAfterASlowWriteStillIgnoresItsOwnCtrlV)
{
    Harness h;
    h.stack->start();
    for (const char* text : {"A", "B", "C"})
        h.stack->add(h.text(QString::fromLatin1(text)));
    h.holdWrites = true;
    h.sendPasteAlsoPresses = true;
    h.stack->pasteNext();
    // Writing to the X11 clipboard may take most of a second (catch-up passes, claim waits).
    h.clock = h.clock.addMSecs(900);
    h.finishWrite();
    h.clock = h.clock.addMSecs(60);
    h.passWait(); // the keystroke delay: our Ctrl+V goes out, and the listener sees it
    h.fetch();
    h.clock = h.clock.addMSecs(150);
    h.passWait();
    h.finishWrite();
    // One advance: A was pasted, B is the head, nothing is pending that would skip it.
    EXPECT_EQ(h.queue(), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_TRUE(h.pendingWaits.isEmpty());
    EXPECT_TRUE(h.pendingWrites.isEmpty());
}

TEST(PasteStackTest, WithoutSeeingCtrlVThePanelOffersPasteNext)
{
    Harness h(PasteStack::Timing{.permissionCheckInterval = 10ms});
    h.tap->startSucceeds = false;
    h.stack->start();
    EXPECT_TRUE(h.stack->isActive());
    EXPECT_FALSE(h.stack->canAdvanceAutomatically());
    EXPECT_TRUE(h.stack->isCheckingPermission());
    ASSERT_TRUE(
        waitUntil([&] { return h.permissions.requestLog.contains(QStringLiteral("inputMonitoring")); }));
    EXPECT_EQ(h.view().footerText()->text(),
              QStringLiteral("Pellorin can't see Ctrl+V here: the display offers no RECORD extension. Paste "
                             "each item with Paste Next."));
    EXPECT_EQ(h.view().footerButton(), nullptr) << "nothing to paste yet";

    // The button pastes the head with our own Ctrl+V and puts the next item up.
    for (const char* text : {"A", "B"})
        h.stack->add(h.text(QString::fromLatin1(text)));
    ASSERT_NE(h.view().footerButton(), nullptr);
    EXPECT_EQ(h.view().footerButton()->text(), QStringLiteral("Paste Next"));
    h.events.clear();
    h.view().footerButton()->click();
    h.passWait(); // our Ctrl+V goes out
    EXPECT_TRUE(h.events.contains(QStringLiteral("Ctrl+V")));
    h.fetch();
    while (!h.pendingWaits.isEmpty())
        h.passWait();
    EXPECT_EQ(h.queue(), QStringList{QStringLiteral("B")});
    EXPECT_EQ(h.writes.last().head, QStringLiteral("B"));

    // Listening works again (the stack is started anew): the footer is the usual one.
    h.tap->startSucceeds = true;
    h.stack->retryKeyMonitor();
    EXPECT_TRUE(h.stack->canAdvanceAutomatically());
    EXPECT_EQ(h.view().footerText()->text(), QStringLiteral("Each Ctrl+V pastes the next item."));

    // The access is taken away while listening: the re-check notices and the footer offers the button.
    h.permissions.listenEvents = false;
    ASSERT_TRUE(waitUntil([&] { return !h.stack->canAdvanceAutomatically(); }));
    EXPECT_FALSE(h.stack->isListening());
    ASSERT_NE(h.view().footerButton(), nullptr);
    EXPECT_EQ(h.view().footerButton()->text(), QStringLiteral("Paste Next"));
    // The re-check never switches listening back on by itself.
    h.permissions.listenEvents = true;
    waitUntil([] { return false; }, 50);
    EXPECT_FALSE(h.stack->canAdvanceAutomatically());
}

TEST(PasteStackTest, LostTapStopsAutomaticAdvance)
{
    Harness h;
    h.stack->start();
    h.access->listenAllowed = false;
    h.tap->disable();
    EXPECT_FALSE(h.stack->canAdvanceAutomatically());
    EXPECT_TRUE(h.stack->isActive());
}

// A press of the user's 0.85 s after "Paste Next", while a slow target has not fetched yet: it pastes the
// head again, and must not start a second advance that would drop the next item unpasted.
TEST(PasteStackTest, APressWhilePasteNextWaitsForASlowTargetSkipsNoItem)
{
    Harness h;
    h.stack->start();
    for (const char* text : {"A", "B", "C", "D"})
        h.stack->add(h.text(QString::fromLatin1(text)));
    h.events.clear();
    h.stack->pasteNext();
    h.passWait(); // our Ctrl+V goes out
    ASSERT_EQ(h.events.last(), QStringLiteral("wait 150"));
    const QDateTime keystroke = h.clock;
    h.passWait(); // the minimum delay; the target has fetched nothing yet
    ASSERT_EQ(h.events.last(), QStringLiteral("wait for fetch 850"));

    h.clock = keystroke.addMSecs(850);
    h.pressPaste();
    h.clock = keystroke.addMSecs(900);
    h.fetch(); // the slow target fetches A at last
    while (!h.pendingWaits.isEmpty())
        h.passWait();
    EXPECT_EQ(h.queue(), (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
    EXPECT_EQ(h.writes.last().head, QStringLiteral("B"));

    // Once B is up, the next press of the user's pastes it and advances as usual.
    h.clock = keystroke.addMSecs(2000);
    h.pressPaste();
    h.fetch();
    while (!h.pendingWaits.isEmpty())
        h.passWait();
    EXPECT_EQ(h.queue(), (QStringList{QStringLiteral("C"), QStringLiteral("D")}));
}

// A paste from the history panel holds the presses until its paste is over and the head is back, however
// long a slow target takes; then at least 0.8 s after the keystroke, and never longer than the hold limit
// when the end is never announced.
TEST(PasteStackTest, OurOwnPasteHoldsThePressesUntilItIsOver)
{
    Harness h;
    h.stack->start();
    for (const char* text : {"A", "B", "C"})
        h.stack->add(h.text(QString::fromLatin1(text)));
    const QDateTime keystroke = h.clock;
    h.stack->holdForOwnPaste(PasteStack::OwnPaste::historyPaste);
    h.clock = keystroke.addMSecs(850);
    h.pressPaste();
    EXPECT_TRUE(h.waits.isEmpty());
    h.clock = keystroke.addMSecs(1000);
    h.pressPaste();
    EXPECT_TRUE(h.waits.isEmpty());
    // The head is back on the clipboard: the paste is over.
    h.stack->syncPasteboard([&] { h.stack->releaseOwnPaste(PasteStack::OwnPaste::historyPaste); });
    h.pressPaste();
    EXPECT_EQ(h.waits.size(), 1);
    while (!h.pendingWaits.isEmpty())
        h.passWait();
    EXPECT_EQ(h.queue(), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));

    // A quick paste: released early, the presses still wait out the 0.8 s after the keystroke.
    h.waits.clear();
    const QDateTime quick = h.clock;
    h.stack->holdForOwnPaste(PasteStack::OwnPaste::historyPaste);
    h.clock = quick.addMSecs(200);
    h.stack->releaseOwnPaste(PasteStack::OwnPaste::historyPaste);
    h.clock = quick.addMSecs(799);
    h.pressPaste();
    EXPECT_TRUE(h.waits.isEmpty());

    // Two of our pastes at once: the presses wait for both. One never announces its end: the hold
    // limit frees the presses.
    const QDateTime both = h.clock;
    h.stack->holdForOwnPaste(PasteStack::OwnPaste::historyPaste);
    h.stack->holdForOwnPaste(PasteStack::OwnPaste::pasteNext);
    h.stack->releaseOwnPaste(PasteStack::OwnPaste::pasteNext);
    h.clock = both.addMSecs(2999);
    h.pressPaste();
    EXPECT_TRUE(h.waits.isEmpty());
    h.clock = both.addMSecs(3000);
    h.pressPaste();
    EXPECT_EQ(h.waits.size(), 1);
}
