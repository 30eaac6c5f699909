#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace Pellorin {

// The search box of the panel's top bar: a magnifying glass, a borderless text field and, while there
// is text, a button that clears it, on a faint capsule.
class SearchField : public QWidget {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* clearButton() const { return m_clear; }
    void setText(const QString& text);
    QString text() const;
    // An input method is composing text in the field (it shows uncommitted text): the keys are its own.
    bool isComposing() const { return m_isComposing; }

signals:
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit = nullptr;
    QToolButton* m_clear = nullptr;
    bool m_isComposing = false;
};

} // namespace Pellorin
