/*
 * Walks the user through the tour, showing one page at a time for the flow's current index. The
 * flow holds the position; when it changes, the view switches the onward buttons, builds the new
 * page and moves the focus. The Return and Enter keys act on the focused button or on the onward
 * one. The start button ends the tour through finish, which tells the flow first and the owner
 * second.
 */
#include "Support/AppShortcuts.h"
#include "Windows/OnboardingView.h"

#include "Support/AppSettings.h"
#include "Support/SessionTexts.h"
#include "Settings/KeyCaps.h"
#include "Settings/ShortcutRow.h"
#include "Settings/PermissionsCard.h"
#include "Windows/TourStep.h"
#include "Windows/WelcomePage.h"

#include "VelmorDiagnostics/ErrorReporter.h"
#include "VelmorSettingsUI/OnboardingFlow.h"
#include "VelmorSettingsUI/OnboardingNextButton.h"
#include "VelmorSettingsUI/OnboardingPage.h"
#include "VelmorSettingsUI/OnboardingShell.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/RowHint.h"
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSettingsUI/SettingsCard.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QShortcut>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Pellorin {

// The order matters here: m_scroll, m_next, m_start and the shell must exist before `follow` first
// runs, as it fills the scroll area and focuses one of the buttons.
OnboardingView::OnboardingView(Services services, Velmor::OnboardingFlow& flow,
                               std::function<void()> onFinish, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_flow(flow)
    , m_onFinish(std::move(onFinish))
{
    setObjectName(QStringLiteral("OnboardingView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page takes the width of the viewport, so with the horizontal bar off a long page scrolls
    // only up and down.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* next = new Velmor::OnboardingNextButton(m_flow, m_onFinish);
    auto* start = new Velmor::PillButton(tr("Start Using Pellorin"), true);
    start->setObjectName(QStringLiteral("StartUsingPellorin"));
    start->setDefault(true);
    connect(start, &QPushButton::clicked, this, &OnboardingView::finish);
    m_next = next;
    m_start = start;
    m_shell = new Velmor::OnboardingShell(m_flow, m_scroll, {next, start});
    layout->addWidget(m_shell);

    // Visibility and default state turn on the same test, so one of the two buttons is offered at
    // a time. The page is replaced before the focus is set, because removing the old page can take
    // the focus with it.
    const auto follow = [this, next, start] {
        next->setVisible(!m_flow.isLast());
        start->setVisible(m_flow.isLast());
        next->setDefault(!m_flow.isLast());
        start->setDefault(m_flow.isLast());
        showPage();
        focusOnward();
    };
    connect(&m_flow, &Velmor::OnboardingFlow::indexChanged, this, follow);
    // The signal reports changes only, so the first page has to be put up by hand.
    follow();

    // The tour's window is no dialog, so it has no default button of its own: Return presses the focused
    // button, or else Next (Start on the last page). A recorder taking a combination keeps its keys.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // Return and the keypad's Enter are different keys to Qt, hence two shortcuts. The window
        // context lets them work wherever the focus is in the window.
        auto* shortcut = new QShortcut(key, this, nullptr, nullptr, Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, next, start] {
            QWidget* focused = QApplication::focusWidget();
            if (qobject_cast<ShortcutRecorder*>(focused))
                return;
            // focusWidget looks at the whole application, so only a button inside this view
            // counts; with another one focused, the key goes to Next or Start.
            if (auto* button = qobject_cast<QAbstractButton*>(focused); button && isAncestorOf(button)) {
                button->click();
                return;
            }
            // The flow is asked at the key press, so the same shortcut serves each page. The
            // visibility test is needed because click() also works on a hidden button.
            QAbstractButton* target = m_flow.isLast() ? static_cast<QAbstractButton*>(start) : next;
            if (target->isVisible() && target->isEnabled())
                target->click();
        });
    }
}

void OnboardingView::focusOnward()
{
    // Each page starts on the button that goes on, so Space and Return do at once what they show, and
    // its focus ring says so.
    QAbstractButton* onward = m_flow.isLast() ? m_start : m_next;
    if (onward && onward->isEnabled())
        onward->setFocus(Qt::OtherFocusReason);
}

// Runs at each showing, so a view that was hidden comes back with the focus on the onward button,
// wherever it was before.
void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    focusOnward();
}

// The owner's callback comes last because it may close the view; nothing after it touches a
// member. An empty callback is allowed.
void OnboardingView::finish()
{
    m_flow.finished();
    if (m_onFinish)
        m_onFinish();
}

void OnboardingView::showPage()
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 26, 0, 16);
    // Pages are built anew for each step, also when going back, so nothing typed or shown in a
    // page survives by itself. A pointer got from page() is good only until the index changes.
    m_page = makePage(m_flow.index());
    layout->addWidget(m_page);
    // Keeps a short page at the top instead of spreading it over the height.
    layout->addStretch(1);
    // The old page may hold the button that moved the flow: it goes once that click is over.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    // The scroll area owns the holder from here on. It would delete a widget it still held at
    // once, which is why the old one is taken out first.
    m_scroll->setWidget(holder);
}

