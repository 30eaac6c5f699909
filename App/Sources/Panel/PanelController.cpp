#include "Panel/PanelController.h"

#include "Panel/PanelActions.h"
#include "Panel/PanelCommands.h"
#include "Support/AppSettings.h"
#include "Panel/CardStrip.h"
#include "Support/AppShortcuts.h"
#include "Panel/ClipDrag.h"
#include "Panel/ClipDragMimeData.h"
#include "Panel/DragPreview.h"
#include "Panel/PanelView.h"
#include "Panel/PanelViewModel.h"
#include "Panel/SearchField.h"
#include "Platform/Accessibility/ReduceMotionSetting.h"
#include "Platform/Screens/DesktopWatch.h"
#include "Platform/Screens/Screens.h"
#include "PellorinPaste/KeyboardLayout.h"
#include "VelmorSystem/ScreenSelection.h"
#include "Preview/PreviewController.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorSystem/FloatingPanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QEasingCurve>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Pellorin {

using Velmor::Log;

namespace {

QRect moved(const QRect& frame, int dy)
{
    return frame.translated(0, dy);
}

QRect interpolated(const QRect& from, const QRect& to, double t)
{
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QRect(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                 mix(from.height(), to.height()));
}

} // namespace

PanelController::PanelController(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_panel = std::make_unique<Velmor::FloatingPanel>(
        m_services.screens, QRect(), Velmor::WindowLevel::statusBar, true, true, false, true, false, false);
    m_panel->setWindowTitle(QStringLiteral("Pellorin History"));
    m_viewModel = std::make_unique<PanelViewModel>(m_services.store, m_services.report);
    m_commands =
        std::make_unique<PanelCommands>(*m_viewModel, m_services.actions, [this] { return m_isVisible; });
    connect(m_commands.get(), &PanelCommands::hideRequested, this, &PanelController::hide);
    connect(m_commands.get(), &PanelCommands::previewToggleRequested, this, &PanelController::togglePreview);
    connect(m_commands.get(), &PanelCommands::previewCloseRequested, this, &PanelController::closePreview);
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    setContent(new PanelView(*m_viewModel, *this));

    // Every key the grab delivers passes the controller first.
    m_panel->installEventFilter(this);
    connect(m_panel.get(), &Velmor::FloatingPanel::keyboardGrabChanged, this, [this](bool grabbed) {
        // Only a hide releases the grab on purpose, and it clears isVisible first.
        if (!grabbed && m_isVisible)
            scheduleResignCheck();
        if (grabbed) {
            // The focus widget works as if its window were active, so the search field shows its caret.
            if (QWidget* focus = m_panel->focusWidget()) {
                QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
                QCoreApplication::sendEvent(focus, &focusIn);
            }
        }
    });
    if (m_services.desktopWatch) {
        connect(m_services.desktopWatch.get(), &Platform::DesktopWatch::pointerPressed, this,
                &PanelController::outsideClick);
        connect(m_services.desktopWatch.get(), &Platform::DesktopWatch::activeWindowChanged, this, [this] {
            if (m_isVisible)
                scheduleResignCheck();
        });
    }
    // The quit path never leaves the desktop without a keyboard.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { hide(); });
}

std::optional<QRect> PanelController::visibleFrameUnderMouse() const
{
    const auto screen = Velmor::ScreenSelection::underMouse(m_services.screens);
    return screen ? std::optional<QRect>(screen->visibleFrame) : std::nullopt;
}

std::optional<QRect> PanelController::visibleFrameAt(QPoint point) const
{
    for (const Platform::ScreenInfo& screen : m_services.screens.screens()) {
        if (screen.frame.contains(point))
            return screen.visibleFrame;
    }
    const auto main = m_services.screens.mainScreen();
    return main ? std::optional<QRect>(main->visibleFrame) : std::nullopt;
}

PanelController::~PanelController()
{
    if (m_animation)
        m_animation->stop();
    if (m_panel)
        m_panel->releaseKeyboardGrab();
    if (m_services.desktopWatch)
        m_services.desktopWatch->stop();
}

void PanelController::setContent(QWidget* content)
{
    if (content == m_content)
        return;
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content) {
        content->setParent(m_panel.get());
        m_panel->layout()->addWidget(content);
    }
}

