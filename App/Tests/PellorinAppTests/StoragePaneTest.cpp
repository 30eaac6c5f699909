/*
 * Tests the storage pane and its texts against real settings, housekeeping and an on-disk store in
 * a temporary directory. A choice in a picker is written to the settings, a maintenance pass then
 * prunes the store, and a fresh reading of the statistics updates the two figures. Readings run
 * away from the GUI thread, so the tests wait for label texts, and some inject their own reading
 * source to hold back, count or fail a reading. The services must exist before the pane and
 * outlive it.
 */
#include "Support/AppSettings.h"
#include "Support/FolderAccess.h"
#include "Support/SettingTable.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"
#include "Services/MaintenanceService.h"
#include "Settings/ByteCountText.h"
#include "Settings/RetentionPeriodName.h"
#include "Settings/StorageFigures.h"
#include "Settings/StoragePane.h"

#include "VelmorSettingsUI/MenuPicker.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSystem/Mnemonics.h"

#include "TestSupport/TestHelpers.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QSettings>
#include <QThreadPool>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace Pellorin;

namespace {

// The text a figure shows while it has no reading, which sets it apart from a real zero.
const QString ellipsis = QStringLiteral("\u2026");

// The pane over the services it shows: the settings, the housekeeping and a store on disk.
class StoragePaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts, such as "1,202", need English digit grouping whatever the machine's
        // locale is.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        makeServices();
    }
    void TearDown() override
    {
        // The pane works on the settings and the maintenance service, so it goes before them.
        pane.reset();
        dropServices();
        QLocale::setDefault(QLocale::system());
    }

    QString settingsFile() const { return dir.path() + QStringLiteral("/config/Pellorin.conf"); }
    QString dataDirectory() const { return dir.path() + QStringLiteral("/data/Pellorin"); }

    // Kept apart from SetUp so that a test can rebuild the services over a changed settings file.
    // The paths stay the same, so the stored items survive a rebuild.
    void makeServices()
    {
        settings = std::make_unique<AppSettings>(settingsFile());
        store = ClipStore::open(dataDirectory(), settings->deviceID());
        folderAccess = std::make_unique<FolderAccess>(settings->defaults());
        maintenance =
            std::make_unique<MaintenanceService>(store, store, *settings, *folderAccess, dataDirectory());
        QObject::connect(maintenance.get(), &MaintenanceService::failed,
                         [this](const QString& operation, const std::exception&) { reports << operation; });
    }
    void dropServices()
    {
        // A pass may still be using the store and the settings, so it has to end before they go.
        // The rest is released in reverse order of creation.
        if (maintenance)
            maintenance->waitForBackgroundWork();
        maintenance.reset();
        folderAccess.reset();
        store.reset();
        settings.reset();
    }

    // `count` unpinned text items, oldest first, and `pinned` more in a pinboard (the oldest of all).
    void fill(int count, int pinned = 0)
    {
        // 100,000 seconds is about 27.8 hours. Even the newest of 523 items, 522 seconds later, is
        // older than the 86,400 seconds of a day, so a one-day retention removes every unpinned
        // item, while longer periods keep them.
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-100000);
        QList<ClipStore::QueuedClip> clips;
        for (int i = 0; i < pinned + count; ++i)
            clips.append(
                {CapturedClip({{PasteboardTypes::plainText, QByteArray("item ") + QByteArray::number(i), 0}},
                              start.addSecs(i)),
                 false});
        const QList<ClipStore::QueuedResult> results = store->ingest(clips);
        // The results are matched to the clips by position, so the first `pinned` of them are the
        // oldest items. Pinning the oldest shows that a limit spares them although they would be
        // first to go.
        if (pinned > 0) {
            const Pinboard board = store->createPinboard(QStringLiteral("Kept"), std::nullopt, start);
            for (int i = 0; i < pinned; ++i)
                store->add(results[i].result->itemID(), board.id, start);
        }
    }

    void openPane(StorageFigures::ReadingSource source = {})
    {
        if (!source)
            source = StorageFigures::statisticsOf([this] { return store; });
        pane = std::make_unique<StoragePane>(*settings, *maintenance, std::move(source));
        pane->resize(700, 600);
    }

    // Waits until both figures show something other than the ellipsis.
    bool waitForFigures()
    {
        return PellorinTest::waitUntil(
            [this] {
                return pane->itemsFigure()->text() != ellipsis && pane->sizeFigure()->text() != ellipsis;
            },
            20000);
    }
    bool waitForItems(const QString& expected)
    {
        return PellorinTest::waitUntil([&] { return pane->itemsFigure()->text() == expected; }, 20000);
    }

    static void choose(Velmor::MenuPicker* picker, const QString& title)
    {
        // Triggers the menu's action directly, without opening the menu. An unknown title is
        // recorded as a failure but does not stop the test.
        for (QAction* action : picker->menu()->actions())
            if (action->text() == title) {
                action->trigger();
                return;
            }
        ADD_FAILURE() << "no choice " << title.toStdString();
    }

    QAbstractButton* confirmationButton(const QString& text)
    {
        // Gives null both when no dialog is open and when no button has this text.
        QMessageBox* box = pane->clearConfirmation();
        if (!box)
            return nullptr;
        for (QAbstractButton* button : box->buttons())
            if (Velmor::Mnemonics::plain(button->text()) == text)
                return button;
        return nullptr;
    }

    QTemporaryDir dir;
    // Each member is declared after those it depends on, so destruction in reverse order is also
    // correct if TearDown has not released them.
    std::unique_ptr<AppSettings> settings;
    std::shared_ptr<ClipStore> store;
    std::unique_ptr<FolderAccess> folderAccess;
    std::unique_ptr<MaintenanceService> maintenance;
    QStringList reports;
    std::unique_ptr<StoragePane> pane;
};

