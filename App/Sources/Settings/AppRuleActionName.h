#pragma once

#include "PellorinCore/AppRule.h"

#include <QString>

namespace Pellorin::AppRuleActions {

// What a rule does, in the user's words (translated).
QString displayName(AppRuleAction action);

} // namespace Pellorin::AppRuleActions
