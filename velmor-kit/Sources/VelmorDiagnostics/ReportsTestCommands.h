#pragma once

#include <QStringList>

#include <optional>

class QIODevice;

namespace Velmor {

// Command-line checks of error reporting. `--send-test-report` switches reporting on, files one test
// report and says on standard output whether the endpoint accepted it. `--crash-for-test` ends the
// process with a crash (SIGSEGV), so that the next start shows whether crash reports arrive.
class ReportsTestCommands {
public:
    ReportsTestCommands() = delete;

    static constexpr int sendTimeoutSeconds = 10;

    // The process's exit code when a test command was handled (the caller then skips its normal start
    // and ends with it); absent otherwise. 0 only when the endpoint answered with a 2xx status. Run on
    // the GUI thread after the error reporter has been configured. The lines go to `output`, or to
    // standard output when it is null.
    static std::optional<int> run(const QStringList& arguments, QIODevice* output = nullptr);
};

} // namespace Velmor
