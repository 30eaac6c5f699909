/*
 * Keeps a card of granted folders in step with FolderAccess, one row for each folder. The
 * constructor makes an empty holder and calls rebuild, which draws a new card from the current
 * folder list; foldersChanged leads to the same rebuild, so a row's remove button only has to
 * change the access object. Adding goes through addFolders, which asks the access object first and
 * then has the maintenance service add previews. The resulting count comes back in a callback, is
 * kept in m_added and appears as the card's last row after another rebuild.
 */
#include "Settings/FilePreviewsPane.h"

#include "Services/MaintenanceService.h"
#include "Settings/RemoveRowButton.h"
#include "Support/FolderAccess.h"
#include "Support/Symbols.h"

#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSettingsUI/SettingsCard.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace Pellorin {

namespace {

constexpr int folderIconSide = 22;

QString text(const char* source)
{
    return QCoreApplication::translate("Settings", source);
}

void makeSecondary(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Velmor::SettingsStyle::secondary(palette));
    widget->setPalette(palette);
}

// A path that keeps its beginning and its end in sight when the row is too narrow for all of it.
class ElidedPathLabel : public QLabel {
public:
    explicit ElidedPathLabel(const QString& path)
        : m_path(path)
    {
        // No text is set here: resizeEvent fills it in once the width is known, and Qt delivers
        // that event before the label is first shown.
        setFont(Velmor::SettingsStyle::font(13));
        setToolTip(path);
        setMinimumWidth(60);
        // Ignored makes the layout disregard the size hint, which would otherwise follow the
        // shortened text. The row alone decides the width, and the minimum of 60 keeps some of the
        // path in view.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QString path() const { return m_path; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // Shortens the full m_path each time, never the text already shown, so characters cut in a
        // narrow row come back when it widens.
        setText(fontMetrics().elidedText(m_path, Qt::ElideMiddle, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString m_path;
};

QWidget* folderRow(const QString& folder, const std::function<void()>& remove)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("folderRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(Velmor::SettingsStyle::rowPadding);
    layout->setSpacing(10);
    auto* icon = new QLabel;
    icon->setFixedSize(folderIconSide, folderIconSide);
    const QIcon folderIcon =
        QIcon::fromTheme(QStringLiteral("folder"), Symbols::colourIcon(QStringLiteral("file.folder")));
    // The pixmap is asked for at the screen's ratio: 22 at a ratio of 2 means up to 44 device
    // pixels, so the icon stays sharp.
    icon->setPixmap(folderIcon.pixmap(QSize(folderIconSide, folderIconSide), row->devicePixelRatioF()));
    layout->addWidget(icon);
    auto* path = new ElidedPathLabel(QDir::toNativeSeparators(folder));
    path->setObjectName(QStringLiteral("folderPath"));
    layout->addWidget(path, 1);
    auto* removeButton = new RemoveRowButton(text("Remove Access"));
    // The function is captured by value. The parameter refers to a temporary in rebuild that is
    // gone before anyone can click.
    QObject::connect(removeButton, &QAbstractButton::clicked, row, [remove] { remove(); });
    layout->addWidget(removeButton);
    return row;
}

} // namespace

FilePreviewsPane::FilePreviewsPane(MaintenanceService& maintenance, FolderAccess& access, QWidget* parent)
    : Velmor::SettingsPage(parent)
    , m_maintenance(maintenance)
    , m_access(access)
{
    setObjectName(QStringLiteral("filePreviewsPane"));
    auto* holder = new QWidget;
    m_holder = new QVBoxLayout(holder);
    m_holder->setContentsMargins(0, 0, 0, 0);
    addBlock(holder);
    connect(&access, &FolderAccess::foldersChanged, this, &FilePreviewsPane::rebuild);
    rebuild();
}

// The card is made anew for every change: its rows (and the dividers between them) follow the list.
void FilePreviewsPane::rebuild()
{
    // Deleted later rather than at once, because a click on a button inside this very card can
    // lead here and its signal is still being delivered.
    if (m_card)
        m_card->deleteLater();
    m_card = new Velmor::SettingsCard(
        text("Folders"),
        text(
            "File managers and some apps copy files only as references. Pellorin reads them only in folders "
            "you allow \u2014 then such files get previews: pictures for images, thumbnails for PDFs, videos "
            "and documents where the desktop has a thumbnailer for them (evince, ffmpegthumbnailer, "
            "libgsf-bin). Read-only. Tip: add your home folder to cover everything."));
    m_add = new Velmor::PillButton(text("Add Folder\u2026"), false);
    m_add->setObjectName(QStringLiteral("addFolderButton"));
    connect(m_add, &QPushButton::clicked, this, &FilePreviewsPane::addFolders);
    m_card->setAccessory(m_add);

    const QStringList folders = m_access.folders();
    if (folders.isEmpty()) {
        auto* empty = new Velmor::SettingRow(text("No folders yet"), std::nullopt, std::nullopt, nullptr);
        empty->setObjectName(QStringLiteral("noFoldersRow"));
        makeSecondary(empty);
        m_card->addRow(empty);
    }
    // Each handler holds its own copy of the folder, as the local list ends with this call.
    for (const QString& folder : folders)
        m_card->addRow(folderRow(folder, [this, folder] { m_access.remove(folder); }));
    // Empty until an addition has finished, so a result of 0 still gets its row and reads
    // "Previews added: 0".
    if (m_added) {
        auto* count = new Velmor::SettingRow(text("Previews added: %1").arg(*m_added), std::nullopt,
                                             std::nullopt, nullptr);
        count->setObjectName(QStringLiteral("previewsAddedRow"));
        makeSecondary(count);
        m_card->addRow(count);
    }
    m_holder->addWidget(m_card);
}

void FilePreviewsPane::addFolders()
{
    // When add returns false nothing more happens, and an earlier count stays as it was.
    if (!m_access.add())
        return;
    // The callback may run after the pane has been destroyed. The guarded pointer is null by then,
    // where a captured "this" would dangle.
    QPointer<FilePreviewsPane> guard(this);
    m_maintenance.addFilePreviews([guard](int count) {
        if (!guard)
            return;
        // Stored before the rebuild, which reads it to make the count row.
        guard->m_added = count;
        guard->rebuild();
    });
}

} // namespace Pellorin
