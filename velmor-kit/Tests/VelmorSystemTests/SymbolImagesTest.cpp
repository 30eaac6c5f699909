/*
 * Renders a small drawing in a tint and checks single pixels, then checks that unusable input
 * gives a null image. The drawing is half filled and half empty, so one sample on each side tells
 * both whether the tint arrived and whether the shape survived.
 */
#include "VelmorSystem/SymbolImages.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Velmor;

namespace {
// A drawing whose left half is a filled square and whose right half is empty.
QString writeHalfSquare(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("half.svg"));
    QFile file(path);
    // An ASSERT would not compile here, since it returns without a value and this function returns
    // a string.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20">)"
               R"(<rect x="0" y="0" width="10" height="20" fill="black"/></svg>)");
    return path;
}
} // namespace

TEST(SymbolImagesTest, ADrawingKeepsItsShapeInTheTintAtTheScreensScale)
{
    QTemporaryDir dir;
    const QString path = writeHalfSquare(dir);
    const QColor tint(30, 120, 200);

    for (const qreal ratio : {1.0, 2.0}) {
        const QImage image = SymbolImages::tintedDrawing(path, 20, tint, ratio);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(qRound(20 * ratio), qRound(20 * ratio)));
        EXPECT_DOUBLE_EQ(image.devicePixelRatio(), ratio);
        // The samples sit in the middle of each half, away from the blurred edge: at ratio 1 x is
        // 5 and 15 with the edge at 10, at ratio 2 it is 10 and 30 with the edge at 20.
        EXPECT_EQ(image.pixelColor(image.width() / 4, image.height() / 2), tint) << ratio;
        EXPECT_EQ(image.pixelColor(image.width() * 3 / 4, image.height() / 2).alpha(), 0) << ratio;
    }
}

TEST(SymbolImagesTest, NoDrawingGivesANullImage)
{
    QTemporaryDir dir;
    const QString drawing = writeHalfSquare(dir);
    const QString notADrawing = dir.filePath(QStringLiteral("text.svg"));
    QFile file(notADrawing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just some words");
    // Closing flushes the text, so the renderer meets real content that is no drawing instead of
    // an empty file.
    file.close();

    // The last two rows use the valid drawing, so only the side can be the reason for the null
    // image.
    const struct {
        const char* what;
        QString path;
        int side;
    } cases[] = {
        {"missing file", dir.filePath(QStringLiteral("missing.svg")), 16},
        {"not a drawing", notADrawing, 16},
        {"no side", drawing, 0},
        {"negative side", drawing, -4},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SymbolImages::tintedDrawing(c.path, c.side, Qt::black).isNull()) << c.what;
}
