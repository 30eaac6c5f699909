/*
 * Derives the panel's colours from the palette passed in, apart from one fixed orange, and builds
 * its icon buttons. Results are plain values, so a caller must ask again after a palette change.
 */
#include "Stack/StackStyle.h"

#include "Support/Symbols.h"
#include "Support/SecondaryText.h"

#include <QToolButton>

namespace Pellorin::StackStyle {

namespace {
QColor withOpacity(QColor color, qreal opacity)
{
    // The opacity scales the colour's own alpha instead of replacing it: 0.5 with an opacity of
    // 0.10 gives 0.05.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}
} // namespace

QColor tint(const QPalette& palette, qreal opacity)
{
    return withOpacity(palette.color(QPalette::Highlight), opacity);
}

QColor primary(const QPalette& palette, qreal opacity)
{
    return withOpacity(palette.color(QPalette::WindowText), opacity);
}

QColor secondary(const QPalette& palette)
{
    return SecondaryText::colour(palette);
}

QColor orange()
{
    return QColor(0xE6, 0x7E, 0x00);
}

QToolButton* symbolButton(const QString& symbol, int side, const QColor& color, const QString& toolTip,
                          QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(toolTip);
    // The button has only an icon, so the tooltip also serves as its name for screen readers.
    button->setAccessibleName(toolTip);
    button->setIcon(QIcon(Symbols::pixmap(symbol, side, color, parent ? parent->devicePixelRatioF() : 1.0)));
    button->setIconSize(QSize(side, side));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 1px; }"));
    button->setCursor(Qt::ArrowCursor);
    return button;
}

} // namespace Pellorin::StackStyle
