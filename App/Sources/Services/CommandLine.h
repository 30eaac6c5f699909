#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Pellorin {

// What the command line asks of the program. The options are one table: a new option is one row there
// and, where it carries something, one field here.
struct CommandLine {
    enum class Action {
        run,     // start (or hand the URLs to the running instance)
        help,    // print the usage and end
        version, // print the version and end
        refuse,  // print `error` and the usage hint and end with a failure
    };

    struct Option {
        QString name;        // "--version"
        QString valueName;   // empty when the option takes no value
        QString description; // one line of the usage text
    };

    Action action = Action::run;
    QString error;
    // The refusal is of a pellorin: URL (an unknown command, a path, a query, a line break...), not of
    // an option: no usage hint goes with it.
    bool refusedURL = false;
    // pellorin: URLs given as plain arguments, in their order; each one a command this program runs.
    QStringList urls;
    // The process number text after --relaunched-from, unchecked: the relaunch wait judges it.
    std::optional<QString> relaunchedFrom;
    bool sendTestReport = false;
    bool crashForTest = false;

    static const std::vector<Option>& options();
    static constexpr int refusedExitCode = 2;

    // `arguments` as the program got them, its own path first.
    static CommandLine parse(const QStringList& arguments);
    static QString usage(const QString& program);
    static QString versionText();
};

} // namespace Pellorin
