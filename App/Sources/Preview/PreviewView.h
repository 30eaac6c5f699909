#pragma once

#include "Preview/PreviewContent.h"
#include "Preview/PreviewServices.h"

#include <QPointer>
#include <QWidget>

namespace Pellorin {

class PanelViewModel;

// The preview window's content: it follows the history panel's selected item, with a fresh content
// view (and load) for every other item, over a rounded translucent background.
class PreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr int backgroundInset = 4;
    static constexpr int cornerRadius = 24;

    PreviewView(PanelViewModel& model, PreviewServices services, QWidget* parent = nullptr);

    // The content of the item shown; null when nothing is selected.
    PreviewContent* content() const { return m_content; }
    // Follows the selection now (the view also does so on every change while shown).
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    PanelViewModel& m_model;
    PreviewServices m_services;
    QPointer<PreviewContent> m_content;
};

} // namespace Pellorin
