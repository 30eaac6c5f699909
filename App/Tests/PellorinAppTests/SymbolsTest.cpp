#include "Support/Symbols.h"
#include "VelmorSystem/SymbolImages.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

// The alpha of the pixel under a point of the 24-unit drawing.
int alphaAt(const QImage& image, QPointF unit)
{
    const QPointF at = unit * image.width() / 24.0;
    return qAlpha(image.pixel(int(at.x()), int(at.y())));
}

} // namespace

TEST(SymbolsTest, MarksCutOutOfAFillStayCutOutWhateverTheIconTheme)
{
    // A theme whose icons draw these marks in white over a coloured fill, as desktop themes do: tinted,
    // they would be a plain shape, which is how the search field's clear button once became a grey dot.
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("Marks/48x48/status"));
    {
        QFile index(folder.path() + QStringLiteral("/Marks/index.theme"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Marks\nDirectories=48x48/status\n\n"
                    "[48x48/status]\nSize=48\nType=Fixed\n");
    }
    const QString theme = QIcon::themeName();
    const QStringList searchPaths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths(searchPaths + QStringList{folder.path()});
    QIcon::setThemeName(QStringLiteral("Marks"));
    const struct {
        const char* symbol;
        QPointF mark; // inside the cut-out mark
        QPointF fill; // on the filled shape
        int smallest; // the side from which the mark is wider than a pixel
    } cases[] = {
        {"xmark.circle.fill", {12, 12}, {12, 4}, 14},
        {"checkmark.circle.fill", {10.8, 15.5}, {12, 4}, 16},
        {"exclamationmark.triangle.fill", {12, 11}, {12, 19.8}, 16},
    };
    for (const auto& c : cases) {
        // The theme's icon: the fill in colour, the mark in white over it.
        QImage drawn(48, 48, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            painter.setBrush(QColor(0xc0, 0x1c, 0x28));
            painter.setPen(Qt::NoPen);
            painter.drawRect(QRectF(0, 0, 48, 48));
            painter.setBrush(Qt::white);
            painter.drawRect(QRectF(c.mark * 2 - QPointF(5, 5), QSizeF(10, 10)));
        }
        const QString themeName = Velmor::SymbolImages::themeIconName(QLatin1String(c.symbol));
        ASSERT_TRUE(drawn.save(folder.path() + QStringLiteral("/Marks/48x48/status/") + themeName +
                               QStringLiteral(".png")));
        ASSERT_TRUE(QIcon::hasThemeIcon(themeName)) << "the fixture theme is in use";
        for (const int side : {c.smallest, 18, 24}) {
            for (const qreal ratio : {1.0, 2.0}) {
                SCOPED_TRACE(testing::Message() << c.symbol << " at " << side << " px, scale " << ratio);
                const QImage image =
                    Symbols::pixmap(QLatin1String(c.symbol), side, Qt::gray, ratio).toImage();
                ASSERT_EQ(image.width(), qRound(side * ratio));
                EXPECT_LT(alphaAt(image, c.mark), 90) << "the mark is cut out";
                EXPECT_GT(alphaAt(image, c.fill), 200) << "the fill is painted";
            }
        }
    }
    QIcon::setThemeName(theme);
    QIcon::setThemeSearchPaths(searchPaths);
}
