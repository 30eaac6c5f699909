/*
 * Maps each retention period to an English source text and translates it when called, so a name
 * follows the language in force at that moment.
 */
#include "Settings/RetentionPeriodName.h"

#include <QCoreApplication>

namespace Pellorin::RetentionPeriods {

QString displayName(RetentionPeriod period)
{
    // A value outside the listed cases keeps this text. The switch has no default, which lets a
    // compiler warn about a period without a case.
    const char* source = "Forever";
    switch (period) {
    case RetentionPeriod::day:
        source = QT_TRANSLATE_NOOP("Settings", "1 day");
        break;
    case RetentionPeriod::week:
        source = QT_TRANSLATE_NOOP("Settings", "1 week");
        break;
    case RetentionPeriod::month:
        source = QT_TRANSLATE_NOOP("Settings", "1 month");
        break;
    case RetentionPeriod::threeMonths:
        source = QT_TRANSLATE_NOOP("Settings", "3 months");
        break;
    case RetentionPeriod::year:
        source = QT_TRANSLATE_NOOP("Settings", "1 year");
        break;
    case RetentionPeriod::forever_:
        source = QT_TRANSLATE_NOOP("Settings", "Forever");
        break;
    }
    return QCoreApplication::translate("Settings", source);
}

} // namespace Pellorin::RetentionPeriods
