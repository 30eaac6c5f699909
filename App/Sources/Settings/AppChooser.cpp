#include "Settings/AppChooser.h"

#include "VelmorSystem/Mnemonics.h"

#include "Platform/Workspace/Workspace.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

namespace Pellorin {

namespace {
QString text(const char* source)
{
    return QCoreApplication::translate("Settings", source);
}

constexpr int identifierRole = Qt::UserRole;
constexpr int nameRole = Qt::UserRole + 1;
} // namespace

AppChooser::AppChooser(std::shared_ptr<Platform::Workspace> workspace, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AppChooser"));
    setWindowTitle(text("Add App\u2026"));
    resize(420, 480);
    auto* layout = new QVBoxLayout(this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("AppChooserFilter"));
    m_filter->setPlaceholderText(text("Search"));
    m_filter->setClearButtonEnabled(true);
    layout->addWidget(m_filter);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("AppChooserList"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformItemSizes(true);
    layout->addWidget(m_list, 1);
    m_status = new QLabel(text("Looking for applications\u2026"), this);
    m_status->setObjectName(QStringLiteral("AppChooserStatus"));
    layout->addWidget(m_status);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(text("Add"));
    Velmor::Mnemonics::assignTo(
        {m_buttons->button(QDialogButtonBox::Ok), m_buttons->button(QDialogButtonBox::Cancel)});
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_filter, &QLineEdit::textChanged, this, &AppChooser::applyFilter);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &AppChooser::updateButtons);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (!chosen().isEmpty())
            accept();
    });
    updateButtons();

    // Reading every desktop file is disk work: it runs on a worker, the answer comes back here if the
    // dialog is still there to take it.
    QPointer<AppChooser> self(this);
    QThreadPool::globalInstance()->start([self, workspace = std::move(workspace)] {
        QList<Platform::InstalledApplication> applications;
        if (workspace)
            applications = workspace->installedApplications();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, applications] {
                if (self)
                    self->fill(applications);
            },
            Qt::QueuedConnection);
    });
}

std::optional<QList<Platform::InstalledApplication>>
AppChooser::choose(std::shared_ptr<Platform::Workspace> workspace, QWidget* parent)
{
    AppChooser dialog(std::move(workspace), parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen();
}

void AppChooser::fill(const QList<Platform::InstalledApplication>& applications)
{
    m_applications = applications;
    m_loaded = true;
    m_list->clear();
    for (const Platform::InstalledApplication& application : applications) {
        auto* item = new QListWidgetItem(application.name, m_list);
        item->setData(identifierRole, application.bundleIdentifier);
        item->setData(nameRole, application.name);
        item->setToolTip(application.bundleIdentifier);
    }
    m_status->setText(applications.isEmpty() ? text("No applications found.") : QString());
    m_status->setVisible(applications.isEmpty());
    applyFilter();
    emit loaded();
}

void AppChooser::applyFilter()
{
    const QString needle = m_filter->text().trimmed();
    QListWidgetItem* first = nullptr;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const bool match = needle.isEmpty() || item->text().contains(needle, Qt::CaseInsensitive) ||
                           item->data(identifierRole).toString().contains(needle, Qt::CaseInsensitive);
        item->setHidden(!match);
        if (!match)
            item->setSelected(false);
        if (match && !first)
            first = item;
    }
    // While the user types, the best match is the one Return takes.
    if (!needle.isEmpty() && first && m_list->selectedItems().isEmpty()) {
        m_list->setCurrentItem(first);
        first->setSelected(true);
    }
    updateButtons();
}

QList<Platform::InstalledApplication> AppChooser::chosen() const
{
    QList<Platform::InstalledApplication> result;
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem* item = m_list->item(row);
        if (item->isSelected() && !item->isHidden())
            result.append({item->data(identifierRole).toString(), item->data(nameRole).toString()});
    }
    return result;
}

void AppChooser::updateButtons()
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!chosen().isEmpty());
}

} // namespace Pellorin
