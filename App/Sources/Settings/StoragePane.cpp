/*
 * Shows the history's limits and its size, and clears it on request. A chosen limit is written to
 * the settings, and the pickers are set again from the settings' change signals, so changes made
 * elsewhere show up too. The figures come from background readings, started when the pane is
 * built, after each maintenance pass and after a clear; the labels are filled when a reading is
 * delivered. Settings and maintenance are held by reference and must outlive the pane.
 */
#include "Settings/StoragePane.h"

#include "VelmorSystem/Mnemonics.h"
#include "Support/AppSettings.h"
#include "Support/SettingTable.h"
#include "Services/MaintenanceService.h"
#include "Settings/ByteCountText.h"
#include "Settings/RetentionPeriodName.h"

#include "VelmorSettingsUI/MenuPicker.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSettingsUI/SettingsCard.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

namespace Pellorin {

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("Settings", source);
}

// Stands in for a figure both before the first reading arrives and after one that failed.
const QString pending = QStringLiteral("\u2026");

QLabel* figureLabel()
{
    auto* label = new QLabel(pending);
    QPalette palette = label->palette();
    // The secondary colour is worked out from the label's own palette, then written into a copy of
    // it, so the other colour roles keep their values.
    palette.setColor(QPalette::WindowText, Velmor::SettingsStyle::secondary(palette));
    label->setPalette(palette);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The values stay qint64 inside the variants, and the pickers' callbacks read them back with
// toLongLong, so a large limit is not cut to 32 bits.
QList<QVariant> variants(std::span<const qint64> values)
{
    QList<QVariant> result;
    for (qint64 value : values)
        result.append(QVariant::fromValue(value));
    return result;
}

} // namespace

QString StoragePane::itemLimitTitle(qint64 maxItems)
{
    // Zero and negative values both read as "Unlimited"; 1 is the smallest real limit. A value
    // such as 5000 gets the digit grouping of the user's locale.
    return maxItems < 1 ? text("Unlimited") : QLocale().toString(maxItems);
}

QString StoragePane::storageLimitTitle(qint64 maxStorageMB)
{
    if (maxStorageMB < 1)
        return text("Unlimited");
    // In floating point: a hand-written limit of many exbibytes must not wrap into a negative size.
    return ByteCountText::format(double(maxStorageMB) * double(MaintenanceService::bytesPerMB),
                                 ByteCountText::Style::memory);
}

