/*
 * Maps app rule actions to the translated labels shown for them.
 */
#include "Settings/AppRuleActionName.h"

#include <QCoreApplication>

namespace Pellorin::AppRuleActions {

QString displayName(AppRuleAction action)
{
    switch (action) {
    case AppRuleAction::ignore:
        return QCoreApplication::translate("Settings", "Don\u2019t record");
    case AppRuleAction::plainTextOnly:
        return QCoreApplication::translate("Settings", "Text only");
    }
    // A value outside the cases above gives an empty string.
    return {};
}

} // namespace Pellorin::AppRuleActions
