/*
 * Puts made-up items on a FakePasteboard and checks what PasteboardReader makes of them: which
 * types end up in the clip, in what order they are fetched and stored, and when there is no clip
 * at all. Most tests build items with item(), pass them through flavorsOf() and compare flavors,
 * each a type, its data and an item index. Where a type must stay untouched, they also ask the
 * fake how often it was read. The last test stands apart and checks how PasteboardAccess turns a
 * behaviour number into a status.
 */
#include "PellorinCapture/PasteboardAccess.h"
#include "PellorinCapture/PasteboardReader.h"
#include "PellorinCore/PasteboardTypes.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"

#include <gtest/gtest.h>

using namespace Pellorin;
using Platform::FakePasteboard;
using Platform::PasteboardItem;
using Platform::PasteboardItemPtr;
namespace Types = Pellorin::PasteboardTypes;

namespace {

using Flavors = QList<CapturedClip::Flavor>;

// Lists a type whose data never comes (an owner that offers it and then gives nothing).
class NoData : public Platform::PasteboardItemDataProvider {
public:
    // Returning without setting anything on the item leaves the type listed but with no bytes
    // behind it.
    void provideData(Platform::Pasteboard&, PasteboardItem&, const QString&) override {}
    void finishedWithDataProvider(Platform::Pasteboard&) override {}
};

// The types in withoutData are offered through a NoData provider, next to the flavors that carry
// bytes. For example, item({}, {Types::plainText}) lists plain text and has nothing to give for
// it.
PasteboardItemPtr item(const QList<std::pair<QString, QByteArray>>& flavors,
                       const QStringList& withoutData = {})
{
    PasteboardItemPtr result = FakePasteboard::makeItem(flavors);
    if (!withoutData.isEmpty())
        result->setDataProvider(std::make_shared<NoData>(), withoutData);
    return result;
}

// googletest builds a new fixture for each test, so contents, read hooks and change counts set up
// in one test do not reach the next.
class PasteboardReaderTest : public ::testing::Test {
protected:
    // Takes the change count right at the call, so the expectation matches the contents unless
    // they change during the read. A test that needs an outdated count has to call
    // PasteboardReader::read itself.
    std::optional<CapturedClip> read()
    {
        return PasteboardReader::read(pasteboard, bundle, name, pasteboard.changeCount());
    }
    // Replaces the contents with the given items and reads them once. A refused read and a clip
    // without flavors both come back as an empty list, so tests that must tell these apart call
    // read() and compare with std::nullopt.
    Flavors flavorsOf(const QList<PasteboardItemPtr>& items)
    {
        pasteboard.copy(items);
        const std::optional<CapturedClip> clip = read();
        return clip ? clip->flavors : Flavors{};
    }

    FakePasteboard pasteboard;
    std::optional<QString> bundle = QStringLiteral("org.example.editor");
    std::optional<QString> name = QStringLiteral("Editor");
};

} // namespace

TEST_F(PasteboardReaderTest, FirstItemKeepsItsOrderAndSourceAndLeavesOutRedundantTypes)
{
    // Four types in the first item and one in the second, none of them a file URL. Two flavors are
    // expected, both with index 0: the PDF goes because text is there, the dyn type is dropped,
    // and the second item adds nothing.
    pasteboard.copy({item({{Types::plainText, "hi"},
                           {Types::rtf, "{\\rtf1 hi}"},
                           {Types::pdf, "%PDF"},
                           {QStringLiteral("dyn.ah62d4rv4gu8y"), "x"}}),
                     item({{QStringLiteral("public.utf8-plain-text"), "second"}})});
    // Taken before the read, so that capturedAt can be checked against a lower bound without
    // knowing the exact time.
    const QDateTime before = QDateTime::currentDateTime();
    const std::optional<CapturedClip> clip = read();
    // ASSERT ends the test here if there is no clip, because the lines below dereference it.
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->flavors, (Flavors{{Types::plainText, "hi", 0}, {Types::rtf, "{\\rtf1 hi}", 0}}));
    EXPECT_EQ(clip->sourceAppBundleID, bundle);
    EXPECT_EQ(clip->sourceAppName, name);
    EXPECT_GE(clip->capturedAt, before);
    // Left-out types are never fetched.
    EXPECT_EQ(pasteboard.readCount(Types::pdf), 0);
    EXPECT_EQ(pasteboard.readCount(QStringLiteral("dyn.ah62d4rv4gu8y")), 0);
}

