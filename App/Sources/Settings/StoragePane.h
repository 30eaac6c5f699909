#pragma once

#include "Settings/StorageFigures.h"

#include "VelmorSettingsUI/SettingsPage.h"

#include <QPointer>
#include <QVariant>

class QLabel;
#include <QMessageBox>

namespace Velmor {
class MenuPicker;
class PillButton;
} // namespace Velmor

namespace Pellorin {

class AppSettings;
class MaintenanceService;

// The history's limits (age, number of items, disk space), which the housekeeping applies as soon as one
// changes, the figures of what the history holds after each of its passes, and clearing it after a
// confirmation.
class StoragePane : public Velmor::SettingsPage {
    Q_OBJECT
public:
    // `figures` picks what each figures reading runs (the program: StorageFigures::statisticsOf its store).
    StoragePane(AppSettings& settings, MaintenanceService& maintenance, StorageFigures::ReadingSource figures,
                QWidget* parent = nullptr);

    // Titles of the limit choices; a stored value below 1 means no limit and reads so.
    static QString itemLimitTitle(qint64 maxItems);
    static QString storageLimitTitle(qint64 maxStorageMB);

    Velmor::MenuPicker* retentionPicker() const { return m_retention; }
    Velmor::MenuPicker* itemsPicker() const { return m_maxItems; }
    Velmor::MenuPicker* storagePicker() const { return m_maxStorage; }
    QLabel* itemsFigure() const { return m_itemsFigure; }
    QLabel* sizeFigure() const { return m_sizeFigure; }
    Velmor::PillButton* clearButton() const { return m_clear; }
    // The clear confirmation while it is presented, else null.
    QMessageBox* clearConfirmation() const { return m_confirmation; }
    StorageFigures& figures() { return m_figures; }

private:
    void showFigures();
    void presentClearConfirmation();
    void clearHistory(bool includingPinned);

    MaintenanceService& m_maintenance;
    StorageFigures m_figures;
    Velmor::MenuPicker* m_retention = nullptr;
    Velmor::MenuPicker* m_maxItems = nullptr;
    Velmor::MenuPicker* m_maxStorage = nullptr;
    QLabel* m_itemsFigure = nullptr;
    QLabel* m_sizeFigure = nullptr;
    Velmor::PillButton* m_clear = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace Pellorin
