#pragma once

namespace Pellorin::FileSizeSignal {

// A write past the file-size limit (ulimit -f) would kill the process with SIGXFSZ, losing whatever is
// queued. Ignored, the write fails with EFBIG instead and takes the path of a full disk: the error is
// reported and the history goes on. Call before anything writes.
void ignore();

} // namespace Pellorin::FileSizeSignal
