#include "Settings/ShortcutRow.h"

#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/RowHint.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include <QHBoxLayout>

namespace Pellorin {

namespace {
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

ShortcutRow::ShortcutRow(const QString& title, const std::optional<QString>& subtitle,
                         ShortcutRecorder::Context context, const QString& name, QWidget* parent)
    : SettingRow(title, subtitle, std::nullopt, makeControl(std::move(context), name), parent)
{
    setObjectName(QStringLiteral("ShortcutRow"));
    m_recorder = control()->findChild<ShortcutRecorder*>();
    m_reset = control()->findChild<Velmor::PillButton*>(QStringLiteral("ShortcutReset"));
    connect(m_reset, &QPushButton::clicked, m_recorder, &ShortcutRecorder::resetToDefault);

    auto* refusal = new Velmor::RowHint(QString(), Velmor::SettingsStyle::orange(palette()), this);
    refusal->setObjectName(QStringLiteral("ShortcutRefusal"));
    refusal->hide();
    addToTextColumn(refusal);
    auto showRefusal = [this, refusal] {
        refusal->setText(m_recorder->refusal());
        refusal->setVisible(!m_recorder->refusal().isEmpty());
    };
    connect(m_recorder, &ShortcutRecorder::recordingChanged, this, showRefusal);
    connect(m_recorder, &ShortcutRecorder::shortcutChanged, this, showRefusal);
    connect(m_recorder, &ShortcutRecorder::refused, this, showRefusal);
}

} // namespace Pellorin
