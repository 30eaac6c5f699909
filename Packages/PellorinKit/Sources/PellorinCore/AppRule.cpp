/*
 * Turns rule actions into text names and back, and writes a rule as a JSON object holding that
 * name, which fromRawValue() can read.
 */
#include "PellorinCore/AppRule.h"

namespace Pellorin {

QString AppRuleActions::rawValue(AppRuleAction action)
{
    // A new action needs its own branch here and in fromRawValue(), or it is written as
    // "plainTextOnly".
    return action == AppRuleAction::ignore ? QStringLiteral("ignore") : QStringLiteral("plainTextOnly");
}

std::optional<AppRuleAction> AppRuleActions::fromRawValue(const QString& name)
{
    if (name == QLatin1String("ignore"))
        return AppRuleAction::ignore;
    if (name == QLatin1String("plainTextOnly"))
        return AppRuleAction::plainTextOnly;
    return std::nullopt;
}

QJsonObject AppRule::toJson() const
{
    // The action goes in as text, so reordering the enum leaves the JSON unchanged.
    return QJsonObject{{QStringLiteral("bundleID"), bundleID},
                       {QStringLiteral("appName"), appName},
                       {QStringLiteral("action"), AppRuleActions::rawValue(action)}};
}

} // namespace Pellorin
