#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QToolButton;
class QWidget;

// The named colours of the stack panel taken from the widget palette, and its borderless symbol buttons.
namespace Pellorin::StackStyle {

QColor tint(const QPalette& palette, qreal opacity = 1.0);
QColor primary(const QPalette& palette, qreal opacity = 1.0);
QColor secondary(const QPalette& palette);
QColor orange();

QToolButton* symbolButton(const QString& symbol, int side, const QColor& color, const QString& toolTip,
                          QWidget* parent);

} // namespace Pellorin::StackStyle
