#pragma once

#include "PellorinCore/ClipItem.h"

#include <QPalette>
#include <QRectF>

#include <optional>

class QPainter;

namespace Pellorin {

class CardResources;

// Paints one history item as a card: a rounded tile with a tinted top band naming the item and its
// application, a preview chosen by the item's kind, and a footer with the age or a detail line and the
// quick-paste key; the selection ring and, in a selection of several, the order badge. Painting reads
// only what it is given, so the strip can paint any number of cards without a widget for each.
class ClipCardPainter {
public:
    struct State {
        std::optional<int> shortcutNumber; // 1 … 9
        bool isSelected = false;
        std::optional<qsizetype> selectionOrder; // only while several cards are selected
    };

    // The most characters a text preview lays out: more never fits on a card, and laying out a
    // megabyte of text on every frame would stall the strip.
    static constexpr qsizetype maxPreviewCharacters = 6000;
    static constexpr qsizetype maxPreviewLines = 120;

    static void paint(QPainter& painter, const QRectF& card, const ClipItem& item, const State& state,
                      CardResources& resources, const QPalette& palette);

    // The start of a text that can fill a card, cut between characters.
    static QString previewPrefix(const QString& text);
};

} // namespace Pellorin
