/*
 * Fixes the content digest as a lowercase hex string, with and without a clip kind mixed in. Known
 * results, a range of short inputs and one large payload together guard the format and the way the
 * kind is joined to the data.
 */
#include "PellorinCore/ContentHasher.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Pellorin;

TEST(ContentHasherTest, KnownDigests)
{
    struct Case {
        std::optional<ClipKind> kind;
        QByteArray data;
        QString expected;
    };
    // The same bytes "abc" give different digests as text, as a file and without a kind.
    const QList<Case> cases{
        {ClipKind::text, "abc",
         QStringLiteral("913e2cec540f72fbae8c1ce3c2e393214917f26b602bd937e7b0d1afa11fce12")},
        {ClipKind::file, "abc",
         QStringLiteral("40eb29fe4dafad4ea73cb8aebd0e3068407b0faeabd04394dccde1e4f5cf329c")},
        {ClipKind::text, "",
         QStringLiteral("619be496336510a6ba6d293cf53b436b7eb7c09dd209989264c663420e7dbcde")},
        {std::nullopt, "abc",
         QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")},
    };
    for (const Case& c : cases) {
        const QString result = c.kind ? ContentHasher::hash(*c.kind, c.data) : ContentHasher::hash(c.data);
        EXPECT_EQ(result, c.expected);
    }
}

TEST(ContentHasherTest, AlwaysLowercaseHexOf64)
{
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{64}$"));
    QByteArray data;
    // The data grows by one byte per round, so lengths 1 to 300 are covered.
    for (int i = 0; i < 300; ++i) {
        data.append(static_cast<char>(i * 37));
        for (ClipKind kind : ClipKinds::allCases)
            EXPECT_TRUE(form.match(ContentHasher::hash(kind, data)).hasMatch());
        EXPECT_TRUE(form.match(ContentHasher::hash(data)).hasMatch());
    }
}

TEST(ContentHasherTest, LargePayloadMatchesOneShotDigest)
{
    // Crosses the slice boundary of the streaming feed.
    QByteArray data(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i % 251);
    // The kind's name and one zero byte go before the data, so hashing that joined array without a
    // kind must give the same digest.
    QByteArray joined = QByteArray("image") + '\0' + data;
    EXPECT_EQ(ContentHasher::hash(ClipKind::image, data), ContentHasher::hash(joined));
}