TEST(StorageTextsTest, ByteCountsReadAsPeopleReadThem)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    using ByteCountText::Style;
    struct Case {
        double bytes;
        Style style;
        const char* expected;
    };
    // The file style counts in thousands and the memory style in 1024s: 1,500,000 bytes are 1.4 MB
    // in the latter, as 1,500,000 / 1,048,576 is about 1.43. 999,999 must move up a unit instead
    // of reading "1000 KB", and negative or NaN input reads as zero.
    const Case cases[] = {
        {0, Style::file, "0 bytes"},
        {1, Style::file, "1 byte"},
        {999, Style::file, "999 bytes"},
        {1000, Style::file, "1 KB"},
        {999'999, Style::file, "1 MB"},
        {1'234'567, Style::file, "1.2 MB"},
        {2'500'000'000.0, Style::file, "2.5 GB"},
        {512.0 * 1048576, Style::memory, "512 MB"},
        {1024.0 * 1048576, Style::memory, "1 GB"},
        {5120.0 * 1048576, Style::memory, "5 GB"},
        {1'500'000, Style::memory, "1.4 MB"},
        {-5, Style::file, "0 bytes"},
        {std::numeric_limits<double>::quiet_NaN(), Style::file, "0 bytes"},
    };
    for (const Case& testCase : cases)
        EXPECT_EQ(ByteCountText::format(testCase.bytes, testCase.style, english),
                  QString::fromUtf8(testCase.expected))
            << testCase.bytes;
    EXPECT_EQ(ByteCountText::format(1'234'567, Style::file, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("1,2 MB"));
}

TEST(StorageTextsTest, LimitTitlesAndPeriodNames)
{
    // This test has no fixture, so it sets and restores the default locale itself. It uses only
    // EXPECT checks, which do not return early, so the restore at the end is reached.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStringList itemTitles;
    // Going through the setting's own choices checks the list and its order as well as the titles;
    // a changed choice has to be changed here too.
    for (qint64 limit : Setting::maxItems.choices)
        itemTitles << StoragePane::itemLimitTitle(limit);
    EXPECT_EQ(itemTitles, (QStringList{"500", "1,000", "5,000", "10,000", "50,000", "Unlimited"}));
    QStringList storageTitles;
    for (qint64 limit : Setting::maxStorageMB.choices)
        storageTitles << StoragePane::storageLimitTitle(limit);
    EXPECT_EQ(storageTitles, (QStringList{"512 MB", "1 GB", "2 GB", "5 GB", "10 GB", "Unlimited"}));
    // Stored by other means: below 1 is no limit in use, and reads so.
    EXPECT_EQ(StoragePane::itemLimitTitle(-3), QStringLiteral("Unlimited"));
    EXPECT_EQ(StoragePane::storageLimitTitle(-3), QStringLiteral("Unlimited"));

    QStringList periods;
    for (RetentionPeriod period : RetentionPeriods::allCases)
        periods << RetentionPeriods::displayName(period);
    EXPECT_EQ(periods, (QStringList{"1 day", "1 week", "1 month", "3 months", "1 year", "Forever"}));
    QLocale::setDefault(QLocale::system());
}

// Values a hand-edited or damaged settings file can hold: the pane and the housekeeping must read them as
// limits, never wrap them into a negative size or an age limit of no period.
TEST_F(StoragePaneTest, NonFiniteAndHugeStoredLimitsAreClampedForDisplayAndUse)
{
    struct Case {
        const char* stored;
        RetentionPeriod retention;
        const char* storageTitle; // a prefix
    };
    // The last value still fits a signed 64-bit integer, but its size in bytes does not: 9e18 ×
    // 1,048,576 is about 9.44e24, which divided by 2^80 gives 7.81 YB. The others are not finite
    // or exceed the integer range, and read as no limit. As a number of days, none matches a
    // period, and three months is used.
    const Case cases[] = {
        {"nan", RetentionPeriod::threeMonths, "Unlimited"},
        {"inf", RetentionPeriod::threeMonths, "Unlimited"},
        {"-inf", RetentionPeriod::threeMonths, "Unlimited"},
        {"1e300", RetentionPeriod::threeMonths, "Unlimited"},
        {"9000000000000000000", RetentionPeriod::threeMonths, "7.81 YB"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.stored);
        // The pane and the services are dropped before the file is replaced, so that the new ones
        // start from the values written here.
        pane.reset();
        dropServices();
        QFile::remove(settingsFile());
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[General]\nretentionDays=") + testCase.stored +
                   "\nmaxStorageMB=" + testCase.stored + "\nmaxItems=" + testCase.stored + "\n");
        file.close();
        makeServices();
        // The data directory outlives each round, so the items are added only in the first;
        // filling again would break the count of 3 below.
        if (store->statistics().itemCount == 0)
            fill(3);

        EXPECT_EQ(settings->retention(), testCase.retention);
        openPane();
        EXPECT_TRUE(
            pane->storagePicker()->currentTitle().startsWith(QString::fromUtf8(testCase.storageTitle)))
            << pane->storagePicker()->currentTitle().toStdString();
        EXPECT_FALSE(pane->storagePicker()->currentTitle().startsWith(QLatin1Char('-')));
        EXPECT_FALSE(pane->itemsPicker()->currentTitle().startsWith(QLatin1Char('-')));

        // A pass with these limits keeps the history.
        bool done = false;
        maintenance->run([&] { done = true; });
        ASSERT_TRUE(PellorinTest::waitUntil([&] { return done; }, 20000));
        // The items are about a day old, well within three months. A limit wrapped to a negative
        // or tiny value would have pruned them.
        EXPECT_EQ(store->statistics().itemCount, 3);
    }
}

TEST_F(StoragePaneTest, FiguresShowAnEllipsisUntilReadThenTheLiveItemsIncludingPinnedOnes)
{
    openPane();
    ASSERT_TRUE(waitForFigures());
    EXPECT_EQ(pane->itemsFigure()->text(), QStringLiteral("0"));

    fill(1200, 2);
    QSemaphore gate;
    openPane([this, &gate]() -> StorageFigures::Reading {
        // The source is called first and returns the reading, which runs later. Only the returned
        // function waits at the gate; openPane comes back while it is held, so the ellipsis can be
        // checked before the release.
        StorageFigures::Reading reading = StorageFigures::statisticsOf([this] { return store; })();
        return [reading, &gate] {
            gate.acquire();
            return reading();
        };
    });
    EXPECT_EQ(pane->itemsFigure()->text(), ellipsis);
    EXPECT_EQ(pane->sizeFigure()->text(), ellipsis);
    gate.release();
    ASSERT_TRUE(waitForFigures());
    EXPECT_EQ(pane->itemsFigure()->text(), QStringLiteral("1,202"));
    // The size is the store's files, not what the items hold (a few bytes each).
    const qint64 onDisk = store->bytesOnDisk();
    EXPECT_GT(onDisk, store->statistics().totalBytes);
    EXPECT_EQ(pane->sizeFigure()->text(), ByteCountText::format(double(onDisk), ByteCountText::Style::file));
}

TEST_F(StoragePaneTest, AReadingThatFinishesLateNeverReplacesANewerOne)
{
    // The first reading (as the pane appears) is slow and sees the history before it was cleared; the
    // second starts after the clear and finishes first. It needs a second pool thread on any machine.
    QThreadPool::globalInstance()->setMaxThreadCount(
        qMax(4, QThreadPool::globalInstance()->maxThreadCount()));
    QSemaphore firstGate;
    std::atomic<int> readings{0};
    openPane([&]() -> StorageFigures::Reading {
        // The number is taken when the reading is requested, not when it runs, so the order in
        // which pool threads start does not matter.
        const int number = ++readings;
        return [number, &firstGate] {
            if (number == 1) {
                firstGate.acquire();
                return ClipStore::Statistics{700, 70'000, 70'000};
            }
            return ClipStore::Statistics{2, 200, 200};
        };
    });
    pane->figures().refresh();
    ASSERT_TRUE(waitForItems(QStringLiteral("2")));
    firstGate.release();
    // The late result must have had its chance to arrive, or the checks below would pass too
    // early. Waiting for the pool ends the first reading, and processing events delivers what it
    // queued; a wrong replacement would then show 700.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->itemsFigure()->text(), QStringLiteral("2"));
    EXPECT_EQ(pane->sizeFigure()->text(), QStringLiteral("200 bytes"));

    // A failed newest reading shows the ellipsis again rather than older figures.
    std::atomic<bool> fail{true};
    StorageFigures figures([&]() -> StorageFigures::Reading {
        return [&fail]() -> ClipStore::Statistics {
            if (fail)
                throw std::runtime_error("database is locked");
            return {1, 1};
        };
    });
    // One reading has to succeed first, so that the later failure has figures to take away.
    fail = false;
    figures.refresh();
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return figures.statistics().has_value(); }));
    fail = true;
    figures.refresh();
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return !figures.statistics().has_value(); }));
}