TEST_F(PasteboardReaderTest, ImageFallbacksAreLeftOutOnlyBesideABitmapOrText)
{
    // One item's offer and the types that must survive it. The expected types stand in the order
    // of the offer, since the clip is compared with them unsorted.
    struct Case {
        const char* name;
        QList<std::pair<QString, QByteArray>> offered;
        QStringList expected;
    };
    // TIFF plays two parts in these cases. Beside JPEG it is itself a fallback: from tiff, jpeg
    // and pdf only jpeg stays. Without PNG or JPEG it is kept, and then pushes out bmp or gif but
    // not pdf, so tiff and pdf together both stay.
    const QList<Case> cases{
        {"png beside tiff", {{Types::png, "p"}, {Types::tiff, "t"}}, {Types::png}},
        {"jpeg beside tiff and pdf",
         {{Types::tiff, "t"}, {Types::jpeg, "j"}, {Types::pdf, "d"}},
         {Types::jpeg}},
        {"tiff and pdf alone", {{Types::tiff, "t"}, {Types::pdf, "d"}}, {Types::tiff, Types::pdf}},
        {"pict beside text",
         {{QStringLiteral("com.apple.pict"), "p"}, {Types::plainText, "x"}},
         {Types::plainText}},
        {"object descriptor alone",
         {{QStringLiteral("com.microsoft.Object-Descriptor"), "o"}},
         {QStringLiteral("com.microsoft.Object-Descriptor")}},
        {"dyn prefix is case-sensitive", {{QStringLiteral("Dyn.x"), "d"}}, {QStringLiteral("Dyn.x")}},
        // A toolkit offers one picture in every format it can write; the history keeps PNG, JPEG or TIFF.
        {"other image formats beside png",
         {{QStringLiteral("image/bmp"), "b"},
          {Types::png, "p"},
          {QStringLiteral("image/x-portable-pixmap"), "x"},
          {Types::jpeg, "j"},
          {QStringLiteral("image/webp"), "w"},
          {Types::plainText, "caption"}},
         {Types::png, Types::jpeg, Types::plainText}},
        {"other image formats beside tiff",
         {{Types::tiff, "t"}, {QStringLiteral("image/gif"), "g"}},
         {Types::tiff}},
        {"another image format alone", {{QStringLiteral("image/gif"), "g"}}, {QStringLiteral("image/gif")}},
        // Pictures some programs offer in one format only are kept then, and only then.
        {"gif alone", {{QStringLiteral("com.compuserve.gif"), "g"}}, {QStringLiteral("com.compuserve.gif")}},
        {"webp and bmp alone",
         {{QStringLiteral("org.webmproject.webp"), "w"}, {QStringLiteral("com.microsoft.bmp"), "b"}},
         {QStringLiteral("org.webmproject.webp"), QStringLiteral("com.microsoft.bmp")}},
        {"heic alone", {{Types::heic, "h"}}, {Types::heic}},
        {"gif, webp and bmp beside png",
         {{QStringLiteral("com.compuserve.gif"), "g"},
          {Types::png, "p"},
          {QStringLiteral("org.webmproject.webp"), "w"},
          {QStringLiteral("com.microsoft.bmp"), "b"}},
         {Types::png}},
        {"bmp beside tiff", {{QStringLiteral("com.microsoft.bmp"), "b"}, {Types::tiff, "t"}}, {Types::tiff}},
        // A drawing comes back as a drawing: vector formats stay beside the bitmap of it.
        {"vector formats beside png",
         {{Types::png, "p"},
          {QStringLiteral("image/svg+xml"), "<svg/>"},
          {QStringLiteral("image/x-inkscape-svg"), "<svg/>"},
          {QStringLiteral("image/gif"), "g"}},
         {Types::png, QStringLiteral("image/svg+xml"), QStringLiteral("image/x-inkscape-svg")}},
        // A browser files one icon under image/, application/, text/ and audio/ names alike.
        {"icon and riff renderings of a picture under any major type",
         {{QStringLiteral("public.html"), "<img>"},
          {Types::png, "p"},
          {QStringLiteral("application/ico"), "i"},
          {QStringLiteral("text/ico"), "i"},
          {QStringLiteral("image/vnd.microsoft.icon"), "i"},
          {QStringLiteral("image/x-MS-bmp"), "b"},
          {QStringLiteral("audio/x-riff"), "r"},
          {QStringLiteral("image/x-win-bitmap"), "w"}},
         {QStringLiteral("public.html"), Types::png}},
        {"icon alone is the picture",
         {{QStringLiteral("image/x-icon"), "i"}},
         {QStringLiteral("image/x-icon")}},
        // An office program's renderings of a table beside its text, each under its own parameters.
        {"metafiles, office bitmap and object descriptor beside text",
         {{Types::plainText, "alpha\t1"},
          {QStringLiteral("application/x-openoffice-gdimetafile;windows_formatname=\"GDIMetaFile\""), "m"},
          {QStringLiteral("application/x-openoffice-emf;windows_formatname=\"Image EMF\""), "e"},
          {QStringLiteral("application/x-openoffice-wmf;windows_formatname=\"Image WMF\""), "w"},
          {QStringLiteral("application/x-openoffice-bitmap;windows_formatname=\"Bitmap\""), "b"},
          {QStringLiteral("application/x-openoffice-objectdescriptor-xml;windows_formatname=\"Star Object "
                          "Descriptor (XML)\";typename=\"Spreadsheet\""),
           "o"},
          {QStringLiteral("application/x-openoffice-sylk;windows_formatname=\"Sylk\""), "s"}},
         {Types::plainText, QStringLiteral("application/x-openoffice-sylk;windows_formatname=\"Sylk\"")}},
        {"metafile alone is the content",
         {{QStringLiteral("application/x-openoffice-emf;windows_formatname=\"Image EMF\""), "e"}},
         {QStringLiteral("application/x-openoffice-emf;windows_formatname=\"Image EMF\"")}},
    };
    // Each round puts new contents on the same pasteboard. EXPECT lets the remaining cases run
    // after a mismatch, and the case name tells which one failed.
    for (const Case& c : cases) {
        QStringList types;
        for (const auto& flavor : flavorsOf({item(c.offered)}))
            types.append(flavor.type);
        EXPECT_EQ(types, c.expected) << c.name;
        // What a pasteboard takes early is exactly what the read fetches (in the order it fetches them).
        QStringList offered;
        for (const auto& flavor : c.offered)
            offered.append(flavor.first);
        // typesToRead works from the type names alone, without a pasteboard, and must choose the
        // same types as the full read above.
        QStringList toRead = PasteboardReader::typesToRead(offered);
        QStringList expected = c.expected;
        // Its result is in fetch order, which may differ from the owner's order, so both lists are
        // sorted and just the selection is compared. The fetch order has a test of its own below.
        toRead.sort();
        expected.sort();
        EXPECT_EQ(toRead, expected) << c.name;
    }
    // A file item: only its URL is taken early; whether its image is wanted depends on the URL.
    EXPECT_EQ(PasteboardReader::typesToRead({Types::plainText, Types::fileURL, Types::png}),
              QStringList{Types::fileURL});
}

