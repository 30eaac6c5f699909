/*
 * Builds a fixed row of icon, name and subtitle, each read once at construction, so a later change
 * of the application's name or icon doesn't reach an existing header. The static lookups fall back
 * step by step and can be used without a header.
 */
#include "VelmorSettingsUI/AppHeader.h"

#include "VelmorSettingsUI/IconTile.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include "VelmorDiagnostics/AppBundle.h"
#include "VelmorSystem/SystemColors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Velmor {

namespace {
constexpr int iconSide = 34;

QPixmap applicationIcon(qreal ratio)
{
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        // The size is in logical pixels: at ratio 2 the icon is asked for up to 68 by 68 device
        // pixels. A non-null icon can still yield a null pixmap, so both are checked.
        QPixmap pixmap = icon.pixmap(QSize(iconSide, iconSide), ratio);
        if (!pixmap.isNull())
            return pixmap;
    }
    // No icon was set: a neutral tile with the name's first letter stands in.
    return IconTile::pixmap(AppHeader::appName(), SystemColors::gray(), iconSide, ratio);
}
} // namespace

AppHeader::AppHeader(const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AppHeader"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("AppHeaderIcon"));
    icon->setFixedSize(iconSide, iconSide);
    // An icon may hand back a smaller pixmap than requested; scaling makes it fill the fixed
    // square anyway.
    icon->setScaledContents(true);
    icon->setPixmap(applicationIcon(devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name = new QLabel(appName(), this);
    m_name->setObjectName(QStringLiteral("AppHeaderName"));
    m_name->setFont(SettingsStyle::font(13, QFont::DemiBold));
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("AppHeaderSubtitle"));
    m_subtitle->setFont(SettingsStyle::font(11));
    // Dimmed in both text roles: inside a list (the settings sidebar) a label takes the list's base
    // background role and so draws in the text colour, not the window-text one.
    QPalette palette = m_subtitle->palette();
    palette.setColor(QPalette::WindowText, SettingsStyle::secondary(palette));
    palette.setColor(QPalette::Text, SettingsStyle::secondary(palette));
    // The palette above is a copy, so the colours take effect only when it is set back.
    m_subtitle->setPalette(palette);
    texts->addWidget(m_name);
    texts->addWidget(m_subtitle);
    // The stretch gives the texts all the width the icon leaves over.
    layout->addLayout(texts, 1);
}

QString AppHeader::appName()
{
    const QString display = QGuiApplication::applicationDisplayName();
    if (!display.isEmpty())
        return display;
    const QString name = QCoreApplication::applicationName();
    if (!name.isEmpty())
        return name;
    return AppBundle::processName();
}

QString AppHeader::version()
{
    const std::optional<QString> version = AppBundle::main().shortVersion;
    // An empty version string counts as missing and also ends in the dash.
    if (version && !version->isEmpty())
        return *version;
    return QString(QChar(0x2014));
}

} // namespace Velmor
