#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace PellorinTest {

struct ProcessResult {
    int exitCode = -1;
    bool finished = false;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs a program to its end (or the timeout), feeding it the input.
ProcessResult runProcess(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                         int timeoutMs = 10000);

// Keeps the Qt event loop running until the condition holds or the time is up; answers the condition.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// The folder that holds the test's data files (the source tree's Tests folder of the module).
QString sourceRoot();

// A target list recorded from a real program's copy (TestSupport/OfferLists/`name`.txt): its path, and its
// names in the program's order, one a line.
QString recordedOfferListPath(const QString& name);
QList<QByteArray> recordedOfferList(const QString& name);

// Sets an environment variable for the scope (unsets it, given no value) and restores what it was.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace PellorinTest
