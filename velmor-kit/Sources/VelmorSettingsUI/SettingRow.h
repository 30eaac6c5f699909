#pragma once

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class QLabel;

namespace Velmor {

class RowHint;

// One setting in a card: its name, an optional explanation and an optional warning (orange, lowest)
// under it, and its control at the trailing edge. At least 44 high; long texts wrap and the row grows.
class SettingRow : public QWidget {
    Q_OBJECT
public:
    // The row takes ownership of the control; none leaves the trailing edge empty.
    SettingRow(const QString& title, const std::optional<QString>& subtitle,
               const std::optional<QString>& warning, QWidget* control, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    RowHint* subtitleHint() const { return m_subtitle; }
    RowHint* warningHint() const { return m_warning; }
    QWidget* control() const { return m_control; }
    // Adds a line under the title and hints (for example a message the control wants to show).
    void addToTextColumn(QWidget* widget);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QLabel* m_title = nullptr;
    RowHint* m_subtitle = nullptr;
    RowHint* m_warning = nullptr;
    QWidget* m_control = nullptr;
    QVBoxLayout* m_texts = nullptr;
};

} // namespace Velmor
