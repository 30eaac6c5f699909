/*
 * Changes to the section, the histories and the search text run in two stages. Private setters
 * store a value, mark the state dirty and emit their own signal at once; finish() then emits
 * changed() if anything was marked. A listener to the single signals can therefore see a
 * half-updated state, so code that reads several values belongs on changed().
 */
#include "VelmorSettingsUI/SettingsNavigation.h"

namespace Velmor {

SettingsNavigation::SettingsNavigation(const QString& start, QObject* parent)
    : QObject(parent)
    , m_current(start)
{
}

void SettingsNavigation::setQuery(const QString& query)
{
    if (query != m_query) {
        m_query = query;
        m_dirty = true;
        emit queryChanged(m_query);
    }
    finish();
}

void SettingsNavigation::setQueryQuietly(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    m_dirty = true;
    emit queryChanged(m_query);
}

void SettingsNavigation::finish()
{
    if (!m_dirty)
        return;
    // Cleared before emitting, so that a slot which navigates again starts from a clean flag and
    // gets its own changed().
    m_dirty = false;
    emit changed();
}

std::optional<QString> SettingsNavigation::selection() const
{
    if (!m_query.isEmpty())
        return std::nullopt;
    return m_current;
}

void SettingsNavigation::setSelection(const std::optional<QString>& section)
{
    // A list clears its selection while it is rebuilt: that is no request to go anywhere.
    if (section)
        go(*section);
}

void SettingsNavigation::go(const QString& target)
{
    // The search ends first: a request for the section already current still clears the text, and
    // finish() announces that.
    setQueryQuietly(QString());
    if (target == m_current) {
        finish();
        return;
    }
    QStringList back = m_back;
    back.append(m_current);
    setBack(std::move(back));
    // A new destination drops the Forward list: at B with back [A] and forward [C], going to D
    // leaves back [A, B] and nothing forward.
    setForward(QStringList());
    setCurrent(target);
    finish();
}

void SettingsNavigation::goBack()
{
    if (m_back.isEmpty())
        return;
    QStringList back = m_back;
    const QString previous = back.takeLast();
    setBack(std::move(back));
    setQueryQuietly(QString());
    QStringList forward = m_forward;
    forward.append(m_current);
    // With back [A, B] and C current, B becomes current, back is [A] and C is appended to forward,
    // where goForward() takes it from the end.
    setForward(std::move(forward));
    setCurrent(previous);
    finish();
}

void SettingsNavigation::goForward()
{
    if (m_forward.isEmpty())
        return;
    QStringList forward = m_forward;
    const QString next = forward.takeLast();
    setForward(std::move(forward));
    setQueryQuietly(QString());
    QStringList back = m_back;
    back.append(m_current);
    setBack(std::move(back));
    setCurrent(next);
    finish();
}

void SettingsNavigation::setCurrent(const QString& section)
{
    if (section == m_current)
        return;
    m_current = section;
    m_dirty = true;
    emit currentChanged(m_current);
}

void SettingsNavigation::setBack(QStringList back)
{
    if (back == m_back)
        return;
    m_back = std::move(back);
    m_dirty = true;
    emit historyChanged();
}

void SettingsNavigation::setForward(QStringList forward)
{
    if (forward == m_forward)
        return;
    m_forward = std::move(forward);
    if (m_forward.isEmpty())
        m_forward.squeeze();
    m_dirty = true;
    emit historyChanged();
}

} // namespace Velmor
