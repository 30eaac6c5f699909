/*
 * Builds the About page in its constructor, from top to bottom: the header, the guides, the
 * updates card where updates are configured, then the data and log rows. The buttons are made
 * before the rows that hold them and kept as members, so their click handlers can be connected at
 * the end and the accessors can return them. After that the page works through those handlers,
 * which call the tour, the release notes, the log and the file manager.
 */
#include "Settings/AboutPane.h"

#include "Platform/FileManager/FileManager.h"
#include "Settings/AppInfo.h"
#include "Settings/UpdatesCard.h"
#include "Support/ReleaseNotes.h"

#include "VelmorChangelog/WhatsNew.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorSettingsUI/AppHeader.h"
#include "VelmorSettingsUI/IconTile.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSettingsUI/SettingsCard.h"
#include "VelmorSettingsUI/SettingsStyle.h"
#include "VelmorSystem/SystemColors.h"
#include "VelmorUpdates/Updates.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Pellorin {

namespace {

constexpr int iconSide = 64;

QString text(const char* source)
{
    // Looked up in the "Settings" context: a translation filed under another context isn't found,
    // and the source text shows instead.
    return QCoreApplication::translate("Settings", source);
}

QLabel* secondaryLabel(const QString& content, const QFont& font)
{
    auto* label = new QLabel(content);
    label->setFont(font);
    // A changed copy of the label's own palette, so the other colour roles stay as they were. The
    // colour is worked out once, when the label is made.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Velmor::SettingsStyle::secondary(palette));
    label->setPalette(palette);
    return label;
}

QPixmap applicationIcon(qreal ratio)
{
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        // The size is in logical pixels: with a ratio of 2, 64 by 64 asks for up to 128 by 128
        // device pixels. An icon that isn't null can still give an empty pixmap, hence the second
        // check.
        const QPixmap pixmap = icon.pixmap(QSize(iconSide, iconSide), ratio);
        if (!pixmap.isNull())
            return pixmap;
    }
    // Without an icon of its own the application shows the tile the settings sidebar shows.
    return Velmor::IconTile::pixmap(Velmor::AppHeader::appName(), Velmor::SystemColors::gray(), iconSide,
                                    ratio);
}

Velmor::PillButton* button(const QString& title)
{
    return new Velmor::PillButton(title, false);
}

} // namespace

AboutPane::AboutPane(Velmor::Updates& updates, Platform::FileManager& fileManager, QString dataDirectory,
                     std::function<void()> showTour, QWidget* parent)
    : Velmor::SettingsPage(parent)
{
    setObjectName(QStringLiteral("aboutPane"));

    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(16);
    auto* icon = new QLabel;
    icon->setFixedSize(iconSide, iconSide);
    // Drawn once, for the pixel ratio the pane has while it is built.
    icon->setPixmap(applicationIcon(devicePixelRatioF()));
    headerLayout->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = new QLabel(Velmor::AppHeader::appName());
    name->setObjectName(QStringLiteral("aboutName"));
    name->setFont(Velmor::SettingsStyle::font(20, QFont::DemiBold));
    texts->addWidget(name);
    m_version = secondaryLabel(AppInfo::versionLine(), font());
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    texts->addWidget(m_version);
    texts->addWidget(
        secondaryLabel(text("Everything you copy, one shortcut away."), Velmor::SettingsStyle::font(11)));
    // The labels were made without a parent; adding their layout to the header's layout makes the
    // header widget their owner.
    headerLayout->addLayout(texts);
    headerLayout->addStretch(1);
    addBlock(header);

    m_openGuide = button(text("Open Guide"));
    m_whatsNew = button(text("Show"));
    auto* guides = new Velmor::SettingsCard(std::nullopt, std::nullopt);
    guides->addRow(new Velmor::SettingRow(text("Welcome Guide"),
                                          text("Permissions and the most useful shortcuts."), std::nullopt,
                                          m_openGuide));
    guides->addRow(new Velmor::SettingRow(text("What\u2019s New"), text("Every change, version by version."),
                                          std::nullopt, m_whatsNew));
    addBlock(guides);

    // A build without an update feed has nothing to check: it shows no switch or button that does nothing.
    if (updates.isConfigured()) {
        // Without this branch m_updates stays null, and updatesCard() passes that on to its
        // callers.
        m_updates = new UpdatesCard(updates);
        addBlock(m_updates);
    }

    m_showData = button(text("Show in File Manager"));
    m_showLog = button(text("Show in File Manager"));
    auto* files = new Velmor::SettingsCard(
        std::nullopt,
        text("A private folder of your user account: other users of this computer can't open it."));
    files->addRow(
        new Velmor::SettingRow(text("History Data"), text("Database and files."), std::nullopt, m_showData));
    files->addRow(new Velmor::SettingRow(
        text("Event Log"), text("What Pellorin did and which errors it met \u2014 never what you copied."),
        std::nullopt, m_showLog));
    addBlock(files);

    // `this` as the context ends these connections with the pane. showTour must not be empty,
    // since calling an empty std::function throws.
    connect(m_openGuide, &QPushButton::clicked, this, [showTour = std::move(showTour)] { showTour(); });
    connect(m_whatsNew, &QPushButton::clicked, this,
            [] { Velmor::WhatsNew::showHistory(bundledReleaseNotes()); });
    // The folder path is copied into the handler, but the file manager is held by reference here
    // and in the log handler, so it has to outlive the pane.
    connect(m_showData, &QPushButton::clicked, this,
            [&fileManager, dataDirectory] { fileManager.showItem(dataDirectory); });
    connect(m_showLog, &QPushButton::clicked, this, [&fileManager] {
        // The file shown holds every line logged before the click.
        Velmor::Log::flush();
        fileManager.showItem(Velmor::Log::fileURL());
    });
}

} // namespace Pellorin