// Two orders are at work here. The offer html, x-big, url, rtf, text, png is fetched as text, png,
// url, html, x-big, rtf, and the clip then lists it in the offered order again. Changing the fetch
// priority must not change how a clip is stored.
TEST_F(PasteboardReaderTest, WhatAnOversizeCopyKeepsIsReadFirstAndTheClipKeepsTheOwnersOrder)
{
    // A read whose budget runs out leaves out what it reads last: never the text, a bitmap or a link.
    const QList<std::pair<QString, QByteArray>> offered{{Types::html, "<b>h</b>"},
                                                        {QStringLiteral("application/x-big"), "x"},
                                                        {Types::url, "https://example.org"},
                                                        {Types::rtf, "{\\rtf1}"},
                                                        {Types::plainText, "h"},
                                                        {Types::png, "p"}};
    QStringList offeredTypes;
    for (const auto& flavor : offered)
        offeredTypes.append(flavor.first);
    // Compared unsorted on purpose, as the sequence is what is tested. RTF comes last, even after
    // a type the reader has no special knowledge of.
    EXPECT_EQ(PasteboardReader::typesToRead(offeredTypes),
              (QStringList{Types::plainText, Types::png, Types::url, Types::html,
                           QStringLiteral("application/x-big"), Types::rtf}));
    QStringList stored;
    for (const auto& flavor : flavorsOf({item(offered)}))
        stored.append(flavor.type);
    EXPECT_EQ(stored, offeredTypes);
}

