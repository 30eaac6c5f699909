#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The symbols the panel draws (buttons, kind filter, tabs, empty strip, previews), bundled as drawings
// so that a bare X server without an icon theme still shows every one of them.
namespace Pellorin::Symbols {

// True when a drawing exists for the name.
bool exists(const QString& symbol);
// The symbol in one colour, `side` device-independent pixels square; a null pixmap for an unknown name.
// Answers are kept, so painting a card asks for nothing new.
QPixmap pixmap(const QString& symbol, int side, const QColor& tint, qreal devicePixelRatio = 1.0);
// The same as an icon of one size, for buttons and menu entries.
QIcon icon(const QString& symbol, int side, const QColor& tint, qreal devicePixelRatio = 1.0);
// A full-colour drawing kept as it is ("file.document", "file.folder", "file.image").
QIcon colourIcon(const QString& name);

} // namespace Pellorin::Symbols
