#pragma once

namespace Velmor {

// Takes in the lines of the layers below this library, which cannot call Log and write through
// Platform::LogFileWriter instead: from then on each is a line of Log, a warning at the system log's error
// level or above and information below it. The program calls it once at the start, after it installs its
// system log sink. (Defined with Log, in Log.cpp.)
void receiveLowerLayersLines();

} // namespace Velmor
