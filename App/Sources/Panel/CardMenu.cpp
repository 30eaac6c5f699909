/*
 * Works in two steps: entries() turns a snapshot of the card and panel state into a list in
 * display order, and build() turns that list into widgets. count() decides between the single-card
 * form and the one for several items, which drops the entries that need exactly one card. Nothing
 * here carries an action out; a triggered item only hands its entry to the caller's function.
 */
#include "Panel/CardMenu.h"

#include "Panel/PanelMenu.h"
#include "Support/Symbols.h"
#include "VelmorSystem/Mnemonics.h"

#include <QCoreApplication>
#include <QKeySequence>

namespace Pellorin::CardMenu {

namespace {
using Kind = PanelAction::Kind;

QString tr(const char* text)
{
    return QCoreApplication::translate("CardMenu", text);
}

Entry action(const PanelAction& action, const QString& text, const QKeySequence& key = {})
{
    // The type keeps its default, action; without a key the key text stays empty, and fill() then
    // adds no tab.
    Entry entry;
    entry.action = action;
    entry.text = text;
    entry.keyText = key.toString(QKeySequence::NativeText);
    return entry;
}

Entry divider()
{
    Entry entry;
    entry.type = Entry::Type::divider;
    return entry;
}
} // namespace

int count(const QList<QUuid>& selectedIDs, const QUuid& itemID)
{
    // With three cards selected, opening the menu on one of them gives 3, while a fourth card
    // outside the selection gives 1.
    return selectedIDs.size() > 1 && selectedIDs.contains(itemID) ? int(selectedIDs.size()) : 1;
}

QList<Entry> entries(const Context& context)
{
    const int n = count(context.selectedIDs, context.item.id);
    QList<Entry> result;
    if (n >= 2) {
        Entry header;
        header.type = Entry::Type::header;
        header.text = tr("%1 items selected").arg(n);
        result.append(header);
    }
    // The panel's own keys for the same acts: Alt swaps plain and formatted pasting.
    const QKeySequence plainReturn(Qt::Key_Return);
    const QKeySequence altReturn(Qt::AltModifier | Qt::Key_Return);
    // Only the key texts trade places: with plain text as the default, Return stands beside "Paste
    // as Plain Text" and Alt+Return beside "Paste".
    const bool plain = context.pastePlainTextByDefault;
    result.append(action(PanelAction::paste(), tr("Paste"), plain ? altReturn : plainReturn));
    result.append(
        action(PanelAction::paste(true), tr("Paste as Plain Text"), plain ? plainReturn : altReturn));
    result.append(
        action(PanelAction::copy(false), tr("Copy"), QKeySequence(Qt::ControlModifier | Qt::Key_C)));
    result.append(action(PanelAction(Kind::addToPasteStack), tr("Add to Paste Stack")));
    if (n == 1)
        result.append(action(PanelAction(Kind::togglePreview), tr("Preview"), QKeySequence(Qt::Key_Space)));
    result.append(divider());

    Entry pinTo;
    pinTo.type = Entry::Type::submenu;
    pinTo.text = tr("Pin to");
    for (const Pinboard& pinboard : context.pinboards) {
        Entry board = action(PanelAction::pinTo(pinboard.id), pinboard.name);
        // The pinned boards are known for this card's item alone, so with several items no board
        // is checked.
        board.checked = n == 1 && context.pinnedBoards.contains(pinboard.id);
        pinTo.children.append(board);
    }
    // Separates the boards from "New Pinboard…"; without boards the submenu would open with a
    // stray line.
    if (!context.pinboards.isEmpty())
        pinTo.children.append(divider());
    pinTo.children.append(action(PanelAction(Kind::newPinboard), tr("New Pinboard…")));
    result.append(pinTo);

    if (n == 1) {
        result.append(action(PanelAction(Kind::rename), tr("Rename…")));
        if (context.item.isTextLike())
            result.append(action(PanelAction(Kind::editText), tr("Edit Text…")));
    }
    result.append(divider());
    // The Delete key belongs to whichever entry is offered: with a pinboard open that is removal
    // from it, and deleting the item appears only in the history.
    if (context.selectedPinboardID) {
        result.append(action(PanelAction(Kind::removeFromPinboard), tr("Remove from Pinboard"),
                             QKeySequence(Qt::Key_Delete)));
    } else {
        Entry remove = action(PanelAction(Kind::deleteItems), tr("Delete"), QKeySequence(Qt::Key_Delete));
        remove.destructive = true;
        result.append(remove);
    }
    return result;
}

namespace {
// Calls itself for submenus, so entries may nest to any depth and all report through the same
// function.
void fill(QMenu* menu, const QList<Entry>& entries, const std::function<void(const Entry&)>& choose)
{
    for (const Entry& entry : entries) {
        switch (entry.type) {
        case Entry::Type::header: {
            QAction* header = menu->addAction(entry.text);
            header->setEnabled(false);
            break;
        }
        case Entry::Type::divider:
            menu->addSeparator();
            break;
        case Entry::Type::submenu: {
            // QMenu::addMenu takes no ownership, so the submenu is created with the menu as its
            // parent.
            auto* submenu = new PanelMenu(entry.text, menu);
            menu->addMenu(submenu);
            fill(submenu, entry.children, choose);
            Velmor::Mnemonics::keepAssigned(*submenu);
            break;
        }
        case Entry::Type::action: {
            // After a tab the menu sets the text in its key column.
            QAction* item =
                menu->addAction(entry.keyText.isEmpty() ? entry.text : entry.text + u'\t' + entry.keyText);
            if (entry.checked)
                item->setIcon(Symbols::icon(QStringLiteral("checkmark"), 16,
                                            menu->palette().color(QPalette::Text),
                                            menu->devicePixelRatioF()));
            PanelMenu::setDestructive(item, entry.destructive);
            // The entry and function are captured by copy because the list may be gone when the
            // user chooses; the menu as context ends the connection with it.
            QObject::connect(item, &QAction::triggered, menu, [choose, entry] { choose(entry); });
            break;
        }
        }
    }
}
} // namespace

QMenu* build(const QList<Entry>& entries, std::function<void(const Entry&)> choose, QWidget* parent)
{
    auto* menu = new PanelMenu(parent);
    fill(menu, entries, choose);
    // Comes after the fill, when the menu's entries exist; each submenu had its own call inside
    // fill().
    Velmor::Mnemonics::keepAssigned(*menu);
    return menu;
}

} // namespace Pellorin::CardMenu
