/*
 * Exercises what guards the program's start and stop: which errors are reported, how a single
 * running instance is kept through a socket and a lock file, how termination signals reach the
 * event loop, and how a write past the file size limit ends. The instance tests set up the state
 * on disk first and then judge the result of `claim()`. Claims that might hang on a planted lock
 * file run in a detached thread with a time limit, and the file size limit is lowered in a forked
 * child, so neither takes the test program down.
 */
#include "Support/FileSizeSignal.h"
#include "Support/QuitSignals.h"
#include "Support/ReportPolicy.h"
#include "Services/SingleInstance.h"

#include "TestSupport/TestHelpers.h"
#include "VelmorDiagnostics/Error.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <future>
#include <thread>
#include <stdexcept>

using namespace Pellorin;
using Policy = Velmor::ErrorReporter::Policy;

TEST(ReportPolicyTest, OnlyCancellationsGoUnreported)
{
    EXPECT_EQ(reportPolicy(Velmor::CancellationError()), Policy::never);
    EXPECT_EQ(reportPolicy(Velmor::Error(QStringLiteral("Storage"), 4, QStringLiteral("No such file"))),
              Policy::always);
    // An exception from outside the Velmor types is reported as well, so the policy cannot rest on
    // the error being a `Velmor::Error`.
    EXPECT_EQ(reportPolicy(std::runtime_error("disk on fire")), Policy::always);
    // A cancellation underneath another error is that error's failure, not a cancellation.
    EXPECT_EQ(reportPolicy(Velmor::Error(QStringLiteral("Paste"), 1, QStringLiteral("x"),
                                         std::make_shared<Velmor::CancellationError>())),
              Policy::always);
}

TEST(SingleInstanceTest, SecondStartFindsTheFirstAndTakesOverOnlyWhenItIsGone)
{
    QTemporaryDir dir;
    // The folder `run` does not exist yet; the claim below succeeds only if it makes the missing
    // parent folder itself.
    const QString path = dir.path() + QStringLiteral("/run/pellorin.socket");
    auto first = std::make_unique<SingleInstance>(path);
    ASSERT_TRUE(first->claim());
    EXPECT_TRUE(QFile::exists(path));
    // The mask keeps just the group and other read and write bits, so an empty result means that
    // other users can neither read nor write the socket.
    EXPECT_EQ(QFile::permissions(path) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    int found = 0;
    // The refused claim of `second` is what raises this signal in `first`. It arrives through the
    // event loop, which is why the count is waited for.
    QObject::connect(first.get(), &SingleInstance::anotherStartFound, [&] { ++found; });
    SingleInstance second(path);
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(PellorinTest::waitUntil([&] { return found == 1; }));

    // Destroying the holder gives the place up, and the same `second` that was refused before can
    // then claim it without being built anew.
    first.reset();
    EXPECT_TRUE(second.claim());
}

TEST(SingleInstanceTest, SocketLeftByACrashedInstanceIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/pellorin.socket");
    {
        // An empty plain file stands in for the leftover socket: something lies at the path, but
        // nobody listens behind it.
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance instance(path);
    EXPECT_TRUE(instance.claim());
    // The first claim still holds here, so a further instance on the same path must be refused.
    // This shows that the takeover left a working holder and did not merely return true.
    EXPECT_FALSE(SingleInstance(path).claim());
}

TEST(QuitSignalsTest, TerminationSignalsArriveInTheEventLoop)
{
    QuitSignals quitSignals;
    // Must succeed before the signals are raised, because the default action of each of the three
    // would end the test program.
    ASSERT_TRUE(quitSignals.install());
    QList<int> received;
    QObject::connect(&quitSignals, &QuitSignals::received, [&](int number) { received << number; });
    // Raised back to back, with no turn of the event loop in between, so all three have to be kept
    // until the loop runs, in the order they came.
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ASSERT_EQ(std::raise(number), 0);
    EXPECT_TRUE(PellorinTest::waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT, SIGHUP}));
}

