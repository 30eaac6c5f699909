/*
 * Builds a tour's window: a sidebar with a row per step, a thin divider, and a column holding the
 * current page above a footer with Back, a counter and the caller's buttons. The constructor
 * builds everything once; after that setContent swaps the page, and the flow's signals lead to
 * refresh(), which brings rows, Back, counter and buttons up to date. The shell does not choose
 * the page for a step itself, so its owner calls setContent when the index changes. The flow is
 * held by reference and must outlive the shell.
 */
#include "VelmorSettingsUI/OnboardingShell.h"

#include "VelmorSettingsUI/AppHeader.h"
#include "VelmorSettingsUI/OnboardingFlow.h"
#include "VelmorSettingsUI/OnboardingNextButton.h"
#include "VelmorSettingsUI/OnboardingStepRow.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QLabel>
#include <QVBoxLayout>

namespace Velmor {

namespace {

constexpr int sidebarWidth = 210;

// Gives a widget a solid background. A plain QWidget paints none of its own, so the fill has to be
// switched on as well as the colour set. Returns the widget so that creation and filling fit in
// one expression.
QWidget* filled(QWidget* widget, const QColor& color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    return widget;
}

} // namespace

OnboardingShell::OnboardingShell(OnboardingFlow& flow, std::function<void()> onFinish, QWidget* content,
                                 QWidget* parent)
    : OnboardingShell(flow, content, {new OnboardingNextButton(flow, std::move(onFinish))}, parent)
{
}

OnboardingShell::OnboardingShell(OnboardingFlow& flow, QWidget* content, QList<QWidget*> buttons,
                                 QWidget* parent)
    : QWidget(parent)
    , m_flow(flow)
    , m_buttons(std::move(buttons))
{
    setObjectName(QStringLiteral("OnboardingShell"));
    setFixedSize(size);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Step list.
    auto* sidebar = filled(new QWidget(this), SettingsStyle::sidebarBackground(palette()));
    sidebar->setObjectName(QStringLiteral("OnboardingSidebar"));
    sidebar->setFixedWidth(sidebarWidth);
    auto* steps = new QVBoxLayout(sidebar);
    steps->setContentsMargins(10, 10, 10, 10);
    steps->setSpacing(2);
    auto* header = new AppHeader(tr("First Setup"), sidebar);
    header->setContentsMargins(8, 6, 8, 14);
    steps->addWidget(header);
    // The rows are made once from the steps present now and kept in m_rows for refresh(). Each one
    // knows its step by index.
    for (qint64 i = 0; i < flow.steps().size(); ++i) {
        auto* stepRow = new OnboardingStepRow(flow, i, sidebar);
        m_rows.append(stepRow);
        steps->addWidget(stepRow);
    }
    steps->addStretch(1);
    row->addWidget(sidebar);

    auto* divider =
        filled(new QWidget(this), SettingsStyle::withAlpha(SettingsStyle::primary(palette()), 0.08));
    divider->setFixedWidth(1);
    row->addWidget(divider);

    // Page column.
    auto* column = filled(new QWidget(this), SettingsStyle::pageBackground(palette()));
    column->setObjectName(QStringLiteral("OnboardingPageColumn"));
    auto* page = new QVBoxLayout(column);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_page = new QVBoxLayout;
    m_page->setContentsMargins(28, 14, 28, 0);
    // Attached to the column's layout before setContent runs, because setContent finds the column
    // through m_page->parentWidget(). The stretch gives the page all the height the footer leaves.
    page->addLayout(m_page, 1);

    // The counter stands in the middle of the footer on every page: the two sides around it are kept as
    // wide as each other whichever buttons they show.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(28, 14, 28, 24);
    m_leftSide = new QWidget(column);
    auto* left = new QHBoxLayout(m_leftSide);
    left->setContentsMargins(0, 0, 0, 0);
    m_back = new PillButton(tr("Back"), false, m_leftSide);
    m_back->setObjectName(QStringLiteral("OnboardingBackButton"));
    connect(m_back, &QPushButton::clicked, this, [this] { m_flow.back(); });
    left->addWidget(m_back);
    left->addStretch(1);
    // Both sides have stretch 1 and the counter has none, so spare width is split evenly around
    // it.
    footer->addWidget(m_leftSide, 1);
    m_counter = new QLabel(column);
    m_counter->setObjectName(QStringLiteral("OnboardingStepCounter"));
    m_counter->setFont(SettingsStyle::font(11));
    QPalette counterPalette = m_counter->palette();
    counterPalette.setColor(QPalette::WindowText, SettingsStyle::secondary(counterPalette));
    m_counter->setPalette(counterPalette);
    footer->addWidget(m_counter);
    m_rightSide = new QWidget(column);
    auto* buttonRow = new QHBoxLayout(m_rightSide);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    buttonRow->addStretch(1);
    for (QWidget* button : m_buttons) {
        // Reparenting makes the shell the owner of the caller's buttons, which are deleted along
        // with it.
        button->setParent(m_rightSide);
        buttonRow->addWidget(button, 0, Qt::AlignVCenter);
    }
    footer->addWidget(m_rightSide, 1);
    page->addLayout(footer);
    row->addWidget(column, 1);

    setContent(content);
    connect(&flow, &OnboardingFlow::indexChanged, this, &OnboardingShell::refresh);
    // A first move forward from step 1 to step 2 emits indexChanged while furthest() is still 1,
    // then furthestChanged. The second refresh is what lets the rows see the new furthest step.
    connect(&flow, &OnboardingFlow::furthestChanged, this, &OnboardingShell::refresh);
    refresh();
}

// Replaces the page and takes ownership of the new one; null leaves the column empty.
void OnboardingShell::setContent(QWidget* content)
{
    if (m_content) {
        m_page->removeWidget(m_content);
        // Deferred, so that a page whose own signal led to this call is not destroyed while its
        // code is still running.
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(m_page->parentWidget());
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // No alignment here: an aligned item is held to its size hint, and a scrolling page would
        // shrink to a corner of the column. The content lays itself out from the top-left.
        m_page->addWidget(content, 1);
        // A widget added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        content->show();
    }
}

void OnboardingShell::refresh()
{
    for (OnboardingStepRow* stepRow : m_rows)
        stepRow->refresh();
    // Back is absent on the first step, and elsewhere when canGoBack refuses the current step. An
    // empty canGoBack counts as consent, as it does in the flow's back().
    m_back->setVisible(m_flow.index() != 0 && (!m_flow.canGoBack || m_flow.canGoBack(m_flow.index())));
    // Indexes start at 0 and the counter at 1, so index 2 of 5 steps reads "Step 3 of 5".
    m_counter->setText(tr("Step %1 of %2").arg(m_flow.index() + 1).arg(m_flow.steps().size()));
    // Comes before the measuring below, since a button's size hint depends on whether it now reads
    // Next or Done. Other kinds of button are left to the caller.
    for (QWidget* button : m_buttons) {
        if (auto* next = qobject_cast<OnboardingNextButton*>(button))
            next->refresh();
    }
    // Measured over every button, shown or not, so that the sides do not change with the page.
    int side = m_back->sizeHint().width();
    for (QWidget* button : m_buttons)
        side = qMax(side, button->sizeHint().width());
    // If Back needs 64 and the widest button 70, both sides get at least 70.
    m_leftSide->setMinimumWidth(side);
    m_rightSide->setMinimumWidth(side);
}

// Gets the keys that the focused child left unhandled, so a text field that takes Return keeps it.
// Otherwise Return clicks the first default button among the footer's.
void OnboardingShell::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        for (QWidget* widget : m_buttons) {
            auto* button = qobject_cast<QPushButton*>(widget);
            if (button && button->isDefault()) {
                if (button->isEnabled() && button->isVisible())
                    button->click();
                // Accepted even when the button is disabled or hidden, so Return then does nothing
                // and does not travel on to a parent.
                event->accept();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

} // namespace Velmor
