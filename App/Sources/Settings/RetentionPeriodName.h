#pragma once

#include "PellorinCore/RetentionPeriod.h"

#include <QString>

namespace Pellorin::RetentionPeriods {

// The period as the retention picker names it: "1 day" ... "Forever".
QString displayName(RetentionPeriod period);

} // namespace Pellorin::RetentionPeriods
