#pragma once

#include <QWidget>

#include <optional>

class QTextEdit;

namespace Velmor {

// A multi-line text field that starts one line high and grows a line at a time as text is typed or
// wraps; with a height limit it stops there and scrolls inside. Shows a placeholder while empty.
class GrowingTextEditor : public QWidget {
    Q_OBJECT
public:
    GrowingTextEditor(const QString& text, const QString& placeholder, std::optional<int> maxHeight,
                      QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QTextEdit* textArea() const { return m_edit; }
    // The height of the text area alone, without the field's padding.
    int textAreaHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Padding between the field's edge and its text area.
    static constexpr QMargins padding{3, 6, 3, 8};

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int contentHeight(int textWidth) const;

    QTextEdit* m_edit = nullptr;
    std::optional<int> m_maxHeight;
};

} // namespace Velmor
