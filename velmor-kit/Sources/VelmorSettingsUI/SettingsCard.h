#pragma once

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace Velmor {

class DividedRows;

// A rounded card of divided rows, with an optional heading (title and a trailing accessory such as an
// add button) and an optional explanation under it.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    SettingsCard(const std::optional<QString>& title, const std::optional<QString>& footer,
                 QWidget* parent = nullptr);

    void addRow(QWidget* row);
    // Puts a small view at the trailing end of the heading line; the card takes ownership.
    void setAccessory(QWidget* accessory);

    DividedRows* rows() const { return m_rows; }
    bool hasHeading() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* footerLabel() const { return m_footer; }

private:
    QWidget* m_heading = nullptr;
    QHBoxLayout* m_headingLayout = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_footer = nullptr;
    QWidget* m_accessory = nullptr;
    DividedRows* m_rows = nullptr;
};

} // namespace Velmor
