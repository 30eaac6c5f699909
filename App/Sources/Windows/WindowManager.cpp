/*
 * Makes, shows and disposes of the settings, tour and editor windows. A show call makes its window
 * if needed, watches it for closing, and presents it with or without the keyboard focus. A close
 * seen by the event filter is checked one event-loop turn later; if the window is really hidden,
 * its field is cleared and it is retired for deferred deletion. The editor and a finished tour are
 * closed by the manager itself, which clears the field first so that the later check finds nothing
 * to do.
 */
#include "Windows/WindowManager.h"

#include "Settings/SettingsView.h"
#include "PellorinStorage/ClipEditing.h"
#include "Windows/OnboardingView.h"
#include "Windows/TextEditorView.h"
#include "Windows/TourStep.h"
#include "Support/AppSettings.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorSettingsUI/OnboardingFlow.h"
#include "VelmorSettingsUI/OnboardingShell.h"

#include "VelmorSettingsUI/SettingsNavigation.h"
#include "VelmorSettingsUI/SettingsShell.h"
#include "VelmorSettingsUI/SettingsWindow.h"
#include "VelmorSettingsUI/WindowFrameAutosave.h"
#include "VelmorSystem/AppWindows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QCursor>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace Pellorin {

const QString WindowManager::settingsAutosaveName = QStringLiteral("PellorinSettings");

namespace {
// Centres the window on the screen under the pointer, cut down to that screen when it is smaller (a
// laptop at twice the scale), so that neither its title bar nor its bottom is out of reach.
void centre(QWidget* window)
{
    // Lets the layout settle the size first, since everything below is computed from
    // window->size().
    window->adjustSize();
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    // The pointer can be at a position no screen covers; the primary screen stands in then.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = Velmor::WindowFrameAutosave::usableArea(screen->availableGeometry());
    // Each dimension is cut on its own: a 700 by 900 window on a usable area of 1280 by 680
    // becomes 700 by 680.
    QRect frame(QPoint(0, 0), window->size().boundedTo(area.size()));
    frame.moveCenter(area.center());
    if (frame.size() != window->size()) {
        // setGeometry() cannot go below the minimum size, so the limits have to shrink first.
        // Equal minimum and maximum mean a fixed-size window, which stays fixed at the smaller
        // size.
        if (window->minimumSize() == window->maximumSize())
            window->setFixedSize(frame.size());
        else
            window->setMinimumSize(window->minimumSize().boundedTo(frame.size()));
    }
    window->setGeometry(frame);
}
} // namespace

WindowManager::WindowManager(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_settingsNavigation(std::make_unique<Velmor::SettingsNavigation>(SettingsView::startSection()))
    , m_onboardingFlow(TourSteps::makeFlow())
{
}

// Deletes the windows at once, while the navigation and the flow their content refers to still
// exist; members are destroyed only after this body. Retired windows whose deferred deletion
// already ran are null here, and deleting null does nothing.
WindowManager::~WindowManager()
{
    for (QWidget* window : {m_settingsWindow.data(), m_onboardingWindow.data(), m_editorWindow.data()}) {
        if (window) {
            window->removeEventFilter(this);
            delete window;
        }
    }
    for (const QPointer<QWidget>& window : std::as_const(m_retired))
        delete window.data();
}

void WindowManager::retire(QWidget* window)
{
    window->removeEventFilter(this);
    // Drops the entries of windows deleted since the last call, so the list does not grow with
    // every window closed.
    m_retired.removeAll(nullptr);
    m_retired.append(window);
    // Deferred: the window may be closing from inside one of its own buttons.
    window->deleteLater();
}

void WindowManager::present(QWidget* window, bool takeFocus)
{
    if (takeFocus) {
        m_services.appWindows.show(window);
        return;
    }
    // Shown in front without taking the keyboard from the application the user is in.
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->show();
    window->raise();
    // Set for this one show only; left on, it would also keep a later show from activating the
    // window.
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    m_services.appWindows.track(window);
}

// Called once for each window, when it is made. A second call would add the same shortcuts again,
// and Qt treats a key with two matching shortcuts as ambiguous and triggers neither close.
void WindowManager::watch(QWidget* window, Escape escape)
{
    window->installEventFilter(this);
    // Ctrl+W closes the window the way its title-bar button does, and so does Escape where the window has
    // no other use for it. A control that takes Escape while it works (the shortcut recorder) keeps it.
    QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    if (escape == Escape::closes)
        keys.append(QKeySequence(Qt::Key_Escape));
    for (const QKeySequence& key : keys) {
        auto* close = new QShortcut(key, window, window, &QWidget::close);
        close->setContext(Qt::WindowShortcut);
    }
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close) {
        auto* window = qobject_cast<QWidget*>(watched);
        // The close may still be refused by the window itself: look once it is handled.
        QPointer<QWidget> guard = window;
        // By the time this runs the window may be deleted, which empties the guard, or visible
        // again because it refused the close or was shown anew; in each case it is kept out of
        // windowClosed().
        QTimer::singleShot(0, this, [this, guard] {
            if (guard && !guard->isVisible())
                windowClosed(guard);
        });
    }
    return QObject::eventFilter(watched, event);
}

