#pragma once

#include "Panel/PanelDialog.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <optional>

class QToolButton;

namespace Pellorin {

class CardStrip;
class KindFilterMenu;
class PanelAlert;
class PanelCardResources;
class PanelController;
class PanelViewModel;
class PinboardBar;
class ResizeHandle;
class SearchField;

// The panel's content: its body (translucent with rounded corners where a compositor runs, opaque
// otherwise), the top bar (search, kind filter, pinboard tabs, New Text and Settings), the card strip,
// the resize handle on the top edge, and the panel's two dialogs drawn inside it: the name dialog and
// the deletion confirmation. All state but the name dialog's is the view model's; the view keeps the
// view model's isPresentingDialog true exactly while one of its dialogs is up.
class PanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int outerMargin = 8;
    static constexpr int cornerRadius = 28;
    // From the body's left and right edges to the top bar and to the card strip.
    static constexpr int topBarSideMargin = 18;
    static constexpr int stripSideMargin = 8;

    PanelView(PanelViewModel& model, PanelController& controller, QWidget* parent = nullptr);
    ~PanelView() override;

    // Opens the name dialog with its first text.
    void present(const PanelDialog& dialog, const QString& text);
    const std::optional<PanelDialog>& dialog() const { return m_dialog; }
    const QString& dialogText() const { return m_dialogText; }
    void setDialogText(const QString& text);
    // "Save": carries out the dialog through the view model, then closes it.
    void commitDialog();
    // "Cancel", Escape or a click beside the dialog.
    void dismissDialog();
    // The deletion confirmation's "Delete" and "Cancel".
    void confirmDeletion();
    void cancelDeletion();

    // Shift+F10 and the Menu key: the selected card's menu, placed at the card. Answers whether a card
    // was selected to open it for.
    bool openSelectedCardMenu();
    // The card menu while it is open.
    QMenu* cardMenu() const { return m_cardMenu && m_cardMenu->isVisible() ? m_cardMenu.data() : nullptr; }

    // New Text and Settings buttons.
    void newText();
    void openSettings();

    SearchField* searchField() const { return m_search; }
    KindFilterMenu* kindFilter() const { return m_kindFilter; }
    PinboardBar* pinboardBar() const { return m_pinboards; }
    CardStrip* strip() const { return m_strip; }
    ResizeHandle* resizeHandle() const { return m_handle; }
    PanelAlert* nameAlert() const { return m_nameAlert; }
    PanelAlert* deletionAlert() const { return m_deletionAlert; }
    QToolButton* newTextButton() const { return m_newText; }
    QToolButton* settingsButton() const { return m_settings; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void bindStrip();
    void bindPinboards();
    void showItems();
    void showDeletion();
    void updateDialogState();
    void showCardMenu(const ClipItem& item, const QPoint& globalPosition, bool fromKeyboard);
    void focusSearch();
    void placeOverlays();

    PanelViewModel& m_model;
    PanelController& m_controller;
    PanelCardResources* m_resources = nullptr;
    QWidget* m_body = nullptr;
    SearchField* m_search = nullptr;
    KindFilterMenu* m_kindFilter = nullptr;
    PinboardBar* m_pinboards = nullptr;
    QToolButton* m_newText = nullptr;
    QToolButton* m_settings = nullptr;
    CardStrip* m_strip = nullptr;
    ResizeHandle* m_handle = nullptr;
    PanelAlert* m_nameAlert = nullptr;
    PanelAlert* m_deletionAlert = nullptr;
    QPointer<QMenu> m_cardMenu;
    std::optional<PanelDialog> m_dialog;
    QString m_dialogText;
};

} // namespace Pellorin
