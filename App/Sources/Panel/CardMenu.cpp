#include "Panel/CardMenu.h"

#include "Support/Symbols.h"

#include <QCoreApplication>
#include <QMenu>

namespace Pellorin::CardMenu {

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("CardMenu", text);
}

Entry action(Action action, const QString& text)
{
    Entry entry;
    entry.action = action;
    entry.text = text;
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
    result.append(action(Action::paste, tr("Paste")));
    result.append(action(Action::pasteAsPlainText, tr("Paste as Plain Text")));
    result.append(action(Action::copy, tr("Copy")));
    result.append(action(Action::addToPasteStack, tr("Add to Paste Stack")));
    if (n == 1)
        result.append(action(Action::preview, tr("Preview")));
    result.append(divider());

    Entry pinTo;
    pinTo.type = Entry::Type::submenu;
    pinTo.text = tr("Pin to");
    for (const Pinboard& pinboard : context.pinboards) {
        Entry board = action(Action::pinTo, pinboard.name);
        board.pinboardID = pinboard.id;
        board.checked = n == 1 && context.pinnedBoards.contains(pinboard.id);
        pinTo.children.append(board);
    }
    if (!context.pinboards.isEmpty())
        pinTo.children.append(divider());
    pinTo.children.append(action(Action::newPinboard, tr("New Pinboard…")));
    result.append(pinTo);

    if (n == 1) {
        result.append(action(Action::rename, tr("Rename…")));
        if (context.item.isTextLike())
            result.append(action(Action::editText, tr("Edit Text…")));
    }
    result.append(divider());
    if (context.selectedPinboardID) {
        result.append(action(Action::removeFromPinboard, tr("Remove from Pinboard")));
    } else {
        Entry remove = action(Action::deleteItems, tr("Delete"));
        remove.destructive = true;
        result.append(remove);
    }
    return result;
}

namespace {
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
            QMenu* submenu = menu->addMenu(entry.text);
            fill(submenu, entry.children, choose);
            break;
        }
        case Entry::Type::action: {
            QAction* item = menu->addAction(entry.text);
            if (entry.checked)
                item->setIcon(Symbols::icon(QStringLiteral("checkmark"), 16,
                                            menu->palette().color(QPalette::Text),
                                            menu->devicePixelRatioF()));
            item->setProperty("destructive", entry.destructive);
            QObject::connect(item, &QAction::triggered, menu, [choose, entry] { choose(entry); });
            break;
        }
        }
    }
}
} // namespace

QMenu* build(const QList<Entry>& entries, std::function<void(const Entry&)> choose, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    fill(menu, entries, choose);
    return menu;
}

} // namespace Pellorin::CardMenu
