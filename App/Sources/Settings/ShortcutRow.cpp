/*
 * Builds a settings row from a recorder and a reset button, and keeps two hint lines under its
 * title. One line repeats the recorder's last refusal; the other compares the combination in the
 * settings with the one the shortcut service holds and explains a mismatch. Neither text is stored
 * as state: each is worked out again when a signal arrives, and the second also when the row is
 * shown. The context holds references, so the settings and the service must outlive the row.
 */
#include "Settings/ShortcutRow.h"

#include "Support/AppSettings.h"
#include "Support/AppShortcuts.h"
#include "Services/ShortcutService.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/RowHint.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include <QHBoxLayout>
#include <QShowEvent>

namespace Pellorin {

namespace {
// A free function, because its result is an argument of the base constructor, which runs before
// the row has members to fill. The constructor body finds the two children again inside the
// returned widget, the button by its object name, so that name must stay the same in both places.
QWidget* makeControl(ShortcutRecorder::Context context, const QString& name)
{
    auto* control = new QWidget;
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* recorder = new ShortcutRecorder(std::move(context), name, control);
    auto* reset = new Velmor::PillButton(QString(), false, control);
    reset->setObjectName(QStringLiteral("ShortcutReset"));
    reset->setSymbol(QStringLiteral("arrow.counterclockwise"));
    reset->setToolTip(ShortcutRow::tr("Reset to Default"));
    reset->setAccessibleName(ShortcutRow::tr("Reset to Default"));
    layout->addWidget(recorder, 0, Qt::AlignVCenter);
    layout->addWidget(reset, 0, Qt::AlignVCenter);
    return control;
}
} // namespace

// The context is copied for makeControl and moved into the member afterwards. That is in order
// because a base class is initialised before the members, so the move can't empty the context too
// early.
ShortcutRow::ShortcutRow(const QString& title, const std::optional<QString>& subtitle,
                         ShortcutRecorder::Context context, const QString& name, QWidget* parent)
    : SettingRow(title, subtitle, std::nullopt, makeControl(context, name), parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("ShortcutRow"));
    m_recorder = control()->findChild<ShortcutRecorder*>();
    m_recorder->setLabel(title);
    m_reset = control()->findChild<Velmor::PillButton*>(QStringLiteral("ShortcutReset"));
    connect(m_reset, &QPushButton::clicked, m_recorder, &ShortcutRecorder::resetToDefault);

    auto* refusal = new Velmor::RowHint(QString(), Velmor::SettingsStyle::orange(palette()), this);
    refusal->setObjectName(QStringLiteral("ShortcutRefusal"));
    refusal->hide();
    addToTextColumn(refusal);
    // An empty refusal hides the line, so the same lambda serves for showing a new refusal and for
    // clearing an old one.
    auto showRefusal = [this, refusal] {
        refusal->setText(m_recorder->refusal());
        refusal->setVisible(!m_recorder->refusal().isEmpty());
    };
    connect(m_recorder, &ShortcutRecorder::recordingChanged, this, showRefusal);
    connect(m_recorder, &ShortcutRecorder::shortcutChanged, this, showRefusal);
    connect(m_recorder, &ShortcutRecorder::refused, this, showRefusal);

    // A combination the desktop did not let us take looks like any other in the recorder: the row says
    // that it does nothing, why, and what works instead, for as long as that is so.
    m_notBound = new Velmor::RowHint(QString(), Velmor::SettingsStyle::orange(palette()), this);
    m_notBound->setObjectName(QStringLiteral("ShortcutNotBound"));
    m_notBound->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notBound->hide();
    addToTextColumn(m_notBound);
    const auto follow = [this] { showBinding(); };
    connect(m_recorder, &ShortcutRecorder::recordingChanged, this, follow);
    connect(m_recorder, &ShortcutRecorder::shortcutChanged, this, follow);
    // The settings and the service can change without this recorder taking part. With the row as
    // context object, these connections end when the row is destroyed, although both senders live
    // on.
    connect(&m_context.settings, &AppSettings::shortcutChanged, this, follow);
    connect(&m_context.shortcuts, &ShortcutService::unbound, this, follow);
    // A mismatch that exists already sends no signal, so the first state is read here.
    showBinding();
}

QString ShortcutRow::notBoundText(const ShortcutRecorder::Context& context, const QString& name)
{
    const QKeySequence wanted = context.settings.shortcut(name, context.defaultFor(name));
    // The empty test comes first because wanted[0] needs at least one key combination. Just that
    // first one is compared: a stored "Ctrl+K, Ctrl+V" counts as bound when the service holds
    // Ctrl+K.
    if (wanted.isEmpty() || context.shortcuts.shortcut(name) == QKeySequence(wanted[0]))
        return {};
    const QString keys = wanted.toString(QKeySequence::NativeText);
    // A non-empty reason means that no shortcut can be bound at all, so the advice leaves out
    // choosing another one. With an empty reason and Ctrl+Alt+V wanted but not held, the text
    // begins "Ctrl+Alt+V does nothing: another program holds it."
    const bool noService = !context.shortcuts.unavailableReason().isEmpty();
    QString text = noService
                       ? tr("%1 does nothing: this desktop lets no program take a global shortcut.").arg(keys)
                       : tr("%1 does nothing: another program holds it.").arg(keys);
    if (name == AppShortcuts::togglePanel) {
        text += u' ' + (noService ? tr("In your desktop's keyboard settings, add a shortcut that runs "
                                       "pellorin pellorin://toggle")
                                  : tr("Choose another one, or add a shortcut in your desktop's keyboard "
                                       "settings that runs pellorin pellorin://toggle"));
    } else {
        text += u' ' + (noService ? tr("Start it from the tray icon's menu instead.")
                                  : tr("Choose another one, or start it from the tray icon's menu."));
    }
    return text;
}

void ShortcutRow::showBinding()
{
    // Recording lets go of every global shortcut, so a comparison made then would report a working
    // one as unbound. The line stays hidden until recordingChanged brings the check back here.
    const QString text = m_recorder->isRecording() ? QString() : notBoundText(m_context, m_recorder->name());
    m_notBound->setText(text);
    m_notBound->setVisible(!text.isEmpty());
}

void ShortcutRow::showEvent(QShowEvent* event)
{
    SettingRow::showEvent(event);
    // A binding the desktop granted or took back while the row was hidden.
    showBinding();
}

} // namespace Pellorin
