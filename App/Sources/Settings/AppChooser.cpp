/*
 * Lets the user pick installed applications from a list that is read in the background and
 * narrowed by typing. The constructor builds an empty dialog and starts the read; fill turns the
 * answer into rows on the GUI thread, and applyFilter ranks, hides and sorts them, both after
 * filling and when the text changes. Rows carry their id, bare name and sort key in item data,
 * which the filter, the sorting and chosen() work from. updateButtons keeps Add disabled while
 * chosen() is empty.
 */
#include "Settings/AppChooser.h"

#include "VelmorSystem/Mnemonics.h"

#include "Platform/Workspace/Workspace.h"
#include "Support/IconProvider.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <climits>

namespace Pellorin {

namespace {
QString text(const char* source)
{
    return QCoreApplication::translate("Settings", source);
}

constexpr int identifierRole = Qt::UserRole;
constexpr int nameRole = Qt::UserRole + 1;
constexpr int rankRole = Qt::UserRole + 2;

// How well a row answers the typed text, best first; absent when it does not match at all.
std::optional<int> rank(const QString& name, const QString& identifier, const QString& needle)
{
    // An empty filter matches all rows equally, which leaves their order to name and id.
    if (needle.isEmpty())
        return 0;
    if (name.compare(needle, Qt::CaseInsensitive) == 0)
        return 0;
    if (name.startsWith(needle, Qt::CaseInsensitive))
        return 1;
    // Splits the name at spaces and punctuation: in "Visual Studio Code", "stu" begins a word and
    // ranks 2, while "dio" is merely contained and ranks 3.
    static const QRegularExpression wordStart(QStringLiteral("[\\s\\-_.()/]+"));
    const QStringList words = name.split(wordStart, Qt::SkipEmptyParts);
    if (std::any_of(words.begin(), words.end(),
                    [&](const QString& word) { return word.startsWith(needle, Qt::CaseInsensitive); }))
        return 2;
    if (name.contains(needle, Qt::CaseInsensitive))
        return 3;
    if (identifier.compare(needle, Qt::CaseInsensitive) == 0)
        return 4;
    if (identifier.contains(needle, Qt::CaseInsensitive))
        return 5;
    return std::nullopt;
}

// Sorts by how well the row matches, then by name and id without regard to case.
class ApplicationRow : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    // QListWidget::sortItems compares through this operator. The id comes last so that rows with
    // equal rank and name still have a fixed order.
    bool operator<(const QListWidgetItem& other) const override
    {
        const int a = data(rankRole).toInt();
        const int b = other.data(rankRole).toInt();
        if (a != b)
            return a < b;
        const int byName =
            data(nameRole).toString().compare(other.data(nameRole).toString(), Qt::CaseInsensitive);
        if (byName != 0)
            return byName < 0;
        return data(identifierRole)
                   .toString()
                   .compare(other.data(identifierRole).toString(), Qt::CaseInsensitive) < 0;
    }
};
} // namespace

