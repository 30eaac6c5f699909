/*
 * Measures how long a clipboard change made by another process takes to arrive, at several
 * spacings between copies, on a private X server. The three benchmarks share one lazily made
 * Environment and one pattern: start the owner program, wait for its "ready", send "go", wait for
 * "done", then match the "owned" lines it prints against the moments noted on the receiving side.
 * pump keeps Qt's events running during these waits. The subtraction needs both sides to give
 * nanoseconds of the same steady clock. Results go out as counters and one printed line per run.
 */
#include "PellorinCapture/PasteboardMonitor.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"
#include "Platform/SystemLog/LogFileWriter.h"
#include "Services/CaptureService.h"
#include "Support/AppSettings.h"
#include "Platform/X11/Pasteboard/X11Pasteboard.h"
#include "Platform/X11/Workspace/X11Workspace.h"
#include "TestSupport/ChildLifetime.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

using namespace Pellorin;

// Rapid copies: an outside program owns the clipboard 200 times in a row, each copy kept at least the
// spacing; the monitor runs as in the application (0.3 s timer plus an immediate poll per owner change).
// Reports how many distinct contents were captured, the copy -> captured-clip latency (p50, p95) and the
// shortest gap between two copies as they were made.
// BM_CaptureToStoredRow goes on to the committed row: the capture service and a store on disk, as in the
// application, with the copies accounted for (stored, or counted in the capture log's lines).
// BM_BareListenerFloor is what the display delivers: a bare xcb client that asks each new owner for its
// text the moment the change is reported, and nothing else.
namespace {

constexpr int copies = 200;

long long steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A private X server for the run, so no desktop's clipboard is touched.
class PrivateDisplay {
public:
    bool start()
    {
        // The environment is never destroyed (Qt's objects must outlive the benchmarks): the server ends
        // with this process instead.
        PellorinTest::endWithParent(m_xvfb);
        m_xvfb.setProgram(QStringLiteral("Xvfb"));
        // Descriptor 1 is Xvfb's standard output, so the display number it picks comes back
        // through readAllStandardOutput.
        m_xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1280x800x24")});
        m_xvfb.start();
        if (!m_xvfb.waitForStarted(5000))
            return false;
        QByteArray number;
        QElapsedTimer timer;
        timer.start();
        // The newline marks the number as complete; a 7 and a newline then become DISPLAY ":7".
        // Without one in 10 s the start has failed.
        while (!number.contains('\n') && timer.elapsed() < 10000) {
            m_xvfb.waitForReadyRead(100);
            number += m_xvfb.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return false;
        qputenv("DISPLAY", ":" + number.trimmed());
        return true;
    }
    ~PrivateDisplay()
    {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(3000);
    }

private:
    QProcess m_xvfb;
};

struct Environment {
    PrivateDisplay display;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<Platform::X11Pasteboard> pasteboard;
    std::unique_ptr<Platform::X11Workspace> workspace;
};

// The first call does the set-up and the static keeps its result, so a null from a server that did
// not start is also what later calls get.
Environment* environment()
{
    static Environment* env = [] {
        auto* e = new Environment;
        if (!e->display.start())
            return static_cast<Environment*>(nullptr);
        // Both this and DISPLAY, which start() has just set, must be in place before QApplication
        // is built, as it picks its platform and connects there.
        qputenv("QT_QPA_PLATFORM", "xcb");
        // QApplication keeps references to argc and argv, so they have to live as long as it does.
        static int argc = 1;
        static char name[] = "CaptureLatencyBenchmark";
        static char* argv[] = {name, nullptr};
        e->app = std::make_unique<QApplication>(argc, argv);
        e->pasteboard = std::make_unique<Platform::X11Pasteboard>();
        e->workspace =
            std::make_unique<Platform::X11Workspace>(QString(), QDBusConnection(QStringLiteral("none")));
        return e;
    }();
    return env;
}

// Turns the event loop until the condition holds or time runs out, without telling the caller
// which. The condition is tested before each turn, and a turn does not sleep for events, so this
// spins and notices a change quickly. A condition that is always false makes it a pause that still
// handles events.
void pump(const std::function<bool()>& until, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!until() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank: for 200 values, p 0.95 gives 0.95 * 199 + 0.5 = 189.55 and so
    // index 189, while p 0.50 gives index 100. The min holds the index inside the vector.
    const size_t index =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

static void BM_CaptureRapidCopies(benchmark::State& state)
{
    Environment* env = environment();
    if (!env) {
        state.SkipWithError("no private X server (Xvfb)");
        return;
    }
    const int spacingMs = static_cast<int>(state.range(0));
    const QString owner =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../pellorin-clipboard-owner"));

    for (auto _ : state) {
        QHash<QByteArray, long long> capturedAt;
        PasteboardMonitor monitor(*env->pasteboard, *env->workspace);
        QObject::connect(&monitor, &PasteboardMonitor::captured, [&](const CapturedClip& clip) {
            // A clip without plain text is filed under an empty array, which matches no copy. Only
            // the first capture of each text sets the time, so a repeated one cannot lengthen a
            // latency.
            const QByteArray text = clip.data(PasteboardTypes::plainText).value_or(QByteArray());
            if (!capturedAt.contains(text))
                capturedAt.insert(text, steadyNanoseconds());
        });
        monitor.start(PasteboardMonitor::defaultInterval);

        QProcess process;
        process.start(owner, {QStringLiteral("--repeat"), QString::number(copies),
                              QStringLiteral("--interval-ms"), QString::number(spacingMs)});
        QByteArray output;
        // Adds what has arrived and returns everything so far, as a marker may come in pieces and
        // the owned lines are needed after the run.
        const auto readOutput = [&] {
            output += process.readAllStandardOutput();
            return output;
        };
        pump([&] { return readOutput().contains("ready\n"); }, 10000);
        process.write("go\n");
        pump([&] { return readOutput().contains("done\n"); }, 60000);
        pump([&] { return monitor.isUpToDate() && capturedAt.size() >= copies; }, 2000);
        process.kill();
        process.waitForFinished(2000);

        std::vector<double> latencies;
        long long previousOwned = 0;
        double shortestGapMs = 0;
        for (const QByteArray& line : output.split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            // A line such as "owned 17 5000000" has three parts: the word, the copy's index and
            // its time. Lines of another shape are passed over.
            if (parts.size() != 3 || parts[0] != "owned")
                continue;
            const long long owned = parts[2].toLongLong();
            // 0 stands for no earlier copy, and likewise for no gap yet below. Times of 5000000
            // and 12000000 ns give a gap of 7 ms.
            if (previousOwned != 0) {
                const double gapMs = static_cast<double>(owned - previousOwned) / 1e6;
                shortestGapMs = shortestGapMs == 0 ? gapMs : std::min(shortestGapMs, gapMs);
            }
            previousOwned = owned;
            // The index from the line rebuilds the text the monitor saw: 17 looks up "copy 17". A
            // copy never captured adds no latency, so the vector's size is also the number
            // captured.
            const auto found = capturedAt.constFind("copy " + parts[1]);
            if (found != capturedAt.constEnd())
                latencies.push_back(static_cast<double>(*found - parts[2].toLongLong()) / 1e6);
        }
        state.counters["copies"] = copies;
        state.counters["captured"] = static_cast<double>(latencies.size());
        state.counters["p50_ms"] = percentile(latencies, 0.50);
        state.counters["p95_ms"] = percentile(latencies, 0.95);
        state.counters["shortest_gap_ms"] = shortestGapMs;
        std::printf(
            "spacing %d ms: captured %zu/%d, latency p50 %.2f ms, p95 %.2f ms (shortest gap %.2f ms)\n",
            spacingMs, latencies.size(), copies, percentile(latencies, 0.50), percentile(latencies, 0.95),
            shortestGapMs);
        std::fflush(stdout);
    }
}
// One iteration is a whole run of 200 copies, which at 20 ms spacing takes about 4 s. Counters are
// assigned, not added, so with more iterations only the last would show.
BENCHMARK(BM_CaptureRapidCopies)
    ->Arg(20)
    ->Arg(10)
    ->Arg(5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace {

struct Owned {
    long long at = 0; // steady clock, ns
};

// Runs the repeating owner and returns the moment each copy was made, by copy index.
QHash<int, long long> runOwner(int copies, int spacingMs, const std::function<void()>& afterDone = {})
{
    // The parameter copies hides the constant of that name, since BM_CaptureToStoredRow also asks
    // for other numbers.
    const QString owner =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../pellorin-clipboard-owner"));
    QProcess process;
    process.start(owner, {QStringLiteral("--repeat"), QString::number(copies),
                          QStringLiteral("--interval-ms"), QString::number(spacingMs)});
    QByteArray output;
    const auto readOutput = [&] {
        output += process.readAllStandardOutput();
        return output;
    };
    pump([&] { return readOutput().contains("ready\n"); }, 10000);
    process.write("go\n");
    pump([&] { return readOutput().contains("done\n"); }, 120000);
    // Runs while the owner has not yet been killed, so late requests for the last copy can still
    // be answered.
    if (afterDone)
        afterDone();
    process.kill();
    process.waitForFinished(2000);
    QHash<int, long long> owned;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "owned")
            owned.insert(parts[1].toInt(), parts[2].toLongLong());
    }
    return owned;
}

// The copies a capture log's lines account for: each counted line's count, each line of a read given up.
qint64 countedInLog(const QStringList& lines)
{
    // "3 clipboard change(s) were not ..." adds 3 and a line starting with "Clipboard read" adds
    // 1; other lines add nothing.
    static const QRegularExpression counted(QStringLiteral("^(\\d+) clipboard change\\(s\\) were not"));
    qint64 total = 0;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = counted.match(line);
        if (match.hasMatch())
            total += match.captured(1).toLongLong();
        else if (line.startsWith(QStringLiteral("Clipboard read")))
            ++total;
    }
    return total;
}

} // namespace

static void BM_CaptureToStoredRow(benchmark::State& state)
{
    Environment* env = environment();
    if (!env) {
        state.SkipWithError("no private X server (Xvfb)");
        return;
    }
    const int spacingMs = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    std::mutex linesMutex;
    QStringList lines;
    Platform::LogFileWriter::install([&](Platform::LogLevel, const QString& message) {
        std::lock_guard lock(linesMutex);
        lines.append(message);
    });
    for (auto _ : state) {
        QTemporaryDir dir;
        AppSettings settings(dir.path() + QStringLiteral("/Pellorin.conf"));
        std::shared_ptr<ClipStore> store =
            ClipStore::open(dir.path() + QStringLiteral("/data"), settings.deviceID());
        auto monitor = std::make_shared<PasteboardMonitor>(*env->pasteboard, *env->workspace);
        CaptureService capture(store, monitor, settings);
        // Only id and time are noted as each row is reported; its text is looked up after the run,
        // so those reads do not add to the latencies.
        QList<std::pair<QUuid, long long>> storedAt;
        QObject::connect(&capture, &CaptureService::stored, [&](const ClipStore::IngestResult& result) {
            storedAt.append({result.id, steadyNanoseconds()});
        });
        capture.start(true);
        {
            // Drops what starting up logged, so only lines from the run itself are counted.
            std::lock_guard lock(linesMutex);
            lines.clear();
        }
        const QHash<int, long long> owned = runOwner(count, spacingMs);
        // Copies that end up in the log instead of the store keep the count below its goal, and
        // then the full 5 s pass.
        pump([&] { return monitor->isUpToDate() && storedAt.size() >= count; }, 5000);
        pump([] { return false; }, 1200); // the last counted line
        std::vector<double> latencies;
        QSet<int> seen;
        for (const auto& [id, at] : std::as_const(storedAt)) {
            const std::optional<ClipItem> item = store->item(id);
            if (!item || !item->previewText.startsWith(QStringLiteral("copy ")))
                continue;
            const int index = item->previewText.mid(5).toInt();
            // A copy stored twice counts once, at its first row; counting the second too would
            // make the unaccounted figure too small.
            if (seen.contains(index) || !owned.contains(index))
                continue;
            seen.insert(index);
            latencies.push_back(static_cast<double>(at - owned.value(index)) / 1e6);
        }
        qint64 counted = 0;
        {
            std::lock_guard lock(linesMutex);
            counted = countedInLog(lines);
        }
        capture.finish(std::chrono::seconds(5));
        state.counters["copies"] = count;
        state.counters["stored"] = static_cast<double>(seen.size());
        state.counters["counted_in_log"] = static_cast<double>(counted);
        // With 200 copies, 190 stored and 10 counted in the log, this is 0. Above 0, copies left
        // neither a row nor a log line.
        state.counters["unaccounted"] =
            static_cast<double>(count - static_cast<qint64>(seen.size()) - counted);
        state.counters["p50_ms"] = percentile(latencies, 0.50);
        state.counters["p95_ms"] = percentile(latencies, 0.95);
        std::printf("spacing %d ms: stored %zu/%d, counted in the log %lld, copy to stored row p50 %.2f ms, "
                    "p95 %.2f ms\n",
                    spacingMs, static_cast<size_t>(seen.size()), count, static_cast<long long>(counted),
                    percentile(latencies, 0.50), percentile(latencies, 0.95));
        std::fflush(stdout);
    }
    // The installed handler refers to lines and linesMutex, locals of this function, so it has to
    // be replaced before they go.
    Platform::LogFileWriter::install({});
}
BENCHMARK(BM_CaptureToStoredRow)
    ->Args({20, 200})
    ->Args({5, 200})
    ->Args({2, 200})
    ->Args({3, 2000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void BM_BareListenerFloor(benchmark::State& state)
{
    Environment* env = environment();
    if (!env) {
        state.SkipWithError("no private X server (Xvfb)");
        return;
    }
    const int spacingMs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (!c || xcb_connection_has_error(c)) {
            state.SkipWithError("no X connection");
            return;
        }
        const auto intern = [&](const char* name) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
            const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            free(reply);
            return atom;
        };
        const xcb_atom_t clipboard = intern("CLIPBOARD");
        const xcb_atom_t text = intern("text/plain");
        const xcb_atom_t property = intern("_FLOOR_PROPERTY");
        free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr));
        // Extension events are numbered from a base the server assigns, so the type has to be
        // worked out at run time.
        const uint8_t xfixesBase = xcb_get_extension_data(c, &xcb_xfixes_id)->first_event;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_xfixes_select_selection_input(c, window, clipboard,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        // The reply comes only after the server has handled the requests before it, so the
        // listener is registered before the owner starts and does not miss the first copy.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

        std::atomic<bool> stop{false};
        std::mutex mutex;
        QHash<QByteArray, long long> readAt;
        std::thread listener([&] {
            // Polls with naps of 100 microseconds instead of blocking, as a blocked thread would
            // not notice stop. A nap can add a little to a measured time.
            while (!stop) {
                xcb_generic_event_t* event = xcb_poll_for_event(c);
                if (!event) {
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                    continue;
                }
                // The high bit marks events sent by another client. Owners send SelectionNotify
                // that way, so without the mask it would not be recognised.
                const uint8_t type = event->response_type & 0x7f;
                if (type == xfixesBase + XCB_XFIXES_SELECTION_NOTIFY) {
                    const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
                    // Asks with the time of this ownership change. The owner's answer arrives
                    // later as a SelectionNotify, handled by the other branch.
                    xcb_convert_selection(c, window, clipboard, text, property, notify->selection_timestamp);
                    xcb_flush(c);
                } else if (type == XCB_SELECTION_NOTIFY) {
                    const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                    if (notify->property != XCB_ATOM_NONE) {
                        // Deletes the property with the read, which clears it for the next answer.
                        // The length counts 4-byte units, so up to 4096 bytes come back.
                        xcb_get_property_reply_t* value = xcb_get_property_reply(
                            c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                            nullptr);
                        if (value) {
                            const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(value)),
                                                   xcb_get_property_value_length(value));
                            std::lock_guard lock(mutex);
                            if (!readAt.contains(bytes))
                                readAt.insert(bytes, steadyNanoseconds());
                        }
                        free(value);
                    }
                }
                free(event);
            }
        });
        // The 300 ms pause before the owner is killed lets the listener fetch the last copies.
        const QHash<int, long long> owned =
            runOwner(copies, spacingMs, [] { pump([] { return false; }, 300); });
        stop = true;
        // After the join this thread alone uses readAt and the connection, so the map can be read
        // without the mutex and the connection closed.
        listener.join();
        xcb_disconnect(c);
        std::vector<double> latencies;
        for (auto it = owned.cbegin(); it != owned.cend(); ++it) {
            const auto found = readAt.constFind("copy " + QByteArray::number(it.key()));
            if (found != readAt.constEnd())
                latencies.push_back(static_cast<double>(*found - it.value()) / 1e6);
        }
        state.counters["copies"] = copies;
        state.counters["read"] = static_cast<double>(latencies.size());
        state.counters["p50_ms"] = percentile(latencies, 0.50);
        std::printf("bare listener, spacing %d ms: read %zu/%d, copy to read p50 %.2f ms\n", spacingMs,
                    latencies.size(), copies, percentile(latencies, 0.50));
        std::fflush(stdout);
    }
}
BENCHMARK(BM_BareListenerFloor)->Arg(5)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
