/*
 * A field that shows one global shortcut and records a new one from the keyboard. Starting a
 * recording releases all the application's global shortcuts and grabs the keyboard; the next
 * suitable key press goes through take() to adopt(), which checks it against the other shortcuts,
 * registers it and only then stores it. Every way out of recording must register the shortcuts
 * again, by finishRecording() or the destructor, or they would stay dead. The settings hold the
 * combination, and the widget reads it from there whenever it draws.
 */
#include "Settings/ShortcutRecorder.h"

#include "Support/AppSettings.h"
#include "Services/ShortcutService.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace Pellorin {

namespace {
constexpr int recorderHeight = 22;
constexpr int recorderPadding = 8;
constexpr int recorderRadius = 6;
constexpr int recorderMinimumWidth = 110;

// Pressing Ctrl+Shift+V arrives as three key presses. The first two are modifiers alone and must
// be skipped, or the recording would be decided before V comes.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}
// The recorder as a screen reader meets it: a button named by what the combination does, the
// combination read after it, pressed to record a new one.
class RecorderAccessible : public QAccessibleWidget {
public:
    explicit RecorderAccessible(ShortcutRecorder* recorder)
        : QAccessibleWidget(recorder, QAccessible::PushButton)
    {
    }

    QString text(QAccessible::Text type) const override
    {
        const auto* recorder = static_cast<ShortcutRecorder*>(widget());
        // The name falls back to the shown combination when no label is set, so the button is
        // never announced without a name for lack of a label.
        if (type == QAccessible::Name)
            return recorder->label().isEmpty() ? recorder->text() : recorder->label();
        if (type == QAccessible::Description || type == QAccessible::Value)
            return recorder->text();
        return QAccessibleWidget::text(type);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override
    {
        if (name == pressAction())
            static_cast<ShortcutRecorder*>(widget())->startRecording();
    }
};

// Qt asks this factory about other objects as well; null leaves those to the other factories.
QAccessibleInterface* recorderFactory(const QString&, QObject* object)
{
    if (auto* recorder = qobject_cast<ShortcutRecorder*>(object))
        return new RecorderAccessible(recorder);
    return nullptr;
}
} // namespace

ShortcutRecorder::ShortcutRecorder(Context context, const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_name(name)
{
    // The factory is global to the process, so the static makes the first recorder install it and
    // later ones skip it.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(recorderFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("ShortcutRecorder"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Velmor::SettingsStyle::font(12, QFont::Medium));
    setFixedHeight(recorderHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
    connect(&m_context.settings, &AppSettings::shortcutChanged, this, [this](const QString& changed) {
        // The signal reports changes to any shortcut by name; the others do not affect what this
        // field shows.
        if (changed == m_name) {
            setAccessibleName(text());
            updateGeometry();
            update();
        }
    });
}

// When the widget goes away in mid-recording, the released shortcuts still have to come back.
// Signals and repainting are pointless by now, so finishRecording() is not used.
ShortcutRecorder::~ShortcutRecorder()
{
    if (m_recording)
        registerAll();
}

QKeySequence ShortcutRecorder::current() const
{
    return m_context.settings.shortcut(m_name, m_context.defaultFor(m_name));
}

QString ShortcutRecorder::text() const
{
    if (m_recording)
        return tr("Type Shortcut");
    const QKeySequence sequence = current();
    return sequence.isEmpty() ? tr("Record Shortcut") : sequence.toString(QKeySequence::NativeText);
}

// Ctrl+V passes at once. Shift+A does not, as Shift alone does not count and A is no function key,
// while F5 and Shift+F5 pass by the key range.
bool ShortcutRecorder::isAcceptable(QKeyCombination combination)
{
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return true;
    const int key = combination.key();
    return key >= Qt::Key_F1 && key <= Qt::Key_F35;
}

QSize ShortcutRecorder::sizeHint() const
{
    // A text 80 pixels wide needs 96 with padding and is raised to the minimum of 110; one of 120
    // gives 136.
    const int width = QFontMetrics(font()).horizontalAdvance(text()) + 2 * recorderPadding;
    return {qMax(width, recorderMinimumWidth), recorderHeight};
}

void ShortcutRecorder::startRecording()
{
    if (m_recording)
        return;
    // Set before the geometry update and repaint, because text() depends on it and the prompt may
    // need another width.
    m_recording = true;
    m_refusal.clear();
    // A grabbed combination never reaches a window: let all of them go while the user types.
    for (const QString& name : std::as_const(m_context.names))
        m_context.shortcuts.removeShortcut(name);
    setFocus(Qt::OtherFocusReason);
    grabKeyboard();
    updateGeometry();
    update();
    emit recordingChanged(true);
}

void ShortcutRecorder::cancelRecording()
{
    finishRecording();
}

void ShortcutRecorder::finishRecording()
{
    if (!m_recording)
        return;
    // Cleared first, so a nested call returns at once and text() gives the combination again, not
    // the prompt.
    m_recording = false;
    releaseKeyboard();
    registerAll();
    setAccessibleName(text());
    updateGeometry();
    update();
    emit recordingChanged(false);
}

// Reads every combination from the settings, so after a successful recording it registers the new
// one and after a refusal or cancel the old one. A failure is only logged and does not stop the
// rest.
void ShortcutRecorder::registerAll()
{
    for (const QString& name : std::as_const(m_context.names)) {
        const QKeySequence sequence = m_context.settings.shortcut(name, m_context.defaultFor(name));
        if (!m_context.shortcuts.setShortcut(name, sequence))
            Velmor::Log::warn(QStringLiteral("Global shortcut %1 (%2) could not be registered again")
                                  .arg(name, sequence.toString(QKeySequence::PortableText)));
    }
}

void ShortcutRecorder::refuse(const QString& why)
{
    m_refusal = why;
    if (m_context.beep)
        m_context.beep();
    emit refused(why);
}

// An unsuitable key is refused but the recording goes on, so the user can try again. A suitable
// one ends it, whether adopted or not.
void ShortcutRecorder::take(QKeyCombination combination)
{
    if (!isAcceptable(combination)) {
        // Without Ctrl, Alt or Meta the key would be taken from every program's typing.
        refuse(tr("Use Ctrl, Alt or Super with the key, or a function key."));
        return;
    }
    const QKeySequence sequence(combination);
    // Adopting comes before finishing, because finishRecording() registers what the settings hold
    // by then. The signal follows last, when the shortcuts are active again.
    const bool adopted = adopt(sequence);
    finishRecording();
    if (adopted)
        emit shortcutChanged(sequence);
}

bool ShortcutRecorder::adopt(const QKeySequence& sequence)
{
    for (const QString& other : std::as_const(m_context.names)) {
        // A shortcut the user never changed counts with its default, so that combination is taken
        // as well.
        if (other != m_name && m_context.settings.shortcut(other, m_context.defaultFor(other)) == sequence) {
            refuse(tr("%1 is already used by another shortcut.")
                       .arg(sequence.toString(QKeySequence::NativeText)));
            return false;
        }
    }
    // Taken before it is stored: the desktop may refuse it (the X server, or the portal on Wayland), and then
    // the settings keep the old one.
    if (!sequence.isEmpty() && !m_context.shortcuts.setShortcut(m_name, sequence)) {
        // Where no combination can be taken at all, blaming another program would send the user looking
        // for one.
        if (!m_context.shortcuts.unavailableReason().isEmpty()) {
            Velmor::Log::warn(QStringLiteral("Global shortcut %1 refused: %2")
                                  .arg(m_name, m_context.shortcuts.unavailableReason()));
            refuse(tr("This desktop lets no program take a global shortcut."));
            return false;
        }
        Velmor::Log::warn(QStringLiteral("Global shortcut %1 refused: %2 is held by another program")
                              .arg(m_name, sequence.toString(QKeySequence::PortableText)));
        refuse(tr("%1 is in use by another program.").arg(sequence.toString(QKeySequence::NativeText)));
        return false;
    }
    m_refusal.clear();
    m_context.settings.setShortcut(m_name, sequence);
    return true;
}

void ShortcutRecorder::resetToDefault()
{
    // Ending the recording first releases the keyboard and brings back the old shortcuts, so the
    // default is then adopted from the normal state.
    if (m_recording)
        finishRecording();
    if (adopt(m_context.defaultFor(m_name)))
        emit shortcutChanged(current());
}

void ShortcutRecorder::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (m_recording)
        cancelRecording();
    else
        startRecording();
}

bool ShortcutRecorder::event(QEvent* event)
{
    // While recording, Tab and the window's own shortcuts are keys to record, not to act on.
    if (m_recording && event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (m_recording && event->type() == QEvent::KeyPress) {
        // Called directly because QWidget::event() would use Tab to move the focus before the key
        // could be recorded.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event)
{
    if (!m_recording) {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
            event->key() == Qt::Key_Enter) {
            startRecording();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const int key = event->key();
    // Skipping repeats also matters when Space started the recording: holding it down would
    // otherwise offer Space as the new shortcut.
    if (isModifierKey(key) || event->isAutoRepeat())
        return;
    // Other flags are dropped, such as the keypad one, so Ctrl+5 from the keypad is recorded as
    // plain Ctrl+5.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    // Only Escape by itself cancels; Ctrl+Escape can be recorded.
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        cancelRecording();
        return;
    }
    take(QKeyCombination(modifiers, Qt::Key(key)));
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Keyboard grabs move focus reasons around; only a real loss of the window ends the recording.
    if (m_recording && event->reason() != Qt::PopupFocusReason && event->reason() != Qt::OtherFocusReason)
        cancelRecording();
}

void ShortcutRecorder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the one-pixel outline on the pixels, which keeps it crisp and
    // inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), recorderRadius, recorderRadius);
    const QPalette& colors = palette();
    painter.fillPath(path, m_recording
                               ? Velmor::SettingsStyle::withAlpha(Velmor::SettingsStyle::accent(colors), 0.15)
                               : Velmor::SettingsStyle::fieldFill(colors));
    if (m_recording) {
        painter.setPen(QPen(Velmor::SettingsStyle::accent(colors), 1));
        painter.drawPath(path);
    } else if (hasFocus()) {
        Velmor::SettingsStyle::drawFocusRing(painter, QRectF(rect()), recorderRadius + 0.5, colors);
    }
    painter.setPen(m_recording ? Velmor::SettingsStyle::secondary(colors)
                               : Velmor::SettingsStyle::primary(colors));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace Pellorin
