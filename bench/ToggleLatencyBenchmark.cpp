#include "TestSupport/ChildLifetime.h"
#include "TestSupport/XvfbSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

// The history panel's first paint, from the moment the user asks for it, on the real program under a private
// Xvfb with openbox: once from its own global shortcut (Ctrl+Alt+V, sent with XTEST) and once from
// `pellorin pellorin://toggle` started as a desktop's key binding would start it. "First paint" is the first
// moment the panel's place on the screen shows something else than the black root behind it. The goal: the
// command within 1.5 times the shortcut's time. Reports p50, p95 and the largest time of each. On a loaded
// machine the command's time is mostly the loading of the program and its libraries: compare it with
// `time pellorin --version` taken at the same moment.
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void reportPercentiles(benchmark::State& state, std::vector<double> samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double p) {
        return samples[std::min(samples.size() - 1, size_t(p * double(samples.size())))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = samples.back();
}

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
        for (const char* folder : {"data", "config/Pellorin", "state", "cache", "runtime", "home"})
            QDir().mkpath(root + u'/' + QLatin1String(folder));
        QFile::setPermissions(root + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.insert(QStringLiteral("PELLORIN_REPORT_ENDPOINT"), QString());
        m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        PellorinTest::endWithParent(m_program);
        m_program.setProcessEnvironment(m_environment);
        m_program.start(binary(), {});
        if (!m_program.waitForStarted(10000)) {
            m_error = QStringLiteral("%1 does not start").arg(binary());
            return false;
        }
        // Ready once its shortcut opens the panel; it grabs the keys a moment after it starts.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            if (openWith([this] { pressShortcut(); }, 1000)) {
                close();
                return true;
            }
        }
        m_error = QStringLiteral("the panel never opened");
        return false;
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

    // Starts the command without waiting for it: the desktop's key binding does not wait either.
    void runCommand(const QString& url)
    {
        auto* command = new QProcess;
        command->setProcessEnvironment(m_environment);
        command->start(binary(), {url});
        m_commands.emplace_back(command);
    }

    // Triggers and answers whether a panel was mapped and painted within the time; its time in m_last.
    template <typename Trigger>
    bool openWith(Trigger trigger, int timeoutMs)
    {
        drain();
        const Clock::time_point start = Clock::now();
        trigger();
        const std::optional<xcb_window_t> mapped = waitFor(XCB_MAP_NOTIFY, timeoutMs);
        if (!mapped)
            return false;
        m_panel = *mapped;
        while (millisecondsSince(start) < timeoutMs) {
            if (painted(*mapped)) {
                m_last = millisecondsSince(start);
                return true;
            }
        }
        return false;
    }

    void close()
    {
        drain();
        pressShortcut();
        waitFor(XCB_UNMAP_NOTIFY, 5000);
        reap();
        // The program settles after hiding (the panel's animation, a page given back).
        QThread::msleep(250);
    }

    double last() const { return m_last; }

private:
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

    std::optional<xcb_window_t> waitFor(uint8_t type, int timeoutMs)
    {
        const Clock::time_point start = Clock::now();
        while (millisecondsSince(start) < timeoutMs) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
            if (!event) {
                QThread::usleep(100);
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
        for (auto& command : m_commands)
            command->waitForFinished(5000);
        m_commands.clear();
    }

    PellorinTest::XvfbSession m_display;
    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;
    QProcess m_program;
    std::vector<std::unique_ptr<QProcess>> m_commands;
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_root = nullptr;
    xcb_key_symbols_t* m_symbols = nullptr;
    xcb_window_t m_panel = XCB_NONE;
    double m_last = 0;
    QString m_error;
};

// Made once for both benchmarks and never destroyed before the process ends: Qt's objects must outlive them.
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
        return e;
    }();
    return made->error().isEmpty() ? made : nullptr;
}

template <typename Trigger>
void measure(benchmark::State& state, Trigger trigger)
{
    Environment* e = environment();
    if (!e) {
        state.SkipWithError("no private display or program");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        if (!e->openWith([&] { trigger(*e); }, 5000)) {
            state.SkipWithError("the panel did not open");
            return;
        }
        samples.push_back(e->last());
        state.SetIterationTime(e->last() / 1000.0);
        e->close();
    }
    reportPercentiles(state, samples);
}

void BM_FirstPaintFromShortcut(benchmark::State& state)
{
    measure(state, [](Environment& e) { e.pressShortcut(); });
}

void BM_FirstPaintFromCommand(benchmark::State& state)
{
    measure(state, [](Environment& e) { e.runCommand(QStringLiteral("pellorin://toggle")); });
}

} // namespace

BENCHMARK(BM_FirstPaintFromShortcut)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaintFromCommand)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
