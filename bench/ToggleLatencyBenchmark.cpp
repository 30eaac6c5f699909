#include "TestSupport/ChildLifetime.h"
#include "TestSupport/XvfbSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// The history panel's first paint, from the moment the user asks for it, on the real program under a private
// Xvfb with openbox: from its own global shortcut (Ctrl+Alt+V, sent with XTEST) and from
// `pellorin pellorin://toggle` started as a desktop's key binding starts it (spawned, not waited for).
// "First paint" is the first moment the middle row of the panel's place on the screen shows anything but
// the black root behind it. The goal: the command within 1.5 times the shortcut's time. Each reports the
// median and the 90th percentile of its rounds; the command's also its median over the shortcut's.
//
// Each round closes the panel again with the same trigger, as a user does, and waits until the program has
// settled. Both run on one program, so a round of one also checks that the other still works after it.
// The command is the `pellorin` a user runs; started again and again it is the program's startup that would
// show here, were the hand-off not done before the program is loaded.
namespace {

using Clock = std::chrono::steady_clock;

constexpr int rounds = 15;
// Generous: a loaded machine (or two cores for everything) must not fail the smoke run.
constexpr int openTimeoutMs = 10000;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(p * double(samples.size())))];
}

double shortcutMedianMs = 0;

class Environment {
public:
    bool start()
    {
        if (!m_display.start(true)) {
            m_error = m_display.error();
            return false;
        }
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            m_error = QStringLiteral("cannot reach the private display");
            return false;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_symbols = xcb_key_symbols_alloc(m_connection);
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);

        const QString root = m_folder.path();
        for (const char* folder : {"data", "config/Pellorin", "state", "cache", "home"})
            QDir().mkpath(root + u'/' + QLatin1String(folder));
        {
            QSettings settings(root + QStringLiteral("/config/Pellorin/Pellorin.conf"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
        }
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        m_environment.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.insert(QStringLiteral("PELLORIN_REPORT_ENDPOINT"), QString());
        m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        for (const QString& entry : m_environment.toStringList())
            m_spawnEnvironment.push_back(entry.toStdString());
        PellorinTest::endWithParent(m_program);
        m_program.setProcessEnvironment(m_environment);
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(binary(), {});
        if (!m_program.waitForStarted(10000)) {
            m_error = QStringLiteral("%1 does not start").arg(binary());
            return false;
        }
        return becomeReady();
    }

    ~Environment()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.terminate();
            if (!m_program.waitForFinished(5000))
                m_program.kill();
        }
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    QString error() const { return m_error; }

