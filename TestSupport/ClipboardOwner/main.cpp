// A clipboard owner for the X11 tests and the capture benchmark: offers several targets at once, and can
// stall, die or copy again and again on request. It prints "ready" once it owns the clipboard.
//
//   --offer FORMAT=TEXT        offer TEXT under FORMAT (repeatable, in order)
//   --offer-hex FORMAT=HEX     offer raw bytes (FORMAT may hold '=' itself: the last one ends it)
//   --offer-list FILE          offer each format a recorded target list names, one a line, each holding
//                              its own name as data (the targets this program answers itself are skipped;
//                              a list with text gets "text/plain", from which Qt answers the text targets)
//   --offer-size FORMAT=N      offer N bytes of 'x' (large offers travel by INCR)
//   --empty                    own the clipboard with no targets at all
//   --stall                    answer the target list, never the data
//   --exit-on-data             exit when asked for data, before answering
//   --exit-mid-transfer        exit shortly after the first data answer began (mid-INCR)
//   --again MS=TEXT            MS ms after the first request for the offer arrived, own the clipboard again
//                              with "text/plain" TEXT
//   --window CLASS             show a window with WM_CLASS CLASS and make it active
//   --repeat N --interval-ms M own the clipboard N times with "copy <i>", each kept at least M ms, printing
//                              "owned <i> <ns>" (steady clock)
//   --say-asked                print "asked" when the first selection request arrives
//   --targets-as-string        answer the target list with type STRING instead of ATOM (its bytes still
//                              name the offered targets)
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QSet>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <QWidget>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

struct Options {
    QList<std::pair<QString, QByteArray>> offers;
    bool empty = false;
    bool stall = false;
    bool exitOnData = false;
    bool exitMidTransfer = false;
    QByteArray windowClass;
    int againMs = -1;
    QByteArray againText;
    int repeat = 0;
    int intervalMs = 10;
    bool sayAsked = false;
    bool targetsAsString = false;
};

class OwnerData : public QMimeData {
public:
    OwnerData(const Options& options)
        : m_options(options)
    {
    }
    QStringList formats() const override
    {
        QStringList result;
        for (const auto& offer : m_options.offers)
            result.append(offer.first);
        return result;
    }
    bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        if (m_options.stall) {
            std::fputs("stalling\n", stdout);
            std::fflush(stdout);
            for (;;)
                QThread::sleep(3600);
        }
        if (m_options.exitOnData)
            _exit(0);
        if (m_options.exitMidTransfer) {
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                _exit(0);
            }).detach();
        }
        for (const auto& offer : m_options.offers) {
            if (offer.first == format)
                return offer.second;
        }
        return {};
    }

private:
    const Options& m_options;
};

void setWindowClass(QWidget& window, const QByteArray& windowClass)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const QByteArray value = windowClass + '\0' + windowClass + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                        XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(value.size()),
                        value.constData());
    xcb_flush(c);
    xcb_disconnect(c);
}

// Calls back once, when the first selection request reaches this program.
class FirstRequestFilter : public QAbstractNativeEventFilter {
public:
    explicit FirstRequestFilter(std::function<void()> onFirst)
        : m_onFirst(std::move(onFirst))
    {
    }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (m_onFirst && eventType == "xcb_generic_event_t" &&
            (static_cast<xcb_generic_event_t*>(message)->response_type & 0x7f) == XCB_SELECTION_REQUEST)
            std::exchange(m_onFirst, nullptr)();
        return false;
    }

private:
    std::function<void()> m_onFirst;
};

// Answers requests for the target list itself, with the atoms of the offer under the type STRING.
class StringTargetsFilter : public QAbstractNativeEventFilter {
public:
    explicit StringTargetsFilter(QStringList formats)
        : m_formats(std::move(formats))
    {
    }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if (eventType != "xcb_generic_event_t" || (event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return false;
        auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        if (request->target != atom(c, "TARGETS"))
            return false;
        QList<uint32_t> atoms;
        for (const QString& format : m_formats)
            atoms.append(atom(c, format.toUtf8()));
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, XCB_ATOM_STRING,
                            32, static_cast<uint32_t>(atoms.size()), atoms.constData());
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = request->property;
        xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(c);
        return true;
    }

private:
    static uint32_t atom(xcb_connection_t* c, const QByteArray& name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
        const uint32_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }
    QStringList m_formats;
};

