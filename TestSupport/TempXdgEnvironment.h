#pragma once

#include <QString>
#include <QTemporaryDir>

namespace PellorinTest {

// Points HOME, TMPDIR and the XDG folders (data, config, state, cache, runtime) at a fresh temporary folder
// for as long as it lives, so no test reads or writes the real home. Restores the old values after.
class TempXdgEnvironment {
public:
    TempXdgEnvironment();
    ~TempXdgEnvironment();
    TempXdgEnvironment(const TempXdgEnvironment&) = delete;
    TempXdgEnvironment& operator=(const TempXdgEnvironment&) = delete;

    QString root() const { return m_dir.path(); }
    QString dataHome() const { return root() + QStringLiteral("/data"); }
    QString configHome() const { return root() + QStringLiteral("/config"); }
    QString stateHome() const { return root() + QStringLiteral("/state"); }
    QString cacheHome() const { return root() + QStringLiteral("/cache"); }
    QString runtimeDir() const { return root() + QStringLiteral("/runtime"); }
    QString home() const { return root() + QStringLiteral("/home"); }
    QString tempDir() const { return root() + QStringLiteral("/tmp"); }

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
    QList<QByteArray> m_unset;
};

} // namespace PellorinTest
