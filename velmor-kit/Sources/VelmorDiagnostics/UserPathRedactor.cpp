/*
 * Collects home folders once, cleans and orders them, then rewrites texts in two passes: literal
 * replacement of the known folders, and a pattern for remaining homes under /home. The second pass
 * catches accounts other than the current one.
 */
#include "VelmorDiagnostics/UserPathRedactor.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Velmor {

namespace {

const QString homeRoot = QStringLiteral("/home/");

std::optional<QString> accountHome()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system states no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A missing account also returns 0, with `found` left null, so both are checked. pw_dir points
    // into `buffer` and must be decoded before returning.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::nullopt;
    return QFile::decodeName(found->pw_dir);
}

} // namespace

UserPathRedactor::UserPathRedactor(const QStringList& homeFolders)
    : m_otherHomes(QStringLiteral("/home/[^/\\s]+"))
{
    for (QString folder : homeFolders) {
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        // Replacing "/" (a home of a system account) would wipe every path.
        if (!folder.startsWith(QLatin1Char('/')) || folder.size() < 2 || m_homeFolders.contains(folder))
            continue;
        m_homeFolders.append(folder);
    }
    // With /data/u1 and /data/u1/home, replacing the shorter first would leave "~/home" where "~"
    // is meant.
    std::stable_sort(m_homeFolders.begin(), m_homeFolders.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

const UserPathRedactor& UserPathRedactor::shared()
{
    static const UserPathRedactor redactor([] {
        QStringList homes{QDir::homePath()};
        if (const auto home = accountHome())
            homes.append(*home);
        return homes;
    }());
    return redactor;
}

QString UserPathRedactor::redact(const QString& text) const
{
    QString result = text;
    for (const QString& folder : m_homeFolders) {
        if (result.contains(folder))
            result.replace(folder, QStringLiteral("~"));
    }
    // The plain search spares most texts the regular expression; "/home/u2/a.log" becomes
    // "~/a.log".
    if (result.contains(homeRoot))
        result.replace(m_otherHomes, QStringLiteral("~"));
    return result;
}

} // namespace Velmor
