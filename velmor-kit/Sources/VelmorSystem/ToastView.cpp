/*
 * Builds the inside of a toast as a dark painted frame with an icon on the left and a column of
 * one or two labels on the right. make() puts the widgets together, taking the icon's colour from
 * tint() and the shortened text from limitedDetail(). The text is cut before it reaches the label,
 * with the same font and width the label gets, so the two must change together.
 */
#include "VelmorSystem/ToastView.h"

#include "VelmorSystem/SymbolImages.h"
#include "VelmorSystem/SystemColors.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

namespace Velmor::ToastView {

namespace {
constexpr int cornerRadius = 12;

QFont titleFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont detailFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(11);
    return font;
}

// The heads-up background: dark, rounded where a compositor can show the corners.
class Background : public QFrame {
public:
    Background()
    {
        setObjectName(QStringLiteral("ToastBackground"));
        // The frame's own background is left unfilled, so what lies outside the rounded path stays
        // see-through in a translucent window.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a compositor the window is opaque: rounded corners would show the window's own
        // background, so the whole rectangle is the toast.
        const bool translucent = window()->testAttribute(Qt::WA_TranslucentBackground);
        // window() is the panel once the view sits in it, so the choice follows the panel's
        // attribute at each paint.
        const qreal radius = translucent ? cornerRadius : 0;
        QPainterPath path;
        // The half-pixel inset puts the one-pixel outline on pixel centres; without it the line
        // would be smeared over two pixels and cut off at the edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.fillPath(path, QColor(30, 30, 32, 235));
        painter.setPen(QColor(255, 255, 255, 40));
        painter.drawPath(path);
    }
};
} // namespace

// Matches parts of the name: "mic.slash" and "exclamationmark.triangle" turn orange, while
// "checkmark" contains none of the words and stays green, as does an empty name.
QColor tint(const QString& symbol)
{
    for (const char* warning : {"exclamation", "slash", "hand.raised", "xmark"}) {
        if (symbol.contains(QLatin1String(warning)))
            return SystemColors::orange();
    }
    return SystemColors::green();
}

QString limitedDetail(const QString& detail, int width, int maximumLines)
{
    // Wrapped as the label wraps it; the last allowed line takes the rest, elided.
    QTextLayout layout(detail, detailFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    int lastLineStart = 0;
    bool more = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Reached only when one more line exists than is allowed. With a maximum of 4, a fifth
        // line sets `more` while lastLineStart still points at the fourth; a detail of exactly
        // four lines is returned unchanged.
        if (lines == maximumLines) {
            more = true;
            break;
        }
        lastLineStart = line.textStart();
        ++lines;
    }
    layout.endLayout();
    if (!more)
        return detail;
    const QFontMetrics metrics(detailFont());
    // The lines before the last keep their text. Everything from the last line's start is joined,
    // its runs of whitespace collapsed, and elided to one line's width.
    return detail.left(lastLineStart) +
           metrics.elidedText(detail.mid(lastLineStart).simplified(), Qt::ElideRight, width);
}

QWidget* make(const QString& title, const std::optional<QString>& detail, const QString& symbol)
{
    auto* background = new Background;
    auto* row = new QHBoxLayout(background);
    row->setContentsMargins(14, 10, 16, 10);
    row->setSpacing(10);

    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("ToastSymbol"));
    icon->setFixedSize(symbolSide, symbolSide);
    // The image is made for the screen's pixel ratio, so that it stays sharp on dense displays.
    const QImage image =
        SymbolImages::image(symbol, symbolSide, tint(symbol), background->devicePixelRatioF());
    // Without an image the label stays empty but keeps its fixed size, so the text doesn't shift.
    if (!image.isNull())
        icon->setPixmap(QPixmap::fromImage(image));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("ToastTitle"));
    titleLabel->setFont(titleFont());
    // Plain text keeps the label from reading angle brackets in the message as markup; the detail
    // label does the same.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setStyleSheet(QStringLiteral("color: white;"));
    column->addWidget(titleLabel);
    // An empty detail is treated like a missing one, so no blank line or spacing is added.
    if (detail && !detail->isEmpty()) {
        auto* detailLabel = new QLabel(limitedDetail(*detail, detailWidth, detailMaximumLines));
        detailLabel->setObjectName(QStringLiteral("ToastDetail"));
        detailLabel->setFont(detailFont());
        detailLabel->setTextFormat(Qt::PlainText);
        detailLabel->setWordWrap(true);
        detailLabel->setMaximumWidth(detailWidth);
        detailLabel->setStyleSheet(QStringLiteral("color: rgba(235, 235, 245, 153);"));
        column->addWidget(detailLabel);
    }
    row->addLayout(column);
    background->adjustSize();
    // adjustSize() limits a parentless widget to a share of the screen; the resize gives it the
    // full size hint, which the caller reads as the toast's size.
    background->resize(background->sizeHint());
    return background;
}

} // namespace Velmor::ToastView