// The offer is plain text, then 1000 unknown types, then HTML. The cap counts just the unknown
// ones, so HTML is kept although it comes after all of them. The test relies on maxOtherTypes
// being below 1000; otherwise nothing would be cut off.
TEST_F(PasteboardReaderTest, OtherProgramsFormatsBeyondTheCapAreLeftOutButKnownTypesNever)
{
    QList<std::pair<QString, QByteArray>> offered;
    for (int i = 0; i < 1000; ++i)
        offered.append({QStringLiteral("application/x-odd-%1").arg(i), QByteArray::number(i)});
    offered.append({Types::html, "<b>late</b>"});
    // Putting the text in front moves each unknown type up by one, so application/x-odd-0 sits at
    // index 1.
    offered.prepend({Types::plainText, "main"});
    const Flavors flavors = flavorsOf({item(offered)});
    // Text, the capped unknown types and HTML. ASSERT is needed because the indexing below depends
    // on this size.
    ASSERT_EQ(flavors.size(), 1 + PasteboardReader::maxOtherTypes + 1);
    EXPECT_EQ(flavors.first(), (CapturedClip::Flavor{Types::plainText, "main", 0}));
    // The last unknown type within the cap. With a cap of 3, for example, index 3 would hold
    // application/x-odd-2, and application/x-odd-3 would be the first one left out.
    EXPECT_EQ(flavors[PasteboardReader::maxOtherTypes].type,
              QStringLiteral("application/x-odd-%1").arg(PasteboardReader::maxOtherTypes - 1));
    EXPECT_EQ(flavors.last(), (CapturedClip::Flavor{Types::html, "<b>late</b>", 0}));
    // Only what is kept is fetched.
    EXPECT_EQ(
        pasteboard.readCount(QStringLiteral("application/x-odd-%1").arg(PasteboardReader::maxOtherTypes)), 0);
}

TEST_F(PasteboardReaderTest, RefusedContentsGiveNothingWhicheverItemCarriesTheMarker)
{
    // ownMarker must lead to the same refusal as the concealed markers, so it joins their list.
    QStringList markers = Types::concealedMarkerList();
    markers.append(Types::ownMarker);
    for (const QString& marker : markers) {
        // The marker sits in the second item and has empty data, while the text is in the first.
        // The reader therefore has to look at the listed types of all items before it fetches
        // anything, and may not depend on the marker's data.
        pasteboard.copy({item({{Types::plainText, "secret"}}), item({{marker, {}}})});
        EXPECT_EQ(read(), std::nullopt) << marker.toStdString();
        EXPECT_EQ(pasteboard.readCount(Types::plainText), 0)
            << "read although refused: " << marker.toStdString();
    }
}

// Three ways to have nothing: no items, an item that lists a type without giving data, and a
// pasteboard whose items are absent. The result must be std::nullopt in each, not a clip with an
// empty flavor list.
TEST_F(PasteboardReaderTest, NothingReadableGivesNothing)
{
    pasteboard.copy({});
    EXPECT_EQ(read(), std::nullopt);
    pasteboard.copy({item({}, {Types::plainText})});
    EXPECT_EQ(read(), std::nullopt);
    pasteboard.setItemsAbsent(true);
    EXPECT_EQ(read(), std::nullopt);
}

TEST_F(PasteboardReaderTest, FileItemsGiveOneUrlEachWithIndexesOverFileItemsOnly)
{
    // The plain text item between the two files is skipped and not counted, so b.txt gets index 1
    // although it is the third item. The text beside a.txt is dropped as well.
    EXPECT_EQ(
        flavorsOf({item({{Types::fileURL, "file:///a.txt"}, {Types::plainText, "a.txt"}}),
                   item({{Types::plainText, "not a file"}}), item({{Types::fileURL, "file:///b.txt"}})}),
        (Flavors{{Types::fileURL, "file:///a.txt", 0}, {Types::fileURL, "file:///b.txt", 1}}));
    // A file item whose URL gives no data still takes its index.
    EXPECT_EQ(flavorsOf({item({{Types::fileURL, "file:///a"}}), item({}, {Types::fileURL}),
                         item({{Types::fileURL, "file:///c"}})}),
              (Flavors{{Types::fileURL, "file:///a", 0}, {Types::fileURL, "file:///c", 2}}));
}

