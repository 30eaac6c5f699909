/*
 * Runs RegularFile::read against each kind of thing that can stand at a path and checks both the
 * bytes returned and the error number of the open. Each case builds its object in a new temporary
 * folder, then the same two checks follow. The two results together tell a path that couldn't be
 * opened from one that was opened and then refused.
 */
#include "VelmorDiagnostics/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Velmor;

namespace {

struct Case {
    const char* name;
    // Makes what stands at `path` in the folder.
    std::function<void(const QString& folder, const QString& path)> make;
    // No value means the read was refused; an empty file is a success and gives an empty array.
    std::optional<QByteArray> expected;
    // The errno of a failed open, or 0 when the open worked, even if the object was then refused
    // for its type or size.
    int openError;
};

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Only a regular file of at most the limit is read, and nothing at the path can make the read wait.
TEST(RegularFileTest, ReadsOnlyABoundedRegularFileItself)
{
    constexpr qint64 limit = 16;
    const QList<Case> cases{
        {"a small file", [](const QString&, const QString& path) { write(path, "record"); }, "record", 0},
        {"an empty file", [](const QString&, const QString& path) { write(path, ""); }, QByteArray(""), 0},
        {"a file of exactly the limit",
         [](const QString&, const QString& path) { write(path, QByteArray(limit, 'x')); },
         QByteArray(limit, 'x'), 0},
        {"a file over the limit",
         [](const QString&, const QString& path) { write(path, QByteArray(limit + 1, 'x')); }, std::nullopt,
         0},
        {"nothing", [](const QString&, const QString&) {}, std::nullopt, ENOENT},
        {"a symbolic link to a file",
         [](const QString& folder, const QString& path) {
             write(folder + QStringLiteral("/target"), "secret");
             // The target is relative, so it resolves to the readable file next to the link. ELOOP
             // shows that the link itself was refused, not that its target was missing.
             ASSERT_EQ(::symlink("target", QFile::encodeName(path).constData()), 0);
         },
         std::nullopt, ELOOP},
        {"a FIFO without a writer",
         [](const QString&, const QString& path) {
             // A plain blocking open for reading would wait here until a writer came, and the test
             // would hang.
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         },
         std::nullopt, 0},
        {"a folder", [](const QString&, const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); },
         std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.path() + QStringLiteral("/record");
        c.make(folder.path(), path);
        // Starts at a value no case expects, so the check also proves that read sets it on
        // success.
        int openError = -1;
        EXPECT_EQ(RegularFile::read(path, limit, &openError), c.expected);
        EXPECT_EQ(openError, c.openError);
    }
}

} // namespace
