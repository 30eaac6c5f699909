/*
 * Sets SIGXFSZ to ignored process-wide, which programs started later inherit.
 */
#include "Support/FileSizeSignal.h"

#include <csignal>

namespace Pellorin::FileSizeSignal {

void ignore()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace Pellorin::FileSizeSignal