// The image joins the URL when there is one file item, its URL has an image extension, an image
// type is listed and no finder icon is present. Most cases below break one of these conditions and
// expect the URLs alone.
TEST_F(PasteboardReaderTest, SingleImageFileAlsoGivesItsPreferredImage)
{
    struct Case {
        const char* name;
        QList<PasteboardItemPtr> items;
        Flavors expected;
    };
    // Despite its name this is the file URL shared by the cases, not image data. The one-letter
    // strings stand for the data.
    const QByteArray png = "file:///home/u/shot.png";
    // In the first case PNG wins over TIFF although TIFF is listed first. In the last one PNG is
    // listed without data, and the JPEG beside it is not used instead, because the type is chosen
    // before its data is known.
    const QList<Case> cases{
        {"png file with tiff and png data",
         {item({{Types::fileURL, png}, {Types::tiff, "T"}, {Types::png, "P"}})},
         {{Types::fileURL, png, 0}, {Types::png, "P", 0}}},
        {"with a finder icon",
         {item({{Types::fileURL, png}, {Types::png, "P"}, {Types::finderIcon, "I"}})},
         {{Types::fileURL, png, 0}}},
        {"two image files",
         {item({{Types::fileURL, png}, {Types::png, "P"}}),
          item({{Types::fileURL, "file:///b.jpg"}, {Types::jpeg, "J"}})},
         {{Types::fileURL, png, 0}, {Types::fileURL, "file:///b.jpg", 1}}},
        {"no image type listed",
         {item({{Types::fileURL, png}, {Types::plainText, "shot.png"}})},
         {{Types::fileURL, png, 0}}},
        {"not an image file",
         {item({{Types::fileURL, "file:///notes.txt"}, {Types::png, "P"}})},
         {{Types::fileURL, "file:///notes.txt", 0}}},
        {"no extension",
         {item({{Types::fileURL, "file:///README"}, {Types::png, "P"}})},
         {{Types::fileURL, "file:///README", 0}}},
        {"unparseable url",
         {item({{Types::fileURL, "file:///a b%zz.png\x01"}, {Types::png, "P"}})},
         {{Types::fileURL, "file:///a b%zz.png\x01", 0}}},
        {"preferred type without data: no fallback",
         {item({{Types::fileURL, png}, {Types::jpeg, "J"}}, {Types::png})},
         {{Types::fileURL, png, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flavorsOf(c.items), c.expected) << c.name;
}

TEST_F(PasteboardReaderTest, ContentsThatChangeDuringTheReadGiveNothing)
{
    pasteboard.copy({item({{Types::plainText, "old"}, {Types::html, "<p>old</p>"}})});
    // Taken after the copy, so it is the right count for these contents until the hook below moves
    // it.
    const qint64 expected = pasteboard.changeCount();
    // Plain text is fetched before HTML, so the count changes when part of the clip has already
    // been read. The whole clip must be dropped, or it could mix old and new contents.
    pasteboard.setOnRead([&](const QString& type) {
        if (type == Types::html)
            pasteboard.bumpChangeCount();
    });
    EXPECT_EQ(PasteboardReader::read(pasteboard, {}, {}, expected), std::nullopt);
    // A stale expectation gives nothing either.
    pasteboard.setOnRead({});
    // With the hook gone nothing changes during this read. It is refused because expected dates
    // from before the bump.
    EXPECT_EQ(PasteboardReader::read(pasteboard, {}, {}, expected), std::nullopt);
}

TEST(PasteboardAccessTest, StatusFollowsTheAccessBehaviour)
{
    using Status = PasteboardAccess::Status;
    FakePasteboard pasteboard;
    // Plain integers, so that values outside 0 to 3 can be tried too. 7 and -1 must fall back to
    // notDetermined and not count as allowed.
    const QList<std::pair<int, Status>> cases{{0, Status::notDetermined}, {1, Status::askEachTime},
                                              {2, Status::allowed},       {3, Status::denied},
                                              {7, Status::notDetermined}, {-1, Status::notDetermined}};
    for (const auto& [behaviour, status] : cases) {
        pasteboard.setAccessBehavior(behaviour);
        EXPECT_EQ(PasteboardAccess::status(pasteboard), status) << behaviour;
    }
}
