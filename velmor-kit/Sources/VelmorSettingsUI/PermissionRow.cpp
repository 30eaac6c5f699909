/*
 * Shows one permission and keeps its look in step with the monitor. The constructor builds the
 * parts once, and refresh() then chooses which of them show: the "Allowed" label, the button or
 * the missing text. It runs at the end of construction, on each statusesChanged signal and after
 * setMissingText(). The click handler passes the request to the monitor and changes nothing in the
 * row itself; a new look comes with the signal. The monitor is held by reference and must outlive
 * the row.
 */
#include "VelmorSettingsUI/PermissionRow.h"

#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/RowHint.h"
#include "VelmorSettingsUI/SettingsStyle.h"
#include "VelmorSettingsUI/SettingsSymbols.h"
#include "VelmorSystem/PermissionsMonitor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace Velmor {

namespace {

constexpr int symbolSide = 16;

// Draws in logical units on a pixmap sized for the screen: at a ratio of 1.5 it has 24 x 24
// pixels, while the circle is still placed in a 16 x 16 square. The inset of 1 leaves room for the
// half of the pen that falls outside the ellipse, 0.75.
QPixmap dashedCircle(const QColor& color, qreal devicePixelRatio)
{
    QPixmap pixmap(qRound(symbolSide * devicePixelRatio), qRound(symbolSide * devicePixelRatio));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.5, Qt::CustomDashLine, Qt::RoundCap);
    // Dash lengths count in pen widths, so 2.0 with a pen of 1.5 is a dash and a gap of 3 each,
    // before the round caps lengthen the dash.
    pen.setDashPattern({2.0, 2.0});
    painter.setPen(pen);
    painter.drawEllipse(QRectF(1, 1, symbolSide - 2, symbolSide - 2));
    return pixmap;
}

} // namespace

PermissionRow::PermissionRow(SystemPermission permission, const QString& why, PermissionsMonitor& monitor,
                             QWidget* parent)
    : QWidget(parent)
    , m_permission(permission)
    , m_monitor(monitor)
{
    setObjectName(QStringLiteral("PermissionRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(SettingsStyle::rowPadding);
    row->setSpacing(12);
    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(symbolSide, symbolSide);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(SystemPermissions::title(permission), this);
    title->setObjectName(QStringLiteral("PermissionTitle"));
    title->setFont(SettingsStyle::font(13, QFont::Medium));
    auto* reason = new QLabel(why, this);
    reason->setObjectName(QStringLiteral("PermissionWhy"));
    reason->setTextFormat(Qt::PlainText);
    reason->setWordWrap(true);
    reason->setFont(SettingsStyle::font(11));
    QPalette palette = reason->palette();
    palette.setColor(QPalette::WindowText, SettingsStyle::secondary(palette));
    reason->setPalette(palette);
    m_missing = new RowHint(QString(), SettingsStyle::secondary(palette), this);
    m_missing->setObjectName(QStringLiteral("PermissionMissing"));
    m_missing->hide();
    texts->addWidget(title);
    texts->addWidget(reason);
    texts->addWidget(m_missing);
    row->addLayout(texts, 1);
    row->addSpacing(8);

    m_allowed = new QLabel(tr("Allowed"), this);
    m_allowed->setObjectName(QStringLiteral("PermissionAllowed"));
    m_allowed->setFont(SettingsStyle::font(12));
    QPalette allowedPalette = m_allowed->palette();
    allowedPalette.setColor(QPalette::WindowText, SettingsStyle::green(allowedPalette));
    m_allowed->setPalette(allowedPalette);
    row->addWidget(m_allowed, 0, Qt::AlignVCenter);
    m_button = new PillButton(QString(), true, this);
    m_button->setObjectName(QStringLiteral("PermissionButton"));
    connect(m_button, &QPushButton::clicked, this, [this] { m_monitor.requestOrOpenSettings(m_permission); });
    row->addWidget(m_button, 0, Qt::AlignVCenter);

    connect(&monitor, &PermissionsMonitor::statusesChanged, this, &PermissionRow::refresh);
    // Needs the labels and the button to exist, so it comes last.
    refresh();
}

void PermissionRow::refresh()
{
    m_status = m_monitor.status(m_permission);
    const bool granted = m_status == PermissionStatus::granted;
    if (granted) {
        m_symbol->setPixmap(
            QPixmap::fromImage(SettingsSymbols::image(QStringLiteral("checkmark.circle.fill"), symbolSide,
                                                      SettingsStyle::green(palette()), devicePixelRatioF())));
    } else {
        m_symbol->setPixmap(dashedCircle(SettingsStyle::secondary(palette()), devicePixelRatioF()));
    }
    // The hint's text doubles as the flag: empty means the permission can be asked for. Together
    // with granted this leaves exactly one of the three parts visible.
    const bool grantable = m_missing->text().isEmpty();
    m_allowed->setVisible(granted);
    m_button->setVisible(!granted && grantable);
    m_missing->setVisible(!granted && !grantable);
    // A denied status counts as a refusal just when the permission was asked for before; denied
    // without a request still offers "Allow".
    const bool refused =
        m_status == PermissionStatus::denied && SystemPermissions::wasRequested(m_permission);
    m_button->setText(refused ? tr("Open Settings") : tr("Allow"));
    m_button->updateGeometry();
}

// An empty text brings the button back while the permission is not granted, as refresh() reads the
// hint's text.
void PermissionRow::setMissingText(const QString& text)
{
    m_missing->setText(text);
    refresh();
}

} // namespace Velmor
