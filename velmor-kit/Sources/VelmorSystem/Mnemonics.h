#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QMenu;

namespace Velmor::Mnemonics {

// Access keys for texts shown together (the letter in an open menu, Alt+letter in a dialog): each text gets
// one marked letter no text before it has taken, the first letter of one of its words where one is free, else
// any other letter or digit; a text with none free gets no mark. Texts are as Qt shows them: "&&" is an
// ampersand, a single '&' a mark, which is replaced. Only the part before a tab is looked at (after it comes
// a menu's key column). What is shown does not change, apart from the underline.
QStringList assign(const QStringList& texts);

// The text as shown: without its mark, "&&" back to "&".
QString plain(const QString& text);

// The menu's items get access keys each time it opens, so an item whose text changed meanwhile has one too;
// disabled items take none. Submenus are items of their menu and do the same for their own.
void keepAssigned(QMenu& menu);

// The buttons of one dialog, in the order given.
void assignTo(const QList<QAbstractButton*>& buttons);

} // namespace Velmor::Mnemonics
