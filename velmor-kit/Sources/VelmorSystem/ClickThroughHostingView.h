#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace Velmor {

// Holds a floating panel's content and fills the panel with it. The panel is never the active window,
// yet its first click must work: a click on a button of a panel the user has not "focused" presses the
// button (no click is spent on activation). When the content's preferred size changes, the owner hears
// of it through onSizeChange and can resize the panel to fit.
class ClickThroughHostingView : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of rootView.
    explicit ClickThroughHostingView(QWidget* rootView, QWidget* parent = nullptr);

    QWidget* rootView() const { return m_rootView; }

    // Marks the preferred size as stale (as any size change of the content does by itself), then tells
    // onSizeChange.
    void invalidateIntrinsicContentSize();

    // Called after every change of the content's preferred size; absent at creation.
    std::function<void()> onSizeChange;

protected:
    bool event(QEvent* event) override;

private:
    QPointer<QWidget> m_rootView;
};

} // namespace Velmor
