/*
 * Classifies an exception by its dynamic type.
 */
#include "Support/ReportPolicy.h"

#include "VelmorDiagnostics/Error.h"

namespace Pellorin {

Velmor::ErrorReporter::Policy reportPolicy(const std::exception& error)
{
    // The cast gives null for exceptions outside Velmor::Error, which are therefore reported.
    const auto* known = dynamic_cast<const Velmor::Error*>(&error);
    if (known && known->isCancellation())
        return Velmor::ErrorReporter::Policy::never;
    return Velmor::ErrorReporter::Policy::always;
}

} // namespace Pellorin
