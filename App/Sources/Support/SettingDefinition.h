#pragma once

#include <QString>
#include <QStringList>

#include <span>

namespace Pellorin {

// How the settings window names a setting: the title of the row that shows it and the words that also find
// it in the settings search. A setting no pane shows has none.
struct SettingLabel {
    // Source text, translated in the "Settings" context. A row whose title a support library gives names
    // that library's function in `titleOf` instead.
    const char* title = nullptr;
    QString (*titleOf)() = nullptr;
    // Matched by the search and never shown; separated by commas, as written in any language.
    const char* searchWords = nullptr;
};

// One setting of the settings file. The default is answered while the key is absent and never written, so
// removing the key brings it back. `choices` are the values the settings window offers, in its order (none
// where the type alone bounds the value); a stored value outside them that the type can hold is still read.
template <typename Value>
struct SettingDefinition {
    const char* key = nullptr;
    Value defaultValue{};
    std::span<const Value> choices = {};
    SettingLabel label = {};
};

namespace SettingLabels {
QString title(const SettingLabel& label);
QStringList searchWords(const SettingLabel& label);

template <typename Value>
QString title(const SettingDefinition<Value>& setting)
{
    return title(setting.label);
}

template <typename Value>
QStringList searchWords(const SettingDefinition<Value>& setting)
{
    return searchWords(setting.label);
}
} // namespace SettingLabels

} // namespace Pellorin
