#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace Pellorin {

// What a rule does with clips copied in its application.
enum class AppRuleAction { ignore, plainTextOnly };

namespace AppRuleActions {
QString rawValue(AppRuleAction action);
// "ignore" or "plainTextOnly" exactly; absent for anything else.
std::optional<AppRuleAction> fromRawValue(const QString& name);
} // namespace AppRuleActions

// A per-application capture rule; identified by its bundle identifier (one rule per application).
struct AppRule {
    QString bundleID;
    QString appName;
    AppRuleAction action = AppRuleAction::ignore;

    const QString& id() const { return bundleID; }
    bool operator==(const AppRule&) const = default;
    QJsonObject toJson() const;
};

inline size_t qHash(const AppRule& rule, size_t seed = 0) noexcept
{
    return qHashMulti(seed, rule.bundleID, rule.appName, static_cast<int>(rule.action));
}

} // namespace Pellorin