int PanelController::panelHeight(double storedHeight, int visibleHeight)
{
    const double height = std::min(maximumScreenShare * visibleHeight,
                                   std::max(std::isfinite(storedHeight) ? storedHeight : 0.0, minimumHeight));
    return std::max(1, int(std::floor(height)));
}

QRect PanelController::targetFrame(const QRect& visibleFrame, double storedHeight)
{
    const int height = panelHeight(storedHeight, visibleFrame.height());
    return QRect(visibleFrame.left(), visibleFrame.top() + visibleFrame.height() - height,
                 visibleFrame.width(), height);
}

std::chrono::milliseconds PanelController::duration(std::chrono::milliseconds nominal) const
{
    return reducesMotion() ? std::chrono::milliseconds(0) : nominal;
}

bool PanelController::reducesMotion() const
{
    // Without a compositor the panel cannot fade, and a slide alone only flickers.
    return !m_panel->isTranslucent() || (m_services.reduceMotion && m_services.reduceMotion->isOn());
}

void PanelController::animate(const QRect& from, const QRect& to, double fromOpacity, double toOpacity,
                              std::chrono::milliseconds length, std::function<void()> done)
{
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
    }
    if (length.count() == 0) {
        m_panel->setGeometry(to);
        m_panel->setWindowOpacity(toOpacity);
        if (done)
            done();
        return;
    }
    m_panel->setGeometry(from);
    m_panel->setWindowOpacity(fromOpacity);
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(length.count()));
    animation->setEasingCurve(toOpacity > fromOpacity ? QEasingCurve::OutCubic : QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this, from, to, fromOpacity, toOpacity](const QVariant& v) {
                const double t = v.toDouble();
                m_panel->setGeometry(interpolated(from, to, t));
                m_panel->setWindowOpacity(fromOpacity + (toOpacity - fromOpacity) * t);
            });
    connect(animation, &QVariantAnimation::finished, this, [done = std::move(done)] {
        if (done)
            done();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PanelController::show(bool takeFocus)
{
    if (m_isVisible)
        return;
    const std::optional<QRect> visible = visibleFrameUnderMouse();
    if (!visible || visible->isEmpty())
        return;
    const QRect target = targetFrame(*visible, m_services.settings.panelHeight());
    m_panel->setSharingType(m_services.settings.hideDuringScreenSharing()
                                ? Velmor::WindowSharingType::none
                                : Velmor::WindowSharingType::readOnly);
    m_viewModel->prepareForShow();
    m_isVisible = true;
    m_handlesKeys = takeFocus;
    m_resizeGrabOffset = defaultResizeGrabOffset;
    ++m_hideGeneration; // a hide still animating no longer orders the panel out

    const std::chrono::milliseconds length = duration(showDuration);
    const QRect start = length.count() ? moved(target, slideDistance) : target;
    m_panel->setGeometry(start);
    m_panel->setWindowOpacity(length.count() ? 0.0 : 1.0);
    if (m_panel->isVisible())
        m_panel->requestKeyboardGrab(); // came back during its hide
    else
        m_panel->show();
    m_panel->raise();
    animate(start, target, length.count() ? 0.0 : 1.0, 1.0, length, {});
    startWatching();
    emit shown();
}

void PanelController::hide()
{
    if (!m_isVisible)
        return;
    m_isVisible = false;
    // First of all: the keys of a paste that follows must reach the application in front.
    m_panel->releaseKeyboardGrab();
    m_handlesKeys = false;
    m_resignCheckPending = false;
    closePreview();
    if (QWidget* focus = m_panel->focusWidget()) {
        QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(focus, &focusOut);
    }

    const quint64 generation = ++m_hideGeneration;
    const QRect from = m_panel->geometry();
    QPointer<PanelController> self(this);
    animate(from, moved(from, slideDistance), m_panel->windowOpacity(), 0.0, duration(hideDuration),
            [self, generation] {
                if (self && generation == self->m_hideGeneration && !self->m_isVisible)
                    self->finishHide();
            });
}

void PanelController::releaseCaches()
{
    if (auto* view = qobject_cast<PanelView*>(m_content); view && view->strip())
        view->strip()->releaseCaches();
}

void PanelController::finishHide()
{
    m_panel->hide();
    m_viewModel->didHide();
    emit hidden();
}

void PanelController::toggle()
{
    if (m_isVisible)
        hide();
    else
        show(true);
}

void PanelController::startWatching()
{
    if (m_services.desktopWatch && !m_services.desktopWatch->isRunning()) {
        // Kept running once started: stopping waits for the server, and hiding must never wait.
        if (!m_services.desktopWatch->start() && !std::exchange(m_saidWatchLimit, true))
            Log::info(QStringLiteral("Panel: clicks outside the panel cannot be watched; it hides on "
                                     "Escape, the shortcut or a paste"));
    }
}

void PanelController::outsideClick(const QPoint& position)
{
    if (!m_isVisible)
        return;
    const QRect frame(m_panel->screenPosition(), m_panel->size());
    if (frame.contains(position))
        return;
    // The preview's buttons and text are the panel's own.
    if (isPreviewVisible() &&
        QRect(m_preview->panel().screenPosition(), m_preview->panel().size()).contains(position))
        return;
    scheduleResignCheck();
}

void PanelController::scheduleResignCheck()
{
    if (m_resignCheckPending)
        return;
    m_resignCheckPending = true;
    QPointer<PanelController> self(this);
    QTimer::singleShot(resignDelay, this, [self] {
        if (!self || !self->m_resignCheckPending)
            return;
        self->m_resignCheckPending = false;
        self->checkResign();
    });
}

void PanelController::checkResign()
{
    // A drag out of the panel lets go of the keyboard and the pointer on its own; its end decides.
    if (!m_isVisible || m_viewModel->isPresentingDialog() || m_isDragSessionActive)
        return;
    // A modal dialog of the panel's own (a sheet) keeps it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && m_panel->isAncestorOf(modal))
        return;
    hide();
}

bool PanelController::eventFilter(QObject* watched, QEvent* event)
{
    // An open menu of the panel's own (a card's, a tab's) takes the keys: Escape closes only the menu.
    if (watched == m_panel.get() && event->type() == QEvent::KeyPress && m_isVisible && m_handlesKeys &&
        !m_viewModel->isPresentingDialog() && !QApplication::activePopupWidget()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A key the search field leaves alone comes back up to the panel: it was resolved already.
        const std::tuple seen{static_cast<const void*>(key), key->timestamp(), key->key()};
        if (seen == m_lastKey)
            return false;
        m_lastKey = seen;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !m_panel->isAncestorOf(modal))
            return handleKey(key);
    }
    return QObject::eventFilter(watched, event);
}

bool PanelController::forwardGlobalShortcut(const QKeyEvent* event)
{
    // While the panel holds the keyboard the global shortcuts cannot reach us through the server.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    const QKeyCombination pressed(modifiers, Qt::Key(event->key()));
    const auto matches = [&](const QString& name) {
        const QKeySequence sequence = m_services.settings.shortcut(name, AppShortcuts::defaultSequence(name));
        return sequence.count() == 1 && sequence[0] == pressed;
    };
    const bool panelKeys = matches(AppShortcuts::togglePanel);
    const bool stackKeys = !panelKeys && matches(AppShortcuts::togglePasteStack);
    if (!panelKeys && !stackKeys)
        return false;
    // A held combination repeats: only its first press acts, or the paste stack would start and end with
    // each repeat.
    if (event->isAutoRepeat())
        return true;
    if (panelKeys)
        hide();
    else
        m_commands->perform(PanelAction(PanelAction::Kind::togglePasteStack));
    return true;
}

PanelKeys::Context PanelController::keyContext(const QKeyEvent* event, bool composing) const
{
    const auto* field = qobject_cast<const QLineEdit*>(m_panel->focusWidget());
    PanelKeys::Context context;
    context.searchIsEmpty = m_viewModel->searchText().isEmpty();
    context.searchHasSelectedText = field && field->hasSelectedText();
    context.isComposingText = composing;
    context.previewIsVisible = isPreviewVisible();
    context.hasMultiSelection = m_viewModel->selection().ids().size() > 1;
    context.hasSelection = m_viewModel->selectedItem().has_value();
    context.pastePlainTextByDefault = m_services.settings.pastePlainTextByDefault();
    // Ctrl+C and Ctrl+A follow the layout: the key that types "c" there is the copy key, whatever
    // character it reports with Control held.
    const quint32 scanCode = event->nativeScanCode();
    if (scanCode && scanCode == quint32(m_services.keyboardLayout.keyCode(QStringLiteral("c"))))
        context.copyKeyCode = event->key();
    if (scanCode && scanCode == quint32(m_services.keyboardLayout.keyCode(QStringLiteral("a"))))
        context.selectAllKeyCode = event->key();
    return context;
}

bool PanelController::handleKey(QKeyEvent* event)
{
    try {
        if (forwardGlobalShortcut(event))
            return true;
        // An input method composing in the search field keeps every key.
        const auto* view = qobject_cast<const PanelView*>(m_content);
        const bool composing = view && view->searchField()->isComposing();
        if (!composing)
            m_viewModel->commitPendingCollapse();
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        // Shift+F10 and the Menu key open the selected card's menu, as they open a context menu anywhere
        // on this desktop.
        if (!composing && (event->key() == Qt::Key_Menu ||
                           (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier))) {
            auto* panelView = qobject_cast<PanelView*>(m_content);
            return panelView && panelView->openSelectedCardMenu();
        }
        Qt::Key key = Qt::Key(event->key());
        Qt::KeyboardModifiers asModifiers = event->modifiers();
        // The Delete key does here what Ctrl+Backspace does; with a search text it stays the field's.
        if (key == Qt::Key_Delete && modifiers == Qt::NoModifier) {
            key = Qt::Key_Backspace;
            asModifiers = Qt::ControlModifier;
        }
        const PanelAction action =
            PanelKeys::resolve(key, asModifiers, keyContext(event, composing), event->nativeScanCode());
        return m_commands->perform(action);
    } catch (const std::exception& error) {
        // A failed command must not leave the desktop without a keyboard.
        Log::error(QStringLiteral("Panel: key command failed: ") + Log::describe(error));
        hide();
        return true;
    } catch (...) {
        Log::error(QStringLiteral("Panel: key command failed"));
        hide();
        return true;
    }
}

PreviewController& PanelController::preview()
{
    if (!m_preview) {
        PreviewServices services;
        services.store = m_services.store;
        services.icons = &m_services.icons;
        services.thumbnails = &m_services.thumbnails;
        services.fileManager = &m_services.fileManager;
        // Pictures are decoded no larger than the largest preview shows them.
        services.imageBox = QSize(PreviewController::maximumWidth, PreviewController::maximumHeight) *
                            m_panel->devicePixelRatioF();
        PanelViewModel* model = m_viewModel.get();
        m_preview =
            std::make_unique<PreviewController>([model] { return model->selectedItem(); }, m_services.screens,
                                                std::move(services), m_services.reduceMotion);
        PreviewView* view = &m_preview->view();
        connect(model, &PanelViewModel::selectionChanged, view, &PreviewView::selectionChanged);
        connect(model, &PanelViewModel::itemsChanged, view, &PreviewView::selectionChanged);
    }
    return *m_preview;
}

void PanelController::togglePreview()
{
    if (isPreviewVisible()) {
        closePreview();
        return;
    }
    if (!m_isVisible)
        return;
    const QRect frame(m_panel->screenPosition(), m_panel->size());
    const std::optional<QRect> visible = visibleFrameAt(frame.center());
    if (!visible)
        return;
    const auto sharing = m_services.settings.hideDuringScreenSharing() ? Velmor::WindowSharingType::none
                                                                       : Velmor::WindowSharingType::readOnly;
    if (!preview().show(frame, *visible, sharing))
        emit refused();
}

bool PanelController::isPreviewVisible() const
{
    return m_preview && m_preview->isVisible();
}

void PanelController::closePreview()
{
    if (m_preview)
        m_preview->close();
}

void PanelController::beginResize(const QPoint& pressPosition)
{
    if (!m_isVisible)
        return;
    // The press as it happened: by the time it is handled the pointer may be on its way.
    const QRect frame = m_panel->geometry();
    m_resizeGrabOffset = std::clamp(pressPosition.y() - frame.top(), 0, frame.height());
}

void PanelController::resizeToMouse()
{
    if (!m_isVisible)
        return;
    const QRect frame = m_panel->geometry();
    const std::optional<QRect> visible = visibleFrameAt(frame.center());
    if (!visible)
        return;
    closePreview();
    // Desktop y grows downwards: the bottom edge stays, the top follows the pointer.
    const int bottom = frame.top() + frame.height();
    const QPoint mouse = m_services.screens.mouseLocation();
    const int height = panelHeight(double(bottom - mouse.y() + m_resizeGrabOffset), visible->height());
    if (std::abs(height - frame.height()) < 1)
        return;
    m_panel->setGeometry(frame.left(), bottom - height, frame.width(), height);
}

void PanelController::resetHeight()
{
    m_services.settings.setPanelHeight(defaultHeight);
    if (!m_isVisible)
        return;
    const QRect frame = m_panel->geometry();
    const std::optional<QRect> visible = visibleFrameAt(frame.center());
    if (!visible)
        return;
    const int height = panelHeight(defaultHeight, visible->height());
    const int bottom = frame.top() + frame.height();
    m_panel->setGeometry(frame.left(), bottom - height, frame.width(), height);
}

void PanelController::beginDrag(const QList<ClipItem>& items)
{
    if (m_isDragSessionActive || items.isEmpty() || !m_content)
        return;
    // Only a press of the left button that is still held drags; the drag runs until it is let go.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return;
    std::unique_ptr<ClipDragMimeData> data = ClipDrag::mimeData(items, m_services.store);
    if (!data)
        return;
    m_isDragSessionActive = true;
    m_isTransparentForDrag = false;

    auto* drag = new QDrag(m_content);
    drag->setMimeData(data.release());
    const qreal ratio = m_panel->devicePixelRatioF();
    const QPixmap image = DragPreview::render(items, ratio);
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(int(image.width() / ratio / 2), int(image.height() / ratio / 2)));

    // The drag loop keeps the pointer's moves to itself: where it is gets asked instead.
    QTimer follow;
    follow.setInterval(dragFollowInterval);
    connect(&follow, &QTimer::timeout, this, &PanelController::followDrag);
    follow.start();
    QPointer<PanelController> self(this);
    // Copy only: a target that moved what it got would move the user's own files of a file item.
    const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
    follow.stop();
    // The drag object is Qt's now: X11 keeps it (and its data) until the target has fetched the drop.
    if (self)
        endDrag(action != Qt::IgnoreAction);
}

