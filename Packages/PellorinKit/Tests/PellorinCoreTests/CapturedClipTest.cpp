/*
 * Checks the lookup, size and equality rules of a captured clip, and pins the catalogue of
 * pasteboard type names. A clip holds a list of flavours, each a type with its bytes and an entry
 * index. Lookup goes by type and stops at the first match, while the total size runs over the
 * whole list.
 */
#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/PasteboardTypes.h"

#include <gtest/gtest.h>

using namespace Pellorin;

TEST(CapturedClipTest, EmptyClip)
{
    const CapturedClip clip({}, QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(clip.data(PasteboardTypes::plainText).has_value());
    EXPECT_FALSE(clip.hasType(PasteboardTypes::plainText));
    EXPECT_EQ(clip.totalSize(), 0);
    EXPECT_FALSE(clip.sourceAppBundleID.has_value());
}

TEST(CapturedClipTest, FirstFlavorOfATypeWinsAndEmptyDataCounts)
{
    const CapturedClip clip({{PasteboardTypes::fileURL, QByteArray("file:///a"), 0},
                             {PasteboardTypes::fileURL, QByteArray("file:///bb"), 1},
                             {PasteboardTypes::html, QByteArray(), 0}},
                            QDateTime::currentDateTimeUtc());
    EXPECT_EQ(clip.data(PasteboardTypes::fileURL), QByteArray("file:///a"));
    EXPECT_TRUE(clip.hasType(PasteboardTypes::html));
    // Empty bytes come back as a present value, not as nullopt, so a caller can tell an empty
    // flavour from a missing one.
    EXPECT_EQ(clip.data(PasteboardTypes::html), QByteArray());
    // The shadowed second URL still counts: 9 + 10 + 0 = 19 bytes.
    EXPECT_EQ(clip.totalSize(), 19);
    EXPECT_FALSE(clip.hasType(QStringLiteral("public.HTML")));
}

TEST(CapturedClipTest, FlavorEqualityIncludesEntryIndex)
{
    const CapturedClip::Flavor a{PasteboardTypes::png, QByteArray("x"), 0};
    CapturedClip::Flavor b = a;
    EXPECT_EQ(a, b);
    b.entryIndex = 1;
    EXPECT_NE(a, b);
}

TEST(PasteboardTypesTest, Catalogue)
{
    EXPECT_EQ(PasteboardTypes::imagePreference(),
              (QList<QString>{PasteboardTypes::png, PasteboardTypes::jpeg, PasteboardTypes::heic,
                              PasteboardTypes::tiff, QStringLiteral("com.compuserve.gif"),
                              QStringLiteral("org.webmproject.webp"), QStringLiteral("com.microsoft.bmp")}));
    // The set is built from the ordered list, so a type added to one catalogue and not to the
    // other fails here.
    const QSet<QString> preference(PasteboardTypes::imagePreference().begin(),
                                   PasteboardTypes::imagePreference().end());
    EXPECT_EQ(PasteboardTypes::imageTypes(), preference);
    EXPECT_EQ(PasteboardTypes::concealedMarkers().size(), 8);
    EXPECT_TRUE(
        PasteboardTypes::concealedMarkers().contains(QStringLiteral("org.nspasteboard.ConcealedType")));
    EXPECT_EQ(PasteboardTypes::ownMarker, QStringLiteral("app.pellorin.own"));
}
