/*
 * Lays out a symbol, a title with a hint and, at the right end, either a green "Allowed" label or
 * a button that opens the settings. The row keeps no status of its own: refresh reads it from the
 * PasteboardPermission object, once at the end of construction and again on every statusChanged.
 * That object is held by reference and must outlive the row.
 */
#include "Settings/PasteboardPermissionRow.h"

#include "Support/PasteboardPermission.h"
#include "Support/SessionTexts.h"

#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/RowHint.h"
#include "VelmorSettingsUI/SettingsStyle.h"
#include "VelmorSettingsUI/SettingsSymbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Pellorin {

namespace {
constexpr int symbolSide = 16;
} // namespace

PasteboardPermissionRow::PasteboardPermissionRow(PasteboardPermission& access, QWidget* parent)
    : QWidget(parent)
    , m_access(access)
{
    setObjectName(QStringLiteral("PasteboardPermissionRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(Velmor::SettingsStyle::rowPadding);
    layout->setSpacing(12);
    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(symbolSide, symbolSide);
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(tr("Paste from Other Apps"), this);
    title->setFont(Velmor::SettingsStyle::font(13, QFont::Medium));
    texts->addWidget(title);
    texts->addWidget(new Velmor::RowHint(SessionTexts::clipboardAccess(),
                                         Velmor::SettingsStyle::secondary(palette()), this));
    layout->addLayout(texts, 1);
    layout->addSpacing(8);

    // The label and the button are both created and placed in the layout. A hidden widget takes no
    // room there, so the visible one sits at the right edge.
    m_allowed = new QLabel(tr("Allowed"), this);
    m_allowed->setObjectName(QStringLiteral("PasteboardAllowed"));
    m_allowed->setFont(Velmor::SettingsStyle::font(12));
    QPalette green = m_allowed->palette();
    green.setColor(QPalette::WindowText, Velmor::SettingsStyle::green(green));
    m_allowed->setPalette(green);
    m_button = new Velmor::PillButton(tr("Open Settings"), true, this);
    m_button->setObjectName(QStringLiteral("PasteboardOpenSettings"));
    layout->addWidget(m_allowed, 0, Qt::AlignVCenter);
    layout->addWidget(m_button, 0, Qt::AlignVCenter);
    connect(m_button, &QPushButton::clicked, this, [this] { m_access.openSettings(); });
    connect(&m_access, &PasteboardPermission::statusChanged, this, &PasteboardPermissionRow::refresh);
    // Has to stay last, as refresh uses the symbol, the label and the button, which are null
    // before this point. Without it the row would be blank on the left and show both widgets on
    // the right until the first change.
    refresh();
}

bool PasteboardPermissionRow::showsAllowed() const
{
    // Any status other than allowed counts as not allowed, so an undecided one also brings up the
    // button.
    return m_access.status() == PasteboardAccess::Status::allowed;
}

void PasteboardPermissionRow::refresh()
{
    const bool allowed = showsAllowed();
    // The colour and the pixel ratio are read at this moment and become part of the image.
    const QImage symbol =
        allowed ? Velmor::SettingsSymbols::image(QStringLiteral("checkmark.circle.fill"), symbolSide,
                                                 Velmor::SettingsStyle::green(palette()), devicePixelRatioF())
                : Velmor::SettingsSymbols::image(QStringLiteral("circle.dashed"), symbolSide,
                                                 Velmor::SettingsStyle::secondary(palette()),
                                                 devicePixelRatioF());
    m_symbol->setPixmap(QPixmap::fromImage(symbol));
    // The two get opposite values from one reading of the status, so exactly one is shown.
    m_allowed->setVisible(allowed);
    m_button->setVisible(!allowed);
}

} // namespace Pellorin
