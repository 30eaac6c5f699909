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
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSettingsUI/SettingsCard.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Pellorin {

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
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* next = new Velmor::OnboardingNextButton(m_flow, m_onFinish);
    auto* start = new Velmor::PillButton(tr("Start Using Pellorin"), true);
    start->setObjectName(QStringLiteral("StartUsingPellorin"));
    start->setDefault(true);
    connect(start, &QPushButton::clicked, this, &OnboardingView::finish);
    m_shell = new Velmor::OnboardingShell(m_flow, m_scroll, {next, start});
    layout->addWidget(m_shell);

    const auto follow = [this, next, start] {
        next->setVisible(!m_flow.isLast());
        start->setVisible(m_flow.isLast());
        next->setDefault(!m_flow.isLast());
        start->setDefault(m_flow.isLast());
        showPage();
    };
    connect(&m_flow, &Velmor::OnboardingFlow::indexChanged, this, follow);
    follow();
}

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
    m_page = makePage(m_flow.index());
    layout->addWidget(m_page);
    layout->addStretch(1);
    // The old page may hold the button that moved the flow: it goes once that click is over.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(holder);
}

QWidget* OnboardingView::makePage(qint64 index)
{
    switch (static_cast<TourStep>(index)) {
    case TourStep::hello:
        return new Velmor::OnboardingPage(
            tr("Welcome to Pellorin"), tr("Everything you copy, one shortcut away."),
            new WelcomePage(m_services.settings, Velmor::ErrorReporter::isConfigured()));
    case TourStep::permissions:
        return new Velmor::OnboardingPage(
            tr("Permissions"), SessionTexts::tourPermissions(),
            new PermissionsCard(m_services.pasteboardAccess, m_services.permissions(), std::nullopt));
    case TourStep::keys: {
        auto* card = new Velmor::SettingsCard(std::nullopt, std::nullopt);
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