void PanelController::followDrag()
{
    if (!m_isDragSessionActive || m_isTransparentForDrag)
        return;
    const QRect frame(m_panel->screenPosition(), m_panel->size());
    if (!frame.contains(m_services.screens.mouseLocation()))
        makeTransparentForDrag();
}

void PanelController::makeTransparentForDrag()
{
    if (!m_isVisible || m_isTransparentForDrag)
        return;
    m_isTransparentForDrag = true;
    closePreview();
    // Drop targets are found under the pointer: the panel lets it through, and where it cannot
    // become invisible (no compositor) it also steps aside, so what lies below is seen and reached.
    if (QWindow* window = m_panel->windowHandle())
        window->setFlag(Qt::WindowTransparentForInput, true);
    if (m_panel->isTranslucent()) {
        m_panel->setWindowOpacity(0.0);
    } else {
        // Without a compositor nothing is see-through and the window manager keeps windows on the
        // screen: the panel leaves the screen until the drag ends.
        m_isHiddenForDrag = true;
        m_panel->hide();
    }
}

void PanelController::endDrag(bool accepted)
{
    const bool wasTransparent = m_isTransparentForDrag;
    m_isTransparentForDrag = false;
    if (QWindow* window = m_panel->windowHandle())
        window->setFlag(Qt::WindowTransparentForInput, false);
    const bool wasHidden = m_isHiddenForDrag;
    m_isHiddenForDrag = false;
    m_isDragSessionActive = false;
    // A drop accepted elsewhere is the end of the panel's job; a cancelled drag or a drop on the
    // panel's own pinboard tabs keeps it.
    if (wasTransparent && accepted) {
        hide();
    } else if (m_isVisible) {
        m_panel->setWindowOpacity(1.0);
        if (wasHidden)
            m_panel->show(); // and takes the keyboard again
    }
}

} // namespace Pellorin
