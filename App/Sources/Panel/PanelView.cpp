#include "Panel/PanelView.h"

#include "AppModel.h"
#include "Panel/PanelController.h"
#include "Panel/PanelViewModel.h"
#include "Services/PasteService.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Pellorin {

namespace {

constexpr int idRole = Qt::UserRole + 1;
constexpr int cardWidth = 200;
constexpr int quickPasteCount = 9;

QString cardText(const ClipItem& item, int position)
{
    QString text = item.displayTitle();
    if (text.size() > 200)
        text = text.left(200) + QStringLiteral("…");
    if (position < quickPasteCount)
        text = QStringLiteral("Ctrl+%1\n").arg(position + 1) + text;
    return text;
}

} // namespace

PanelView::PanelView(PanelViewModel& model, PanelController& controller, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_controller(controller)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 12);
    layout->setSpacing(10);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(tr("Search"));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(260);
    layout->addWidget(m_search);

    m_strip = new QListWidget(this);
    m_strip->setFlow(QListView::LeftToRight);
    m_strip->setWrapping(false);
    m_strip->setUniformItemSizes(true);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setSelectionMode(QAbstractItemView::MultiSelection);
    m_strip->setWordWrap(true);
    m_strip->setTextElideMode(Qt::ElideRight);
    // The search field keeps the keyboard; the strip is worked with the pointer and the panel's keys.
    m_strip->setFocusPolicy(Qt::NoFocus);
    m_strip->setSpacing(6);
    layout->addWidget(m_strip, 1);

    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_empty, 1);

    m_confirmation = new QWidget(this);
    auto* confirmLayout = new QHBoxLayout(m_confirmation);
    m_confirmationTitle = new QLabel(m_confirmation);
    auto* message =
        new QLabel(tr("This can’t be undone. The items are also removed from lists."), m_confirmation);
    m_delete = new QPushButton(tr("Delete"), m_confirmation);
    auto* cancel = new QPushButton(tr("Cancel"), m_confirmation);
    confirmLayout->addWidget(m_confirmationTitle);
    confirmLayout->addWidget(message, 1);
    confirmLayout->addWidget(m_delete);
    confirmLayout->addWidget(cancel);
    m_confirmation->hide();
    layout->addWidget(m_confirmation);
    connect(m_delete, &QPushButton::clicked, this, [this] { confirmDeletion(true); });
    connect(cancel, &QPushButton::clicked, this, [this] { confirmDeletion(false); });

    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model.setSearchText(text); });
    connect(&m_model, &PanelViewModel::searchTextChanged, this, [this] {
        if (m_search->text() != m_model.searchText())
            m_search->setText(m_model.searchText());
    });
    connect(&m_model, &PanelViewModel::itemsChanged, this, &PanelView::showItems);
    connect(&m_model, &PanelViewModel::selectionChanged, this, &PanelView::showSelection);
    connect(&m_model, &PanelViewModel::pendingDeletionChanged, this, &PanelView::showDeletion);
    connect(&m_model, &PanelViewModel::showCountChanged, this, &PanelView::focusSearch);

    connect(m_strip, &QListWidget::itemPressed, this, [this](QListWidgetItem* row) {
        if (const auto item = m_model.item(m_strip->row(row)))
            m_model.click(*item, QApplication::keyboardModifiers());
        showSelection();
    });
    connect(m_strip, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* row) {
        m_model.cancelPendingCollapse();
        const auto item = m_model.item(m_strip->row(row));
        if (item && m_model.app())
            m_model.app()->pasting().paste(m_model.targets(*item));
    });
    connect(m_strip->horizontalScrollBar(), &QScrollBar::valueChanged, this, &PanelView::stripScrolled);
    showItems();
}

void PanelView::showItems()
{
    const QList<ClipItem>& items = m_model.items();
    m_updatingSelection = true;
    m_strip->setUpdatesEnabled(false);
    // Rows are reused in place: only their texts change, so the scroll position stays.
    while (m_strip->count() > items.size())
        delete m_strip->takeItem(m_strip->count() - 1);
    const int height = std::max(60, m_strip->viewport()->height() - 16);
    for (qsizetype i = 0; i < items.size(); ++i) {
        QListWidgetItem* row = i < m_strip->count() ? m_strip->item(int(i)) : nullptr;
        if (!row) {
            row = new QListWidgetItem(m_strip);
            row->setSizeHint(QSize(cardWidth, height));
            row->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        const QString text = cardText(items[i], int(i));
        if (row->text() != text)
            row->setText(text);
        row->setData(idRole, items[i].id);
    }
    m_strip->setUpdatesEnabled(true);
    m_updatingSelection = false;
    const bool empty = items.isEmpty();
    m_strip->setVisible(!empty);
    m_empty->setVisible(empty);
    m_empty->setText(m_model.searchText().isEmpty() ? tr("No items") : tr("No results"));
    showSelection();
}

void PanelView::showSelection()
{
    if (m_updatingSelection)
        return;
    m_updatingSelection = true;
    const auto& selection = m_model.selection();
    QListWidgetItem* current = nullptr;
    for (int i = 0; i < m_strip->count(); ++i) {
        QListWidgetItem* row = m_strip->item(i);
        const QUuid id = row->data(idRole).toUuid();
        const bool selected = selection.contains(id);
        if (row->isSelected() != selected)
            row->setSelected(selected);
        if (selection.cursor() == id)
            current = row;
    }
    if (current)
        m_strip->scrollToItem(current);
    m_updatingSelection = false;
}

void PanelView::stripScrolled()
{
    const QModelIndex last =
        m_strip->indexAt(QPoint(m_strip->viewport()->width() - 2, m_strip->viewport()->height() / 2));
    const int row = last.isValid() ? last.row() : m_strip->count() - 1;
    if (const auto item = m_model.item(row))
        m_model.loadMoreIfNeeded(item->id);
}

void PanelView::focusSearch()
{
    m_search->setFocus(Qt::OtherFocusReason);
    m_strip->scrollToTop();
    m_strip->horizontalScrollBar()->setValue(0);
}

void PanelView::showDeletion()
{
    const auto& pending = m_model.pendingDeletion();
    m_confirmation->setVisible(pending.has_value());
    if (pending) {
        m_confirmationTitle->setText(tr("Delete %1 items?").arg(pending->size()));
        m_delete->setFocus(Qt::OtherFocusReason);
    } else {
        m_search->setFocus(Qt::OtherFocusReason);
    }
    m_model.setPresentingDialog(pending.has_value());
}

void PanelView::keyPressEvent(QKeyEvent* event)
{
    // Keys the confirmation's buttons leave alone arrive here.
    if (m_model.pendingDeletion()) {
        if (event->key() == Qt::Key_Escape)
            return confirmDeletion(false);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            return confirmDeletion(true);
    }
    QWidget::keyPressEvent(event);
}

void PanelView::confirmDeletion(bool confirmed)
{
    const auto pending = m_model.pendingDeletion();
    if (confirmed && pending)
        m_model.deleteItems(*pending);
    if (pending)
        m_model.setPendingDeletion(std::nullopt);
}

} // namespace Pellorin
