#pragma once

#include "PellorinCore/ClipKind.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace Pellorin {

// What the strip shows instead of cards when the list is empty: a symbol and a line that says why.
class EmptyStripMessage : public QWidget {
    Q_OBJECT
public:
    struct State {
        QString searchText;
        std::optional<ClipKind> kindFilter;
        bool pinboardOpen = false;
        bool operator==(const State&) const = default;
    };

    explicit EmptyStripMessage(QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return m_state; }

    static QString message(const State& state);
    static QString symbol(const State& state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    State m_state;
};

} // namespace Pellorin
