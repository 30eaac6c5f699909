#include "TestSupport/TempXdgEnvironment.h"

#include <QDir>
#include <QFile>

namespace PellorinTest {

TempXdgEnvironment::TempXdgEnvironment()
    : m_dir(QDir::tempPath() + QStringLiteral("/pellorin-test-XXXXXX"))
{
    const QList<QPair<const char*, QString>> vars{
        {"HOME", home()},
        {"XDG_DATA_HOME", dataHome()},
        {"XDG_CONFIG_HOME", configHome()},
        {"XDG_STATE_HOME", stateHome()},
        {"XDG_CACHE_HOME", cacheHome()},
        {"XDG_RUNTIME_DIR", runtimeDir()},
        // The temporary folder too: what a test process keeps there (its log file, above all) is its own,
        // so a test that reads back its log never sees a line that a test running beside it wrote.
        {"TMPDIR", tempDir()},
    };
    for (const auto& [name, path] : vars) {
        QDir().mkpath(path);
        if (qEnvironmentVariableIsSet(name))
            m_saved.append({name, qgetenv(name)});
        else
            m_unset.append(name);
        qputenv(name, QFile::encodeName(path));
    }
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TempXdgEnvironment::~TempXdgEnvironment()
{
    for (const auto& [name, value] : m_saved)
        qputenv(name.constData(), value);
    for (const QByteArray& name : m_unset)
        qunsetenv(name.constData());
}

} // namespace PellorinTest
