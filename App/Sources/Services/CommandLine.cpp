/*
 * Turns the program's arguments into one CommandLine value and builds the help and version texts.
 * The parser sorts each argument into a URL, an option or an error, and looks options up in the
 * same table that the help text prints. It reads to the end even after an error and picks the
 * action last, so a later request for help still counts.
 */
#include "Services/CommandLine.h"

#include "BuildInfo.h"
#include "Services/URLCommandRouter.h"

namespace Pellorin {

namespace {

const QString urlScheme = QStringLiteral("pellorin:");

const CommandLine::Option* findOption(const QString& name)
{
    for (const CommandLine::Option& option : CommandLine::options()) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

} // namespace

const std::vector<CommandLine::Option>& CommandLine::options()
{
    // An empty value name marks an option that takes no value. A new entry also needs its branch
    // in parse(), or it is accepted without effect. The table is static, so the pointers from
    // findOption() stay valid.
    static const std::vector<Option> table{
        {QStringLiteral("--help"), {}, QStringLiteral("Show this help and exit.")},
        {QStringLiteral("--version"), {}, QStringLiteral("Show the version and exit.")},
        {QStringLiteral("--relaunched-from"), QStringLiteral("PID"),
         QStringLiteral("Wait for the process PID (the instance being replaced) to end before starting.")},
        {QStringLiteral("--send-test-report"),
         {},
         QStringLiteral("Send one test error report, say whether it was accepted and exit.")},
        {QStringLiteral("--crash-for-test"),
         {},
         QStringLiteral("Crash on purpose, to check that the next start reports the crash.")},
    };
    return table;
}

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine line;
    bool help = false;
    bool version = false;
    // Index 0 holds the program's own name.
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        if (argument.startsWith(urlScheme, Qt::CaseInsensitive)) {
            if (const std::optional<QString> why = URLCommandRouter::refusal(argument)) {
                // The first error is the one kept, so refusedURL is set only when that error is a
                // refused URL.
                if (line.error.isEmpty()) {
                    line.error = QStringLiteral("refused the URL %1: %2")
                                     .arg(URLCommandRouter::quoted(argument), *why);
                    line.refusedURL = true;
                }
                continue;
            }
            line.urls.append(argument);
            continue;
        }
        // "--name=value" and "--name value" both give an option its value.
        const qsizetype equals = argument.startsWith(QStringLiteral("--")) ? argument.indexOf(u'=') : -1;
        // With "--relaunched-from=12" the sign is at 17, so the name is the first 17 characters
        // and the value "12". Single-dash arguments are not split.
        const QString name = equals < 0 ? argument : argument.left(equals);
        const Option* option =
            name == QStringLiteral("-h") ? findOption(QStringLiteral("--help")) : findOption(name);
        if (!option) {
            if (line.error.isEmpty()) {
                line.error = argument.startsWith(u'-')
                                 ? QStringLiteral("unknown option \"%1\"").arg(argument)
                                 : QStringLiteral("unexpected argument \"%1\"").arg(argument);
            }
            continue;
        }
        std::optional<QString> value;
        if (equals >= 0)
            value = argument.mid(equals + 1);
        if (option->valueName.isEmpty()) {
            if (value) {
                if (line.error.isEmpty())
                    line.error = QStringLiteral("option %1 takes no value").arg(option->name);
                continue;
            }
        } else if (!value && index + 1 < arguments.size()) {
            // The next argument is taken as it stands and skipped by the loop, even if it starts
            // with a dash or is a URL.
            value = arguments.at(++index);
        }

        if (option->name == QStringLiteral("--help"))
            help = true;
        else if (option->name == QStringLiteral("--version"))
            version = true;
        else if (option->name == QStringLiteral("--relaunched-from"))
            line.relaunchedFrom = value.value_or(QString());
        else if (option->name == QStringLiteral("--send-test-report"))
            line.sendTestReport = true;
        else if (option->name == QStringLiteral("--crash-for-test"))
            line.crashForTest = true;
    }
    // Help goes before version, and both before an error: "--bogus --version" yields the version
    // action, with the error text still set.
    if (help)
        line.action = Action::help;
    else if (version)
        line.action = Action::version;
    else if (!line.error.isEmpty())
        line.action = Action::refuse;
    return line;
}

QString CommandLine::usage(const QString& program)
{
    QString text = QStringLiteral("Usage: %1 [OPTION]... [pellorin:URL]...\n"
                                  "Pellorin keeps a searchable history of everything you copy.\n"
                                  "Started without options it runs as a tray icon.\n\nOptions:\n")
                       .arg(program);
    for (const Option& option : options()) {
        const QString left = option.valueName.isEmpty() ? option.name : option.name + u' ' + option.valueName;
        // The negative width pads on the right to 24 columns: "--help" gets 18 spaces. Longer text
        // is not cut.
        text += QStringLiteral("  %1  %2\n").arg(left, -24).arg(option.description);
    }
    return text;
}

QString CommandLine::versionText()
{
    return QStringLiteral("Pellorin %1\n").arg(QString::fromUtf8(BuildInfo::versionText));
}

} // namespace Pellorin
