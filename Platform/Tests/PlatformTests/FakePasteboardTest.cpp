/*
 * Checks how pasteboard items keep their typed data and how the fake pasteboard counts changes and
 * serves data that is made on request. A provider promises types on an item, the item is written,
 * and reading a promised type from the pasteboard runs the provider, which stores the bytes
 * through setData(). RecordingProvider counts these calls, so the tests can tell when data was
 * made and when the provider was let go.
 */
#include "Platform/Fake/Pasteboard/FakePasteboard.h"

#include "TestSupport/TestHelpers.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

const QString plain = QStringLiteral("public.utf8-plain-text");
const QString png = QStringLiteral("public.png");
const QString tiff = QStringLiteral("public.tiff");

// Converts on request and records what the pasteboard told it.
class RecordingProvider : public PasteboardItemDataProvider {
public:
    void provideData(Pasteboard&, PasteboardItem& item, const QString& type) override
    {
        // Counted before the check, so a request that yields no data is still seen.
        ++requests;
        if (type == tiff && produce)
            item.setData("TIFF BYTES", type);
    }
    void finishedWithDataProvider(Pasteboard&) override { ++finished; }

    bool produce = true;
    int requests = 0;
    int finished = 0;
};

} // namespace

TEST(PasteboardItemTest, KeepsTypeOrderAndReplacesDataInPlace)
{
    PasteboardItem item;
    item.setData("a", plain);
    item.setData({}, QStringLiteral("app.pellorin.own"));
    // Setting a type again replaces its bytes but keeps its place, so plain stays first. U+00E9 is
    // stored as UTF-8, the two bytes C3 A9.
    item.setString(QStringLiteral("\u00e9"), plain);
    EXPECT_EQ(item.types(), (QStringList{plain, QStringLiteral("app.pellorin.own")}));
    EXPECT_EQ(item.data(plain), QByteArray("\xC3\xA9"));
    // Empty data still counts as present: the type has a value of length zero, while png, which
    // was not set, gives nullopt.
    ASSERT_TRUE(item.data(QStringLiteral("app.pellorin.own")).has_value());
    EXPECT_TRUE(item.data(QStringLiteral("app.pellorin.own"))->isEmpty());
    EXPECT_EQ(item.data(png), std::nullopt);
}

TEST(PasteboardItemTest, ProviderIsRefusedForTakenTypesAndAskedOnlyOnAPasteboard)
{
    auto provider = std::make_shared<RecordingProvider>();
    PasteboardItem item;
    item.setData("png", png);
    // Refused because png already has data; a null provider and an empty type list are refused as
    // well.
    EXPECT_FALSE(item.setDataProvider(provider, {png}));
    EXPECT_FALSE(item.setDataProvider(nullptr, {tiff}));
    EXPECT_FALSE(item.setDataProvider(provider, {}));
    ASSERT_TRUE(item.setDataProvider(provider, {tiff}));
    // A promise takes the type just as data does, so even the same provider cannot promise tiff
    // twice.
    EXPECT_FALSE(item.setDataProvider(provider, {tiff}));
    EXPECT_EQ(item.types(), (QStringList{png, tiff}));
    // Not on a pasteboard: nobody can ask, so the provider is not run.
    EXPECT_EQ(item.data(tiff), std::nullopt);
    EXPECT_EQ(provider->requests, 0);
}

TEST(FakePasteboardTest, ChangeCountMovesOnEveryClearWriteAndCopy)
{
    FakePasteboard pasteboard;
    int changed = 0;
    QObject::connect(&pasteboard, &Pasteboard::changeCountChanged, [&] { ++changed; });
    const qint64 start = pasteboard.changeCount();
    pasteboard.clearContents();
    EXPECT_EQ(pasteboard.changeCount(), start + 1);
    EXPECT_TRUE(pasteboard.pasteboardItems()->isEmpty());
    // A write counts as its own step after the clear: start + 1 for the clear, + 2 for this write,
    // + 3 for the copy.
    EXPECT_TRUE(pasteboard.writeObjects({FakePasteboard::makeItem({{plain, "x"}})}));
    EXPECT_EQ(pasteboard.changeCount(), start + 2);
    pasteboard.copy({FakePasteboard::makeItem({{plain, "y"}})});
    EXPECT_EQ(pasteboard.changeCount(), start + 3);
    EXPECT_TRUE(PellorinTest::waitUntil([&] { return changed == 3; }));

    pasteboard.setAcceptsWrites(false);
    EXPECT_FALSE(pasteboard.writeObjects({FakePasteboard::makeItem({{plain, "z"}})}));
    // A refused write leaves both the count and the contents alone, so the copied "y" is still
    // read.
    EXPECT_EQ(pasteboard.changeCount(), start + 3);
    EXPECT_EQ(pasteboard.pasteboardItems()->first()->data(plain), QByteArray("y"));
}

TEST(FakePasteboardTest, LazyDataIsMadeWhenReadAndProvidersAreFinishedByTheNextWrite)
{
    FakePasteboard pasteboard;
    auto provider = std::make_shared<RecordingProvider>();
    auto item = FakePasteboard::makeItem({{png, "png"}});
    ASSERT_TRUE(item->setDataProvider(provider, {tiff}));
    ASSERT_TRUE(pasteboard.writeObjects({item}));
    // Writing the item only passes on the promise; types() lists tiff below before any bytes
    // exist.
    EXPECT_EQ(provider->requests, 0);

    const auto read = pasteboard.pasteboardItems();
    ASSERT_TRUE(read && read->size() == 1);
    EXPECT_EQ(read->first()->types(), (QStringList{png, tiff}));
    EXPECT_EQ(read->first()->data(tiff), QByteArray("TIFF BYTES"));
    // The second read is answered from the bytes the first one stored, so the request count and
    // the read count both stay at 1.
    EXPECT_EQ(read->first()->data(tiff), QByteArray("TIFF BYTES"));
    EXPECT_EQ(provider->requests, 1);
    EXPECT_EQ(pasteboard.readCount(tiff), 1);

    EXPECT_EQ(provider->finished, 0);
    // Clearing ends the pasteboard's use of the item, and only then is the provider told that it
    // is finished.
    pasteboard.clearContents();
    EXPECT_EQ(provider->finished, 1);
}

TEST(FakePasteboardTest, ProviderThatMakesNothingOffersNothing)
{
    FakePasteboard pasteboard;
    auto provider = std::make_shared<RecordingProvider>();
    // The provider is still asked but stores nothing, so the promised type reads as nullopt, not
    // as empty data.
    provider->produce = false;
    auto item = std::make_shared<PasteboardItem>();
    ASSERT_TRUE(item->setDataProvider(provider, {tiff}));
    ASSERT_TRUE(pasteboard.writeObjects({item}));
    EXPECT_EQ(pasteboard.pasteboardItems()->first()->data(tiff), std::nullopt);
}

TEST(FakePasteboardTest, AccessBehaviourAndAbsentItemsAreTestControls)
{
    FakePasteboard pasteboard;
    EXPECT_EQ(pasteboard.accessBehavior(), 2);
    pasteboard.setAccessBehavior(3);
    EXPECT_EQ(pasteboard.accessBehavior(), 3);
    // Absent items give nullopt, which differs from the empty list that a cleared pasteboard
    // returns.
    pasteboard.setItemsAbsent(true);
    EXPECT_EQ(pasteboard.pasteboardItems(), std::nullopt);
}
