#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace Velmor {

// The state of a settings window that outlives the window: the section shown, the Back and Forward
// history and the search text. Sections are referred to by their id (SettingsSectionInfo::id).
// Every setter notifies only on a real change. GUI thread only.
class SettingsNavigation : public QObject {
    Q_OBJECT
public:
    explicit SettingsNavigation(const QString& start, QObject* parent = nullptr);

    QString current() const { return m_current; }
    // The search field's text exactly as typed, untrimmed.
    QString query() const { return m_query; }
    void setQuery(const QString& query);

    // The section the sidebar highlights: the current one, or none while the search field holds any text
    // (spaces included). Writing none does nothing; writing a section goes to it.
    std::optional<QString> selection() const;
    void setSelection(const std::optional<QString>& section);

    bool canGoBack() const { return !m_back.isEmpty(); }
    bool canGoForward() const { return !m_forward.isEmpty(); }

    // Ends a search; records the current section for Back unless the target is already current.
    void go(const QString& target);
    void goBack();
    void goForward();

signals:
    void currentChanged(const QString& current);
    void queryChanged(const QString& query);
    void historyChanged();
    // Once after every operation that changed anything, when the whole state is consistent again.
    void changed();

private:
    void setCurrent(const QString& section);
    void setBack(QStringList back);
    void setForward(QStringList forward);
    void setQueryQuietly(const QString& query);
    void finish();

    QString m_current;
    QStringList m_back;    // most recent last
    QStringList m_forward; // most recent last
    QString m_query;
    bool m_dirty = false;
};

} // namespace Velmor
