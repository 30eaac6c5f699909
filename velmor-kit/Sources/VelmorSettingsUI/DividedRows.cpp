/*
 * Stacks rows on a painted card and keeps a divider widget ahead of each row, at the same index in
 * a parallel list. Whenever a row is added, destroyed, shown or hidden, one pass decides anew
 * which dividers show, so lines appear only between visible rows.
 */
#include "VelmorSettingsUI/DividedRows.h"

#include "VelmorSettingsUI/SettingsStyle.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace Velmor {

namespace {
constexpr int dividerInset = 14;

// One line, inset on both sides so it lines up with the row texts.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("SettingsDivider"));
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A width of 300 gives a line from x = 14 that is 272 long.
        painter.fillRect(QRect(dividerInset, 0, width() - 2 * dividerInset, 1),
                         SettingsStyle::divider(palette()));
    }
};
} // namespace

DividedRows::DividedRows(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DividedRows"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

DividedRows::~DividedRows()
{
    // The rows are deleted as children after this object's own part is gone: they must not call back.
    for (QWidget* row : std::as_const(m_rows)) {
        row->removeEventFilter(this);
        disconnect(row, nullptr, this, nullptr);
    }
}

void DividedRows::addRow(QWidget* row)
{
    // The first row gets a divider too, which stays hidden while that row leads; it is needed once
    // another row is first.
    auto* divider = new Divider(this);
    m_layout->addWidget(divider);
    m_layout->addWidget(row);
    m_rows.append(row);
    m_dividers.append(divider);
    row->installEventFilter(this);
    connect(row, &QObject::destroyed, this, [this, row] {
        // The row is already being destroyed here, so its pointer serves only as a key for the
        // lookup.
        const qsizetype index = m_rows.indexOf(row);
        if (index < 0)
            return;
        m_rows.removeAt(index);
        delete m_dividers.takeAt(index);
        updateDividers();
    });
    updateDividers();
}

int DividedRows::visibleDividerCount() const
{
    int count = 0;
    for (QWidget* divider : m_dividers) {
        // isHidden() tells the widget's own flag, so the count holds even before the window is
        // shown.
        if (!divider->isHidden())
            ++count;
    }
    return count;
}

bool DividedRows::eventFilter(QObject* watched, QEvent* event)
{
    // These events report a change of the row's own flag even while an ancestor is hidden, when
    // plain show and hide events don't come.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        updateDividers();
    return QWidget::eventFilter(watched, event);
}

void DividedRows::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), SettingsStyle::cardRadius, SettingsStyle::cardRadius);
    painter.fillPath(path, SettingsStyle::cardFill(palette()));
}

void DividedRows::updateDividers()
{
    // Rows shown, hidden, shown get dividers off, off, on; with the first hidden as well, the
    // third loses its divider.
    bool first = true;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const bool shown = !m_rows[i]->isHidden();
        m_dividers[i]->setVisible(shown && !first);
        if (shown)
            first = false;
    }
}

} // namespace Velmor
