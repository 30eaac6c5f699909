#pragma once

#include "PellorinCore/ClipKind.h"

#include <QList>
#include <QToolButton>

#include <utility>

#include <functional>
#include <optional>

namespace Pellorin {

// The kind filter of the panel's top bar: a borderless button whose symbol is filled while a kind is
// chosen, with a menu of "All Types" and the six kinds. Choosing an entry always reports it, also when
// it is the current one.
class KindFilterMenu : public QToolButton {
    Q_OBJECT
public:
    explicit KindFilterMenu(QWidget* parent = nullptr);

    // Shows the chosen kind (none: all types) in the symbol and the tooltip.
    void setKind(const std::optional<ClipKind>& kind);
    const std::optional<ClipKind>& kind() const { return m_kind; }
    QString symbolName() const;
    // The menu's entry for a kind (none: "All Types"); the one for the kind in force is checked.
    QAction* entry(const std::optional<ClipKind>& kind) const;

signals:
    void kindChosen(const std::optional<ClipKind>& kind);

private:
    void markChosen();

    std::optional<ClipKind> m_kind;
    QAction* m_allTypes = nullptr;
    QList<std::pair<ClipKind, QAction*>> m_kindEntries;
};

} // namespace Pellorin