AppChooser::AppChooser(std::shared_ptr<Platform::Workspace> workspace, QWidget* parent,
                       QSet<QString> excluded)
    : QDialog(parent)
    , m_workspace(workspace)
{
    // Folded here as fill folds the ids it looks up; without both, a difference in letter case
    // would let an excluded application through.
    for (const QString& id : std::as_const(excluded))
        m_excluded.insert(id.toCaseFolded());
    setObjectName(QStringLiteral("AppChooser"));
    setWindowTitle(text("Add App\u2026"));
    resize(420, 480);
    auto* layout = new QVBoxLayout(this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("AppChooserFilter"));
    m_filter->setPlaceholderText(text("Search"));
    m_filter->setClearButtonEnabled(true);
    m_filter->installEventFilter(this);
    layout->addWidget(m_filter);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("AppChooserList"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformItemSizes(true);
    m_list->setIconSize(QSize(22, 22));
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
    // The worker holds its own share of the workspace, which therefore lasts through the read even
    // if the dialog closes first.
    QThreadPool::globalInstance()->start([self, workspace = std::move(workspace)] {
        QList<Platform::InstalledApplication> applications;
        if (workspace)
            applications = workspace->installedApplications();
        // Posted to the application object, as the dialog may be gone by then. self is tested on
        // the GUI thread, where the dialog is also destroyed, so it can't vanish between the test
        // and fill.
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
AppChooser::choose(std::shared_ptr<Platform::Workspace> workspace, QWidget* parent,
                   const QSet<QString>& excluded)
{
    // exec runs an event loop of its own, which also delivers the queued result to fill. The
    // choice is read before the dialog on the stack goes away.
    AppChooser dialog(std::move(workspace), parent, excluded);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen();
}

bool AppChooser::eventFilter(QObject* watched, QEvent* event)
{
    // The keys that move through a list move through the matches while the user types.
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
            // Passed on by hand, so the list moves its current row while the keyboard focus stays
            // in the filter; returning true keeps the field from handling the key as well.
            QCoreApplication::sendEvent(m_list, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AppChooser::fill(const QList<Platform::InstalledApplication>& applications)
{
    m_applications.clear();
    // Names are counted in full before the first row is made, since a row must know of a later
    // namesake. Excluded applications aren't counted: a name shared only with one of them appears
    // without its id.
    QHash<QString, int> names;
    for (const Platform::InstalledApplication& application : applications) {
        if (m_excluded.contains(application.bundleIdentifier.toCaseFolded()))
            continue;
        m_applications.append(application);
        ++names[application.name.toCaseFolded()];
    }
    m_loaded = true;
    m_list->clear();
    std::optional<IconProvider> icons;
    if (m_workspace)
        icons.emplace(*m_workspace);
    for (const Platform::InstalledApplication& application : std::as_const(m_applications)) {
        // Several applications may share a name ("Text Editor"): their ids tell them apart.
        const bool alike = names.value(application.name.toCaseFolded()) > 1;
        auto* item = new ApplicationRow(
            alike ? QStringLiteral("%1 (%2)").arg(application.name, application.bundleIdentifier)
                  : application.name,
            m_list);
        item->setData(identifierRole, application.bundleIdentifier);
        // The bare name, even where the row shows the id after it, so the suffix affects neither
        // the name match nor what chosen() returns.
        item->setData(nameRole, application.name);
        item->setToolTip(application.bundleIdentifier);
        if (icons)
            item->setIcon(icons->appIcon(application.bundleIdentifier).value_or(QIcon()));
    }
    m_status->setText(m_applications.isEmpty() ? text("No applications found.") : QString());
    m_status->setVisible(m_applications.isEmpty());
    // The user may have typed before the list arrived. loaded is emitted after this, so listeners
    // find the rows filtered and sorted.
    applyFilter();
    emit loaded();
}

void AppChooser::applyFilter()
{
    const QString needle = m_filter->text().trimmed();
    // Picks made under one filter text don't carry over to the next.
    m_list->clearSelection();
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const std::optional<int> match =
            rank(item->data(nameRole).toString(), item->data(identifierRole).toString(), needle);
        // Among equal matches the shortest name is the closest to what was typed: "emacs" finds
        // "Emacs (GUI)" before "Emacs (Client)".
        const int length =
            needle.isEmpty() ? 0 : int(std::min<qsizetype>(item->data(nameRole).toString().size(), 999));
        // The rank counts in thousands and the length stays below 1,000, so length never outweighs
        // rank: for "emacs", "Emacs (GUI)" gets 1 * 1000 + 11 = 1011 and "Emacs (Client)" gets
        // 1014. Rows without a match sort to the end.
        item->setData(rankRole, match ? *match * 1000 + length : INT_MAX);
        item->setHidden(!match);
    }
    m_list->sortItems();
    // While the user types, the best match is the one Return takes.
    QListWidgetItem* best = m_list->count() > 0 ? m_list->item(0) : nullptr;
    // After the sort, a hidden first row means that nothing matched. With an empty filter no row
    // is selected, so Add waits for the user's own pick.
    if (!needle.isEmpty() && best && !best->isHidden()) {
        m_list->setCurrentItem(best);
        best->setSelected(true);
        m_list->scrollToItem(best);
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
