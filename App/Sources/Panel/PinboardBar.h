#pragma once

#include "Panel/PanelDialog.h"
#include "PellorinCore/Pinboard.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QMenu;
class QScrollArea;

namespace Pellorin {

class PinboardTab;

// The row of tabs in the panel's top bar: the history, one tab per pinboard, and the button that makes
// a new pinboard. A click switches what the panel shows; a pinboard tab's menu makes a text on it,
// renames, recolours or deletes it; cards dropped on a pinboard tab are pinned there. It shows what it
// is given and hands every act to its handlers.
class PinboardBar : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(const std::optional<QUuid>& pinboardID)> select;
        // Opens a name dialog with its first text.
        std::function<void(const PanelDialog& dialog, const QString& text)> present;
        std::function<void(const Pinboard& pinboard)> newText;
        std::function<void(const QString& colorHex, const Pinboard& pinboard)> setColor;
        std::function<void(const Pinboard& pinboard)> deletePinboard;
        // Item references dropped on a pinboard's tab.
        std::function<void(const QUuid& pinboardID, const QList<QUuid>& itemIDs)> drop;
    };

    explicit PinboardBar(QWidget* parent = nullptr);

    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }
    void setPinboards(const QList<Pinboard>& pinboards);
    void setSelectedPinboardID(const std::optional<QUuid>& id);

    const QList<Pinboard>& pinboards() const { return m_pinboards; }
    const std::optional<QUuid>& selectedPinboardID() const { return m_selected; }
    // The pinboard whose tab is under a drag of cards.
    const std::optional<QUuid>& dropTargetID() const { return m_dropTarget; }

    // The tabs in order: the history's first (null pinboard id).
    QList<PinboardTab*> tabs() const;
    QWidget* newPinboardButton() const { return m_newButton; }
    // A pinboard tab's context menu.
    QMenu* makeMenu(const Pinboard& pinboard, QWidget* parent);

    // Drag targeting as the tabs report it; a late exit of one tab leaves another's highlight alone.
    void dragEntered(const QUuid& pinboardID);
    void dragLeft(const QUuid& pinboardID);
    // Answers whether the drop was taken: at least one reference arrived.
    bool dropped(const QUuid& pinboardID, const QList<QUuid>& itemIDs);

    QSize sizeHint() const override;

    // The row scrolls sideways when the tabs are wider than the bar; the open tab is kept in view.
    int scrollOffset() const;
    void scrollBy(int pixels);
    PinboardTab* selectedTab() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void refreshTabs();
    void revealSelectedTab();

    Handlers m_handlers;
    QList<Pinboard> m_pinboards;
    std::optional<QUuid> m_selected;
    std::optional<QUuid> m_dropTarget;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_layout = nullptr;
    PinboardTab* m_historyTab = nullptr;
    QList<PinboardTab*> m_tabs;
    QWidget* m_newButton = nullptr;
};

// One tab of the bar: a capsule with a colour dot (or the clock for the history) and the title.
class PinboardTab : public QWidget {
    Q_OBJECT
public:
    PinboardTab(PinboardBar& bar, std::optional<Pinboard> pinboard, QWidget* parent);

    const std::optional<Pinboard>& pinboard() const { return m_pinboard; }
    QString title() const;
    bool isSelected() const;
    bool isDropTarget() const;

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int titleWidth() const;

    PinboardBar& m_bar;
    std::optional<Pinboard> m_pinboard;
};

} // namespace Pellorin
