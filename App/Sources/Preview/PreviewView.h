#pragma once

#include "Preview/PreviewContent.h"
#include "Preview/PreviewServices.h"

#include "PellorinCore/ClipItem.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace Pellorin {

// The preview window's content: it follows the history panel's selected item, with a fresh content
// view (and load) for every other item, over a rounded translucent background.
class PreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr int backgroundInset = 4;
    static constexpr int cornerRadius = 24;

    // The item to show now; absent when nothing is selected.
    using SelectedItem = std::function<std::optional<ClipItem>()>;

    PreviewView(SelectedItem selectedItem, PreviewServices services, QWidget* parent = nullptr);

    // The content of the item shown; null when nothing is selected.
    PreviewContent* content() const { return m_content; }
    // Follows the selection now (the view also does so on every change while shown).
    void refresh();
    // The selection or the items changed: followed at once while shown, otherwise at the next show.
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    SelectedItem m_selectedItem;
    PreviewServices m_services;
    QPointer<PreviewContent> m_content;
};

} // namespace Pellorin