// The pickers start from the stored settings, and the signals are connected before the first
// reading is requested. The reading's result is delivered through the event loop, so showFigures
// can't run while the constructor is still at work.
StoragePane::StoragePane(AppSettings& settings, MaintenanceService& maintenance,
                         StorageFigures::ReadingSource figures, QWidget* parent)
    : Velmor::SettingsPage(parent)
    , m_maintenance(maintenance)
    , m_figures(std::move(figures))
{
    setObjectName(QStringLiteral("storagePane"));

    // The picker deals in variants, so a period travels as its raw number and is turned back into
    // a RetentionPeriod for its title and when it is chosen.
    QList<QVariant> periods;
    for (RetentionPeriod period : Setting::retention.choices)
        periods.append(QVariant::fromValue(RetentionPeriods::rawValue(period)));
    m_retention =
        new Velmor::MenuPicker(QVariant::fromValue(RetentionPeriods::rawValue(settings.retention())), periods,
                               [](const QVariant& days) {
                                   const std::optional<RetentionPeriod> period =
                                       RetentionPeriods::fromRawValue(days.toLongLong());
                                   // A number that matches no period gets an empty title instead
                                   // of a dereferenced empty optional.
                                   return period ? RetentionPeriods::displayName(*period) : QString();
                               });
    m_maxItems =
        new Velmor::MenuPicker(QVariant::fromValue(settings.maxItems()), variants(Setting::maxItems.choices),
                               [](const QVariant& value) { return itemLimitTitle(value.toLongLong()); });
    m_maxStorage = new Velmor::MenuPicker(
        QVariant::fromValue(settings.maxStorageMB()), variants(Setting::maxStorageMB.choices),
        [](const QVariant& value) { return storageLimitTitle(value.toLongLong()); });

    auto* limitsCard = new Velmor::SettingsCard(
        text("Limits"),
        text("Items saved in lists are kept forever. When a limit is reached, the oldest items "
             "are removed first."));
    limitsCard->addRow(new Velmor::SettingRow(SettingLabels::title(Setting::retention), std::nullopt,
                                              std::nullopt, m_retention));
    limitsCard->addRow(new Velmor::SettingRow(SettingLabels::title(Setting::maxItems), std::nullopt,
                                              std::nullopt, m_maxItems));
    limitsCard->addRow(new Velmor::SettingRow(SettingLabels::title(Setting::maxStorageMB), std::nullopt,
                                              std::nullopt, m_maxStorage));
    addBlock(limitsCard);

    m_itemsFigure = figureLabel();
    m_itemsFigure->setObjectName(QStringLiteral("itemsFigure"));
    m_sizeFigure = figureLabel();
    m_sizeFigure->setObjectName(QStringLiteral("sizeFigure"));
    m_clear = new Velmor::PillButton(text("Clear\u2026"), false);
    m_clear->setDestructive(true);
    auto* historyCard = new Velmor::SettingsCard(text("History"), std::nullopt);
    historyCard->addRow(new Velmor::SettingRow(text("Items"), std::nullopt, std::nullopt, m_itemsFigure));
    historyCard->addRow(
        new Velmor::SettingRow(text("Size on Disk"), std::nullopt, std::nullopt, m_sizeFigure));
    historyCard->addRow(new Velmor::SettingRow(text("Clear History"),
                                               text("Removes all items except those saved in lists."),
                                               std::nullopt, m_clear));
    addBlock(historyCard);

    // The user's choice goes to the settings; the settings' change (from here or elsewhere) is what shows.
    // The housekeeping follows the same change on its own, and the figures follow its passes.
    connect(m_retention, &Velmor::MenuPicker::chosen, this, [&settings](const QVariant& days) {
        // A number that is no known period leaves the setting as it was.
        if (const std::optional<RetentionPeriod> period = RetentionPeriods::fromRawValue(days.toLongLong()))
            settings.setRetention(*period);
    });
    connect(m_maxItems, &Velmor::MenuPicker::chosen, this,
            [&settings](const QVariant& value) { settings.setMaxItems(value.toLongLong()); });
    connect(m_maxStorage, &Velmor::MenuPicker::chosen, this,
            [&settings](const QVariant& value) { settings.setMaxStorageMB(value.toLongLong()); });
    // The picker reads the setting again instead of trusting the value that was clicked, so it
    // shows what is really stored.
    connect(&settings, &AppSettings::retentionChanged, this, [this, &settings] {
        m_retention->setSelection(QVariant::fromValue(RetentionPeriods::rawValue(settings.retention())));
    });
    connect(&settings, &AppSettings::maxItemsChanged, this,
            [this, &settings] { m_maxItems->setSelection(QVariant::fromValue(settings.maxItems())); });
    connect(&settings, &AppSettings::maxStorageMBChanged, this,
            [this, &settings] { m_maxStorage->setSelection(QVariant::fromValue(settings.maxStorageMB())); });
    connect(m_clear, &QPushButton::clicked, this, &StoragePane::presentClearConfirmation);
    connect(&m_figures, &StorageFigures::changed, this, &StoragePane::showFigures);
    // Passes may follow one another faster than readings finish. That needs no guard here, because
    // StorageFigures drops a result older than the one shown.
    connect(&maintenance, &MaintenanceService::passFinished, &m_figures, &StorageFigures::refresh);

    // Without this the labels would keep their ellipsis until the first maintenance pass ends.
    m_figures.refresh();
}

void StoragePane::showFigures()
{
    const std::optional<ClipReading::Statistics>& statistics = m_figures.statistics();
    // After a failed reading both labels go back to the ellipsis, so old numbers don't pass for
    // current ones.
    if (!statistics) {
        m_itemsFigure->setText(pending);
        m_sizeFigure->setText(pending);
        return;
    }
    m_itemsFigure->setText(QLocale().toString(statistics->itemCount));
    m_sizeFigure->setText(ByteCountText::format(double(statistics->bytesOnDisk), ByteCountText::Style::file));
}

void StoragePane::presentClearConfirmation()
{
    // One confirmation at a time: a second request while the box is open does nothing. The pointer
    // is a QPointer and turns null when the box is deleted, so nothing has to reset it.
    if (m_confirmation)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, text("Clear clipboard history?"),
                                text("Clear clipboard history?"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("clearConfirmation"));
    box->setInformativeText(text("This can\u2019t be undone."));
    // The box has the pane as parent, so without this every closed confirmation would stay in
    // memory until the pane goes, and m_confirmation would never become null again.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* history = box->addButton(text("Clear History"), QMessageBox::DestructiveRole);
    QPushButton* everything =
        box->addButton(text("Clear Everything, Including Pinboards"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    Velmor::Mnemonics::assignTo({history, everything, cancel});
    // Return and Escape both lead to Cancel, so a stray key press removes nothing.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The two clearing buttons share the destructive role, so they are told apart by pointer.
    // Cancel matches neither branch, and the box just closes.
    connect(box, &QMessageBox::buttonClicked, this, [this, history, everything](QAbstractButton* button) {
        if (button == history)
            clearHistory(false);
        else if (button == everything)
            clearHistory(true);
    });
    m_confirmation = box;
    // open() returns at once instead of waiting for an answer; the choice arrives later through
    // buttonClicked.
    box->open();
}

void StoragePane::clearHistory(bool includingPinned)
{
    // The pane may be closed before the clearing reports back, so the callback holds a guarded
    // pointer instead of this and skips the refresh when the pane is gone.
    QPointer<StoragePane> guard(this);
    m_maintenance.clearHistory(includingPinned, [guard] {
        if (guard)
            guard->m_figures.refresh();
    });
}

} // namespace Pellorin
