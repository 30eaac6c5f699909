#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Pellorin {

// A dialog drawn inside the panel (the panel never becomes a normal window, so it shows no windows of
// its own): a box over a dimmed panel with a title, an optional message, an optional text field and two
// buttons. Return presses the default button, Escape the cancel button.
class PanelAlert : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString title;
        QString message; // none when empty
        bool hasTextField = false;
        QString placeholder;
        QString acceptTitle;
        bool acceptIsDestructive = false;
    };

    explicit PanelAlert(QWidget* parent = nullptr);

    void present(const Content& content, const QString& text = {});
    QString text() const;
    void setText(const QString& text);
    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QLineEdit* textField() const { return m_field; }
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void accepted();
    void cancelled();
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* m_box = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace Pellorin