TEST(SingleInstanceTest, GarbageOrEmptyLockFileDoesNotHoldUpTheStart)
{
    // Three contents that name no holder: nothing at all, bytes that are not a number, and a
    // number that is no process's id.
    for (const QByteArray& content :
         {QByteArray(), QByteArray("\x01\xff garbage\nnot a pid\n"), QByteArray("0\n\n\n")}) {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/pellorin.socket");
        {
            QFile lock(path + QStringLiteral(".lock"));
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
            lock.write(content);
        }
        // Run aside and left behind should it hang, so that a hanging start fails the test instead of
        // stopping it.
        auto promise = std::make_shared<std::promise<bool>>();
        // Taken before the thread starts. The thread holds its own share of the promise, so it may
        // outlive this test, and a future obtained from a promise does not block when it is
        // destroyed.
        std::future<bool> claimed = promise->get_future();
        std::thread([promise, path] { promise->set_value(SingleInstance(path).claim()); }).detach();
        ASSERT_EQ(claimed.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "the start hangs on the lock file " << content.toHex().constData();
        EXPECT_TRUE(claimed.get()) << content.toHex().constData();
    }
}

// What no start of ours makes stands in the lock's place: a pipe (opened to read the holder, it would block
// the start for good), a link to one, a folder. The start neither hangs nor follows the link, and goes on.
TEST(SingleInstanceTest, APipeLinkOrFolderInTheLockFilesPlaceDoesNotHoldUpTheStart)
{
    enum class Planted { pipe, linkToPipe, folder };
    for (const Planted planted : {Planted::pipe, Planted::linkToPipe, Planted::folder}) {
        // Names the failing round by its number: 0 is the pipe, 1 the link, 2 the folder.
        SCOPED_TRACE(static_cast<int>(planted));
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/pellorin.socket");
        // The POSIX calls below need the path as bytes in the file system's encoding. The suffix
        // must match the name the instance gives its lock file, or the planted object would stand
        // in nobody's way.
        const QByteArray lock = QFile::encodeName(path + QStringLiteral(".lock"));
        const QByteArray pipe = QFile::encodeName(dir.path() + QStringLiteral("/elsewhere"));
        switch (planted) {
        case Planted::pipe:
            ASSERT_EQ(::mkfifo(lock.constData(), 0600), 0);
            break;
        case Planted::linkToPipe:
            // The pipe lies under another name and only the link takes the lock's place, so a
            // claim that opened the link would end up at the pipe.
            ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
            ASSERT_EQ(::symlink(pipe.constData(), lock.constData()), 0);
            break;
        case Planted::folder:
            ASSERT_EQ(::mkdir(lock.constData(), 0700), 0);
            break;
        }
        auto promise = std::make_shared<std::promise<bool>>();
        std::future<bool> claimed = promise->get_future();
        std::thread([promise, path] { promise->set_value(SingleInstance(path).claim()); }).detach();
        ASSERT_EQ(claimed.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "the start hangs on what stands in the lock file's place";
        EXPECT_TRUE(claimed.get());
        if (planted == Planted::linkToPipe) {
            // Looks at the link's target after the claim: it must still exist and still be a pipe,
            // so whatever the claim did to the link did not replace or remove the target.
            struct stat target {};
            EXPECT_EQ(::lstat(pipe.constData(), &target), 0);
            EXPECT_TRUE(S_ISFIFO(target.st_mode)) << "the link was followed";
        }
    }
}

TEST(FileSizeSignalTest, AWritePastTheFileSizeLimitFailsInsteadOfKillingTheProcess)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path() + QStringLiteral("/big"));
    // In a child, so that the limit and the signal's fate stay there.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through `_exit` with 0 for success or 3 for failure. Were it to return
    // instead, it would run the remaining tests a second time beside the parent.
    if (child == 0) {
        // Comes before the limit is lowered, as the signal sent for exceeding the limit kills the
        // process by default.
        FileSizeSignal::ignore();
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit changes. The structure was filled first because setrlimit writes the
        // hard limit too.
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0600);
        // Twice the limit: the first write gets 4096 of its 8192 bytes in, and the second starts
        // at offset 4096, has no room left and fails with EFBIG.
        const std::string block(8192, 'x');
        const ssize_t first = ::write(fd, block.data(), block.size()); // short: up to the limit
        const ssize_t second = ::write(fd, block.data(), block.size());
        ::_exit(first == 4096 && second < 0 && errno == EFBIG ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Checked before the exit status, which means something only for a child that ended by itself.
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