long long steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        const auto split = [&](const QString& spec, bool atLast = false) {
            const qsizetype equals =
                atLast ? spec.lastIndexOf(QLatin1Char('=')) : spec.indexOf(QLatin1Char('='));
            return std::pair<QString, QString>(spec.left(equals), spec.mid(equals + 1));
        };
        if (arg == QLatin1String("--offer")) {
            const auto [format, text] = split(next);
            options.offers.append({format, text.toUtf8()});
            ++i;
        } else if (arg == QLatin1String("--offer-hex")) {
            const auto [format, hex] = split(next, true);
            options.offers.append({format, QByteArray::fromHex(hex.toLatin1())});
            ++i;
        } else if (arg == QLatin1String("--offer-list")) {
            QFile list(next);
            if (!list.open(QIODevice::ReadOnly) || list.size() > 1024 * 1024) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(next));
                return 2;
            }
            static const QSet<QByteArray> ownTargets{"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"};
            static const QSet<QByteArray> textTargets{"UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT"};
            bool hasText = false;
            for (const QByteArray& line : list.readAll().split('\n')) {
                const QByteArray name = line.trimmed();
                if (name.isEmpty() || ownTargets.contains(name))
                    continue;
                // Qt answers the X11 text targets from its "text/plain" format only.
                if (!hasText && (textTargets.contains(name) || name.startsWith("text/plain"))) {
                    options.offers.append({QStringLiteral("text/plain"), "copied text"});
                    hasText = true;
                }
                options.offers.append({QString::fromUtf8(name), name});
            }
            ++i;
        } else if (arg == QLatin1String("--offer-size")) {
            const auto [format, size] = split(next);
            options.offers.append({format, QByteArray(size.toLongLong(), 'x')});
            ++i;
        } else if (arg == QLatin1String("--empty")) {
            options.empty = true;
        } else if (arg == QLatin1String("--stall")) {
            options.stall = true;
        } else if (arg == QLatin1String("--exit-on-data")) {
            options.exitOnData = true;
        } else if (arg == QLatin1String("--exit-mid-transfer")) {
            options.exitMidTransfer = true;
        } else if (arg == QLatin1String("--again")) {
            const auto [ms, text] = split(next);
            options.againMs = ms.toInt();
            options.againText = text.toUtf8();
            ++i;
        } else if (arg == QLatin1String("--window")) {
            options.windowClass = next.toUtf8();
            ++i;
        } else if (arg == QLatin1String("--say-asked")) {
            options.sayAsked = true;
        } else if (arg == QLatin1String("--targets-as-string")) {
            options.targetsAsString = true;
        } else if (arg == QLatin1String("--repeat")) {
            options.repeat = next.toInt();
            ++i;
        } else if (arg == QLatin1String("--interval-ms")) {
            options.intervalMs = next.toInt();
            ++i;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", qPrintable(arg));
            return 2;
        }
    }

    QWidget window;
    if (!options.windowClass.isEmpty()) {
        window.resize(200, 100);
        window.setWindowTitle(QString::fromUtf8(options.windowClass));
        // Qt names the window's class after the application when it creates the window.
        QCoreApplication::setApplicationName(QString::fromUtf8(options.windowClass));
        window.show();
        setWindowClass(window, options.windowClass);
        window.activateWindow();
    }

    FirstRequestFilter asked([] {
        std::fputs("asked\n", stdout);
        std::fflush(stdout);
    });
    if (options.sayAsked)
        app.installNativeEventFilter(&asked);
    QStringList offered;
    for (const auto& offer : options.offers)
        offered.append(offer.first);
    StringTargetsFilter stringTargets(offered);
    if (options.targetsAsString)
        app.installNativeEventFilter(&stringTargets);

    QClipboard* clipboard = QGuiApplication::clipboard();
    if (options.repeat > 0) {
        int index = 0;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(options.intervalMs);
        // Counted from the end of each copy: a fixed rate would make up for a late tick with the next
        // copy at once, and a copy replaced within a fraction of a millisecond is no copy at that spacing.
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (index >= options.repeat) {
                timer.stop();
                std::fputs("done\n", stdout);
                std::fflush(stdout);
                return;
            }
            auto* data = new QMimeData;
            data->setData(QStringLiteral("text/plain"), "copy " + QByteArray::number(index));
            const long long at = steadyNanoseconds();
            clipboard->setMimeData(data, QClipboard::Clipboard);
            std::printf("owned %d %lld\n", index, at);
            std::fflush(stdout);
            ++index;
            timer.start();
        });
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        // Starts on the first line of input, so the watcher is in place before the first copy.
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 0;
        timer.start();
        return app.exec();
    }

    if (!options.offers.isEmpty() || options.empty)
        clipboard->setMimeData(new OwnerData(options), QClipboard::Clipboard);
    // Counted from the first request rather than from the claim, so that how long this program itself
    // took to start serving does not eat into the time its offer stays.
    FirstRequestFilter firstRequest([&] {
        QTimer::singleShot(options.againMs, Qt::PreciseTimer, [&] {
            auto* data = new QMimeData;
            data->setData(QStringLiteral("text/plain"), options.againText);
            clipboard->setMimeData(data, QClipboard::Clipboard);
            std::fputs("again\n", stdout);
            std::fflush(stdout);
        });
    });
    if (options.againMs >= 0)
        app.installNativeEventFilter(&firstRequest);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return app.exec();
}
