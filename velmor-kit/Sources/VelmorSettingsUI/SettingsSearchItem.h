#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace Velmor {

// One setting the settings search can find. `control`, when given, makes the inline control (a switch
// bound to the setting) that the result row shows instead of its "Show" button; it is called each time
// the row is built, with the row as parent.
struct SettingsSearchItem {
    using ControlFactory = std::function<QWidget*(QWidget* parent)>;

    SettingsSearchItem(QString section, QString title, std::optional<QString> subtitle, QStringList keywords,
                       ControlFactory control = {});

    QString section;
    QString title;
    std::optional<QString> subtitle;
    QStringList keywords; // matched, never shown
    ControlFactory control;

    // "<section>|<title>"
    QString id() const;
    // True when the title, the subtitle or a keyword contains the query, ignoring case and accents. An
    // empty query is contained in nothing.
    bool matches(const QString& query) const;
};

} // namespace Velmor
