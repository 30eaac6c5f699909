/*
 * Scans the rules in list order and stops at the first bundle identifier that matches, so an
 * earlier rule hides a later one for the same application.
 */
#include "PellorinCore/CaptureFilter.h"

namespace Pellorin {

CaptureDecision CaptureFilter::decision(const std::optional<QString>& source, const QList<AppRule>& rules)
{
    if (!source)
        return CaptureDecision::record;
    for (const AppRule& rule : rules) {
        if (rule.bundleID.compare(*source, Qt::CaseInsensitive) != 0)
            continue;
        switch (rule.action) {
        case AppRuleAction::plainTextOnly:
            return CaptureDecision::recordPlainTextOnly;
        case AppRuleAction::ignore:
            return CaptureDecision::ignore;
        }
    }
    // No rule matched, so the clip is kept whole.
    return CaptureDecision::record;
}

} // namespace Pellorin