void WindowManager::windowClosed(QWidget* window)
{
    bool ours = false;
    for (QPointer<QWidget>* field : {&m_settingsWindow, &m_onboardingWindow, &m_editorWindow}) {
        if (*field == window) {
            *field = nullptr;
            ours = true;
        }
    }
    // A window no field holds was already retired by finishOnboarding() or closeEditor(), so it is
    // not retired twice.
    if (ours)
        retire(window);
}

void WindowManager::showSettings()
{
    if (!m_settingsWindow) {
        m_settingsWindow = makeSettingsWindow();
        watch(m_settingsWindow, Escape::closes);
    }
    present(m_settingsWindow, true);
}

QWidget* WindowManager::makeSettingsWindow()
{
    return Velmor::SettingsWindow::make(m_services.makeSettings(*m_settingsNavigation),
                                        tr("Pellorin Settings"), QSize(settingsWidth, settingsHeight),
                                        QSize(settingsMinimumWidth, settingsMinimumHeight),
                                        settingsAutosaveName);
}

void WindowManager::showOnboarding(bool restart, bool takeFocus)
{
    // The flow belongs to the manager, so the restart applies to a tour window that is already
    // open as well as to one made below.
    if (restart)
        m_onboardingFlow->restart();
    if (!m_onboardingWindow) {
        auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                Qt::CustomizeWindowHint);
        window->setObjectName(QStringLiteral("OnboardingWindow"));
        window->setWindowTitle(tr("Welcome to Pellorin"));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        QPointer<WindowManager> manager = this;
        layout->addWidget(new OnboardingView(m_services.onboarding, *m_onboardingFlow, [manager] {
            if (manager)
                manager->finishOnboarding();
        }));
        // Fixed before centring, because centre() reads the limits to decide whether a cut-down
        // window must stay fixed.
        window->setFixedSize(Velmor::OnboardingShell::size);
        centre(window);
        m_onboardingWindow = window;
        watch(window, Escape::closes);
    }
    present(m_onboardingWindow, takeFocus);
}

void WindowManager::finishOnboarding()
{
    // Read before the flag is set on the next line; afterwards a first completion could not be
    // told from a repeated one.
    const bool completedBefore = m_services.settings.hasCompletedOnboarding();
    m_services.settings.setHasCompletedOnboarding(true);
    Velmor::Log::info(QStringLiteral("Welcome tour finished"));
    if (m_onboardingWindow) {
        QWidget* window = m_onboardingWindow;
        // Cleared before close(): the filter is still installed and queues a windowClosed() check,
        // which then matches no field.
        m_onboardingWindow = nullptr;
        window->close();
        retire(window);
    }
    // Only the first completion ends in the panel; a tour started again from the menu just closes.
    if (!completedBefore)
        m_services.showPanel();
}

// Reached from the editor's own onClose and before a new editor opens; does nothing when none is
// open. Removing the filter before close() means no later check is queued for this window.
void WindowManager::closeEditor()
{
    if (!m_editorWindow)
        return;
    QWidget* window = m_editorWindow;
    m_editorWindow = nullptr;
    window->removeEventFilter(this);
    window->close();
    retire(window);
}

void WindowManager::showTextEditor(const std::optional<ClipItem>& item,
                                   const std::optional<QUuid>& pinboardID, bool takeFocus)
{
    closeEditor();

    TextEditorView::Start start;
    start.item = item;
    // The list applies to new texts only; when an item is given, the pinboardID argument is
    // ignored.
    start.pinboardID = item ? std::nullopt : pinboardID;
    if (item) {
        start.title = item->title.value_or(QString());
        try {
            start.text = m_services.store.plainText(item->id).value_or(item->previewText);
        } catch (const std::exception&) {
            start.text = item->previewText;
        }
    }

    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                            Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    window->setObjectName(QStringLiteral("TextEditorWindow"));
    window->setWindowTitle(item ? tr("Edit Text") : tr("New Text"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the window to its content's size hint: it follows the layout when that changes, and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QPointer<WindowManager> manager = this;
    auto* view = new TextEditorView(
        TextEditorView::Store::from(m_services.store), std::move(start),
        [manager] {
            if (manager)
                manager->closeEditor();
        },
        [manager] {
            // The beep service may be left empty, and calling an empty std::function throws.
            if (manager && manager->m_services.beep)
                manager->m_services.beep();
        });
    layout->addWidget(view);
    centre(window);
    m_editorWindow = window;
    // Only Ctrl+W is bound here; Escape is left to the editor.
    watch(window, Escape::isTheWindows);
    present(window, takeFocus);
    // Puts the cursor in the text rather than the title. When takeFocus is false this does not
    // activate the window; it only decides which field gets the keyboard once the user does.
    view->textArea()->setFocus();
}

} // namespace Pellorin