    static QString binary()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/../App/pellorin");
    }

    void pressShortcut()
    {
        const std::vector<xcb_keycode_t> keys{keycode(XK_Control_L), keycode(XK_Alt_L), keycode(XK_v)};
        for (xcb_keycode_t key : keys)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }

    // Starts the command the way a desktop's key binding does: spawned, not waited for.
    void runCommand(const char* url)
    {
        std::vector<char*> environment;
        for (std::string& entry : m_spawnEnvironment)
            environment.push_back(entry.data());
        environment.push_back(nullptr);
        const std::string program = binary().toStdString();
        char* arguments[] = {const_cast<char*>("pellorin"), const_cast<char*>(url), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environment.data()) == 0)
            m_commands.push_back(pid);
        posix_spawn_file_actions_destroy(&actions);
    }

    // Triggers and answers whether a panel was mapped and painted within the time; its time in m_last.
    template <typename Trigger>
    bool openWith(Trigger trigger, int timeoutMs)
    {
        drain();
        const Clock::time_point start = Clock::now();
        trigger();
        const std::optional<xcb_window_t> mapped = waitFor(XCB_MAP_NOTIFY, start, timeoutMs);
        if (!mapped)
            return false;
        while (millisecondsSince(start) < timeoutMs) {
            if (painted(*mapped)) {
                m_last = millisecondsSince(start);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    // Closes the panel with the trigger and waits until the program has settled after it.
    template <typename Trigger>
    bool close(Trigger trigger)
    {
        drain();
        const Clock::time_point start = Clock::now();
        trigger();
        const bool unmapped = waitFor(XCB_UNMAP_NOTIFY, start, openTimeoutMs).has_value();
        reap();
        // The program lets go of the keyboard and gives pages back after hiding.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        return unmapped;
    }

    double last() const { return m_last; }

private:
    // The program's first opening of the panel is a cold one (fonts, the window itself) and may take
    // seconds on a loaded machine; it is made with commands, whose hide is the same whatever the panel's
    // state. The shortcut is taken a moment after the program starts: it is pressed until it opens the
    // panel, and after a press that opened nothing in time the panel is hidden by command, so that a press
    // the program took late can't leave the panel open for the first round to close instead of open.
    bool becomeReady()
    {
        const QString socket = m_runtime.path() + QStringLiteral("/pellorin.socket");
        const Clock::time_point started = Clock::now();
        while (!QFile::exists(socket)) {
            if (m_program.state() != QProcess::Running || millisecondsSince(started) > 60000) {
                m_error = QStringLiteral("the program did not start");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!openWith([this] { runCommand("pellorin://show"); }, 60000) ||
            !close([this] { runCommand("pellorin://hide"); })) {
            m_error = QStringLiteral("the panel did not open and close by command");
            return false;
        }
        while (millisecondsSince(started) < 120000) {
            if (openWith([this] { pressShortcut(); }, 5000)) {
                if (close([this] { pressShortcut(); }))
                    return true;
                m_error = QStringLiteral("the shortcut opened the panel but did not close it");
                return false;
            }
            runCommand("pellorin://hide");
            reap();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        m_error = QStringLiteral("the shortcut never opened the panel");
        return false;
    }

    xcb_keycode_t keycode(xcb_keysym_t symbol)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, symbol);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    std::optional<xcb_window_t> waitFor(uint8_t type, Clock::time_point start, int timeoutMs)
    {
        while (millisecondsSince(start) < timeoutMs) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
            if (!event) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            const uint8_t kind = event->response_type & 0x7f;
            std::optional<xcb_window_t> window;
            if (kind == type && type == XCB_MAP_NOTIFY)
                window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            else if (kind == type && type == XCB_UNMAP_NOTIFY)
                window = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
            std::free(event);
            if (window)
                return window;
        }
        return std::nullopt;
    }

    // Whether the middle row of the window's place on the root shows anything but black.
    bool painted(xcb_window_t window)
    {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!geometry)
            return false;
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root->root, 0, 0), nullptr);
        const int width = geometry->width;
        const int y = geometry->height / 2;
        std::free(geometry);
        if (!origin)
            return false;
        const int x0 = origin->dst_x, y0 = origin->dst_y + y;
        std::free(origin);
        xcb_get_image_reply_t* image =
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root->root,
                                              int16_t(x0), int16_t(y0), uint16_t(std::max(1, width)), 1, ~0u),
                                nullptr);
        if (!image)
            return false;
        const uint8_t* data = xcb_get_image_data(image);
        const int length = xcb_get_image_data_length(image);
        const bool drawn = std::any_of(data, data + length, [](uint8_t byte) { return byte != 0; });
        std::free(image);
        return drawn;
    }

    void reap()
    {
        for (pid_t pid : m_commands)
            ::waitpid(pid, nullptr, 0);
        m_commands.clear();
    }

    PellorinTest::XvfbSession m_display;
    QTemporaryDir m_folder;
    // A socket's path must fit in 108 bytes, which one under the smoke run's folder in the build tree may
    // not. QTemporaryDir makes it readable by its user alone.
    QTemporaryDir m_runtime{QStringLiteral("/tmp/pellorin-toggle-XXXXXX")};
    QProcessEnvironment m_environment;
    std::vector<std::string> m_spawnEnvironment;
    QProcess m_program;
    std::vector<pid_t> m_commands;
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_root = nullptr;
    xcb_key_symbols_t* m_symbols = nullptr;
    double m_last = 0;
    QString m_error;
};

// Made once for both benchmarks, and ended as the process ends, while the application object (which is
// never destroyed) still exists: it stops the program and the display and removes its folders, the one in
// /tmp included.
Environment* environment()
{
    static int argc = 1;
    static char name[] = "ToggleLatencyBenchmark";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    static Environment* made = [] {
        auto* e = new Environment;
        if (!e->start())
            std::fprintf(stderr, "ToggleLatencyBenchmark: %s\n", qPrintable(e->error()));
        std::atexit([] { delete made; });
        return e;
    }();
    return made->error().isEmpty() ? made : nullptr;
}

template <typename Trigger>
std::vector<double> measure(benchmark::State& state, Trigger trigger)
{
    Environment* e = environment();
    if (!e) {
        state.SkipWithError("no private display or program");
        return {};
    }
    std::vector<double> samples;
    for (auto _ : state) {
        if (!e->openWith([&] { trigger(*e); }, openTimeoutMs)) {
            const std::string why = "the panel did not open in round " + std::to_string(samples.size() + 1);
            state.SkipWithError(why.c_str());
            return {};
        }
        samples.push_back(e->last());
        state.SetIterationTime(e->last() / 1000.0);
        if (!e->close([&] { trigger(*e); })) {
            const std::string why = "the panel did not close in round " + std::to_string(samples.size());
            state.SkipWithError(why.c_str());
            return {};
        }
    }
    state.counters["p50_ms"] = percentile(samples, 0.5);
    state.counters["p90_ms"] = percentile(samples, 0.9);
    return samples;
}

void BM_FirstPaintFromShortcut(benchmark::State& state)
{
    const std::vector<double> samples = measure(state, [](Environment& e) { e.pressShortcut(); });
    if (!samples.empty())
        shortcutMedianMs = percentile(samples, 0.5);
}

void BM_FirstPaintFromCommand(benchmark::State& state)
{
    const std::vector<double> samples =
        measure(state, [](Environment& e) { e.runCommand("pellorin://toggle"); });
    if (!samples.empty() && shortcutMedianMs > 0)
        state.counters["over_shortcut"] = percentile(samples, 0.5) / shortcutMedianMs;
}

} // namespace

BENCHMARK(BM_FirstPaintFromShortcut)->Iterations(rounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaintFromCommand)->Iterations(rounds)->UseManualTime()->Unit(benchmark::kMillisecond);