TEST_F(StoragePaneTest, LoweringMaximumItemsRunsTheHousekeepingAtOnceAndTheFiguresFollow)
{
    fill(520, 3);
    std::atomic<int> readings{0};
    openPane([&]() -> StorageFigures::Reading {
        ++readings;
        // The reading holds its own shared pointer, so the pool thread keeps the store alive
        // without touching the fixture.
        return [store = store] { return store->statistics(); };
    });
    ASSERT_TRUE(waitForItems(QStringLiteral("523")));
    EXPECT_EQ(pane->itemsPicker()->currentTitle(), QStringLiteral("10,000"));

    choose(pane->itemsPicker(), QStringLiteral("500"));
    EXPECT_EQ(settings->maxItems(), 500);
    // Reading through a separate QSettings fixes the key's name and the INI format, not just the
    // getter's value.
    EXPECT_EQ(QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("maxItems")).toLongLong(),
              500);
    // The pinned items stay and still count.
    ASSERT_TRUE(waitForItems(QStringLiteral("503")));
    EXPECT_EQ(pane->itemsPicker()->currentTitle(), QStringLiteral("500"));

    // Choosing what is already chosen starts neither a pass nor a reading.
    const int before = readings;
    choose(pane->itemsPicker(), QStringLiteral("500"));
    // Any pass started by mistake is given time to finish and report before the readings are
    // compared.
    maintenance->waitForBackgroundWork();
    QCoreApplication::processEvents();
    EXPECT_EQ(readings, before);

    // Unlimited stores 0 and a pass applies no item limit; a change made elsewhere shows in the picker.
    choose(pane->itemsPicker(), QStringLiteral("Unlimited"));
    EXPECT_EQ(settings->maxItems(), 0);
    // Set on the settings directly, not through the picker, so the pane must follow the change and
    // a pass must run without a choice made in it.
    settings->setRetention(RetentionPeriod::day);
    EXPECT_EQ(pane->retentionPicker()->currentTitle(), QStringLiteral("1 day"));
    ASSERT_TRUE(waitForItems(QStringLiteral("3"))); // every unpinned item is older than a day
    choose(pane->storagePicker(), QStringLiteral("512 MB"));
    EXPECT_EQ(settings->maxStorageMB(), 512);
}

