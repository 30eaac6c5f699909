#pragma once

#include <QColor>
#include <QPalette>

// The text of second rank in the history panel, its cards and the paste stack's panel (hints, counts,
// placeholders, the empty strip): the palette's text colour at 55 %. The settings windows have their own,
// lighter grade (SettingsStyle::secondary).
namespace Pellorin::SecondaryText {

inline constexpr qreal opacity = 0.55;

// `role`: the palette's text over which it is drawn (the cards draw on Base, so they use Text).
QColor colour(const QPalette& palette, QPalette::ColorRole role = QPalette::WindowText);

} // namespace Pellorin::SecondaryText
