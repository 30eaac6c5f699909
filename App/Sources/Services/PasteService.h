#pragma once

#include "PellorinCore/ClipItem.h"
#include "PellorinCore/ClipRepresentation.h"
#include "Services/ClipWriter.h"
#include "Services/PasteClock.h"
#include "VelmorDiagnostics/Error.h"
#include "VelmorSystem/SystemPermission.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace Platform {
class AppPresence;
class KeyEventPoster;
class PermissionServices;
class Pasteboard;
class Workspace;
} // namespace Platform

namespace Pellorin {

class AppSettings;
class KeyboardLayout;
class ClipEditing;
class ClipReading;
class PasteboardMonitor;

// The only writer of history items to the clipboard: turns a choice of items into clipboard contents
// and, when the program may post events, into a synthetic Ctrl+V in the application in front. A paste
// of mixed items goes out in batches, each written and then pasted, with fixed waits in between so the
// target has read one batch before the next replaces it. GUI thread only; payloads are built on a
// worker thread so that reading large stored payloads never blocks the interface.
class PasteService : public QObject, public ClipWriter {
    Q_OBJECT
public:
    // The waits of a paste. The first keystroke waits longer when the program had to hide itself first,
    // so that the previous application is in front again when Ctrl+V arrives.
    struct Timing {
        static constexpr std::chrono::milliseconds firstKeystroke{60};
        static constexpr std::chrono::milliseconds firstKeystrokeAfterHiding{180};
        static constexpr std::chrono::milliseconds betweenBatches{250};
        static constexpr std::chrono::milliseconds beforeRestore{400};
        // X11 targets fetch the data only after the key press: the contents are replaced (next batch,
        // the stack's head) no sooner than the target's fetches after the keystroke have stopped, or this
        // long after the keystroke, whichever comes first. The waits above are the minimums.
        static constexpr std::chrono::milliseconds fetchLimit{1000};
    };

    class PasteError : public Velmor::Error {
    public:
        enum Code { contentMissing = 1 };
        explicit PasteError(Code code);
    };

    using Group = QList<ClipRepresentation>;
    // One clipboard write: several text items joined into one text, or each item's stored representations.
    using Payload = std::variant<QString, QList<Group>>;

    // What the service works through; every one outlives the service.
    struct Parts {
        std::shared_ptr<ClipEditing> store;
        // The capture's monitor: the service writes nothing over a change it has not read, and has it
        // skip the service's own writes.
        PasteboardMonitor& monitor;
        Platform::Pasteboard& pasteboard;
        Platform::AppPresence& presence;
        Platform::PermissionServices& permissions;
        // Where the keystroke goes, and the layout its key code comes from.
        Platform::KeyEventPoster& keyEventPoster;
        KeyboardLayout& layout;
        // What is in front: a terminal is given its own paste keystroke.
        Platform::Workspace& workspace;
        const AppSettings& settings;
    };

    // Without a clock, the program's (SystemPasteClock on the parts' pasteboard).
    explicit PasteService(Parts parts, std::unique_ptr<PasteClock> clock = nullptr,
                          QObject* parent = nullptr);
    ~PasteService() override;

    // Pastes the items in order into the application in front; without a flag, the plain-text default
    // at the time of the call. Cancels the paste in progress. Returns at once.
    void paste(const QList<ClipItem>& items, std::optional<bool> plainText = std::nullopt);
    // Puts the items on the clipboard without a keystroke. Returns at once.
    void copy(const QList<ClipItem>& items, bool plainText);
    void writeToPasteboard(const QList<ClipItem>& items, bool plainText, bool markUsed, bool onlyIfUpToDate,
                           std::function<void(bool written)> done) override;

    // Throws the store's errors and PasteError::contentMissing. Safe on any thread.
    static Payload payload(const QList<ClipItem>& items, const ClipReading& store);
    // All items at once when they are all text-like (or at most one); otherwise consecutive text-like
    // items share a batch and every other item is a batch of its own, order kept.
    static QList<QList<ClipItem>> batches(const QList<ClipItem>& items);

    static QString copiedHint();

    // Whether a paste is in progress (its task not yet ended).
    bool isPasting() const { return m_pasteTask != nullptr; }

signals:
    // An item could not be pasted or copied: to be told to the user.
    void failed(const QString& operation, const std::exception& error);
    // The items were copied but not pasted (no access to post events): the user pastes them.
    void hintRequested(const QString& text);
    // After each batch is written, just before its Ctrl+V.
    void willSimulatePaste();
    // Once, after the last Ctrl+V of a paste has had time to be read.
    void didSimulatePaste();

private:
    struct PasteTask;

    void runWithPermission(const std::shared_ptr<PasteTask>& task);
    void pasteBatch(const std::shared_ptr<PasteTask>& task, qsizetype index);
    void sendBatch(const std::shared_ptr<PasteTask>& task, qsizetype index);
    void runWithoutPermission(const std::shared_ptr<PasteTask>& task);
    void sleep(const std::shared_ptr<PasteTask>& task, std::chrono::milliseconds duration,
               std::function<void()> then);
    // Waits for the target to fetch what the latest keystroke pasted, at most until fetchLimit after it.
    void awaitFetch(const std::shared_ptr<PasteTask>& task, std::chrono::milliseconds waited,
                    std::function<void()> then);
    void suspend(const std::shared_ptr<PasteTask>& task,
                 const std::function<void(std::function<void()> wake)>& start, std::function<void()> then);
    void cancel(const std::shared_ptr<PasteTask>& task);
    void finish(const std::shared_ptr<PasteTask>& task);
    void writePayload(const QList<ClipItem>& items, const Payload& payload, bool plainText, bool markUsed,
                      bool onlyIfUpToDate, const std::function<void(bool)>& done);

    Parts m_parts;
    std::unique_ptr<PasteClock> m_clock;
    std::shared_ptr<PasteTask> m_pasteTask;
    // Builds payloads and records uses off the GUI thread. The service's own, so that its destruction
    // waits for them: a use is recorded whole or not begun.
    QThreadPool m_workers;
};

} // namespace Pellorin