TEST_F(StoragePaneTest, ClearHistoryAsksFirstAndOffersBothDestructiveChoices)
{
    fill(5, 2);
    openPane();
    ASSERT_TRUE(waitForItems(QStringLiteral("7")));
    EXPECT_TRUE(pane->clearButton()->isDestructive());
    EXPECT_EQ(pane->clearButton()->text(), QStringLiteral("Clear\u2026"));

    // Cancelling changes nothing, and the dialog can be presented again.
    pane->clearButton()->click();
    QMessageBox* box = pane->clearConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Clear clipboard history?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("This can\u2019t be undone."));
    ASSERT_NE(confirmationButton(QStringLiteral("Clear History")), nullptr);
    ASSERT_NE(confirmationButton(QStringLiteral("Clear Everything, Including Pinboards")), nullptr);
    EXPECT_EQ(box->buttonRole(confirmationButton(QStringLiteral("Clear History"))),
              QMessageBox::DestructiveRole);
    box->escapeButton()->click();
    // The pane must let go of the dismissed dialog before the button is pressed again, or the next
    // check could find the old one.
    ASSERT_TRUE(PellorinTest::waitUntil([this] { return pane->clearConfirmation() == nullptr; }));
    // If cancelling had started a clear, it would be finished by now and the count would show it.
    maintenance->waitForBackgroundWork();
    EXPECT_EQ(store->statistics().itemCount, 7);

    pane->clearButton()->click();
    ASSERT_NE(pane->clearConfirmation(), nullptr);
    confirmationButton(QStringLiteral("Clear History"))->click();
    ASSERT_TRUE(waitForItems(QStringLiteral("2"))); // the pinned ones stay

    pane->clearButton()->click();
    ASSERT_NE(pane->clearConfirmation(), nullptr);
    // Unlike the choice before, this one also takes the 2 pinned items, which leaves nothing.
    confirmationButton(QStringLiteral("Clear Everything, Including Pinboards"))->click();
    ASSERT_TRUE(waitForItems(QStringLiteral("0")));
}

} // namespace