// The returned page has no parent; showPage's layout adopts it. An index without a case of its own
// gets the last page, so the result is not null.
QWidget* OnboardingView::makePage(qint64 index)
{
    switch (static_cast<TourStep>(index)) {
    case TourStep::hello: {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new WelcomePage(m_services.settings, Velmor::ErrorReporter::isConfigured()));
        // The welcome names the shortcut; where it does nothing, that is said right there.
        const QString notBound = ShortcutRow::notBoundText(m_services.shortcuts, AppShortcuts::togglePanel);
        // The text is asked for each time this page is built, so coming back after a change of
        // shortcuts asks again.
        if (!notBound.isEmpty()) {
            auto* hint = new Velmor::RowHint(notBound, Velmor::SettingsStyle::orange(palette()));
            hint->setObjectName(QStringLiteral("TourShortcutNotBound"));
            hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(hint);
        }
        return new Velmor::OnboardingPage(tr("Welcome to Pellorin"),
                                          tr("Everything you copy, one shortcut away."), content);
    }
    case TourStep::permissions:
        // The permissions callback is called only here, so the monitor is not asked for until this
        // page is built.
        return new Velmor::OnboardingPage(
            tr("Permissions"), SessionTexts::tourPermissions(),
            new PermissionsCard(m_services.pasteboardAccess, m_services.permissions(), std::nullopt));
    case TourStep::keys: {
        auto* card = new Velmor::SettingsCard(std::nullopt, std::nullopt);
        // This row changes the same shortcut, togglePanel, that the welcome page checks.
        card->addRow(new ShortcutRow(tr("Open Pellorin"), tr("Shows the clipboard panel from any app."),
                                     m_services.shortcuts, AppShortcuts::togglePanel));
        card->addRow(new ShortcutRow(tr("Paste Stack"),
                                     tr("Copy several items, then each Ctrl+V pastes the next one."),
                                     m_services.shortcuts, AppShortcuts::togglePasteStack));
        return new Velmor::OnboardingPage(
            tr("Shortcuts"),
            tr("Open Pellorin from any app. Change the keys here or later in Settings \u2192 Shortcuts."),
            card);
    }
    case TourStep::ready:
    default: {
        auto* card = new Velmor::SettingsCard(std::nullopt, std::nullopt);
        struct Key {
            QString title;
            const char* keys;
        };
        // Built at each call so that tr() follows the current language; a static array would keep
        // that of the first build. The key names are fixed text, not read from the shortcut
        // settings, so a change of the panel's keys must be repeated here.
        const Key keys[] = {
            {tr("Choose"), "\u2190 \u2192"},
            {tr("Paste"), "Return"},
            {tr("Paste Without Formatting"), "Alt+Return"},
            {tr("Quick Paste"), "Ctrl+1 \u2026 9"},
            {tr("Preview"), "Space"},
            {tr("Switch Lists"), "Tab"},
        };
        for (const Key& key : keys)
            card->addRow(new Velmor::SettingRow(key.title, std::nullopt, std::nullopt,
                                                new KeyCaps(QString::fromUtf8(key.keys))));
        return new Velmor::OnboardingPage(tr("Ready"),
                                          tr("Copy as usual \u2014 Pellorin keeps it. In the panel:"), card);
    }
    }
}

} // namespace Pellorin
