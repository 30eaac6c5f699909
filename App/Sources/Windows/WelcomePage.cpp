/*
 * Builds the tour's first page: a card of four bullets and, only when reporting is configured, a
 * second card with the consent switch. The settings object holds the consent; the switch writes to
 * it when toggled and is set again from it when the setting changes. The first real showing of the
 * page with that switch turns consent on and records that the question was asked.
 */
#include "Windows/WelcomePage.h"

#include "Support/AppSettings.h"
#include "Settings/SettingsSection.h"

#include "VelmorDiagnostics/ReportsConsent.h"
#include "VelmorSettingsUI/OnboardingBullet.h"
#include "VelmorSettingsUI/SettingsCard.h"
#include "VelmorSettingsUI/ToggleRow.h"
#include "VelmorSystem/SystemColors.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace Pellorin {

WelcomePage::WelcomePage(AppSettings& settings, bool reportingConfigured, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("WelcomePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* bullets = new Velmor::SettingsCard(std::nullopt, std::nullopt, this);
    struct Bullet {
        const char* symbol;
        QColor tint;
        QString text;
    };
    const Bullet list[] = {
        {"clock.arrow.circlepath", Velmor::SystemColors::orange(),
         tr("Texts, links, images and files you copy are kept in a history.")},
        {"rectangle.bottomthird.inset.filled", Velmor::SystemColors::blue(),
         tr("A shortcut (Ctrl+Alt+V at first) shows them in a panel at the bottom of the screen: pick one "
            "and "
            "press Return to paste.")},
        {"square.stack.fill", Velmor::SystemColors::purple(),
         tr("Lists keep what you need forever; Paste Stack pastes several items one by one.")},
        {"lock.fill", Velmor::SystemColors::green(),
         tr("The history stays on this computer. Passwords from password managers are never saved.")},
    };
    for (const Bullet& bullet : list)
        bullets->addRow(
            new Velmor::OnboardingBullet(QString::fromLatin1(bullet.symbol), bullet.tint, bullet.text));
    layout->addWidget(bullets);

    // Without reporting there is no switch and m_consent stays null, which showEvent() and callers
    // of consentRow() have to allow for.
    if (reportingConfigured) {
        auto* consent = new Velmor::SettingsCard(std::nullopt, std::nullopt, this);
        m_consent = new Velmor::ToggleRow(
            Velmor::ReportsConsent::onboardingTitle(),
            Velmor::ReportsConsent::onboardingExplanation(SettingsSections::title(SettingsSection::general)),
            settings.sendErrorReports());
        m_consent->setObjectName(QStringLiteral("ConsentRow"));
        connect(m_consent, &Velmor::ToggleRow::toggled, this,
                [this](bool on) { m_settings.setSendErrorReports(on); });
        // Keeps the switch in step with changes made elsewhere, including the one showEvent()
        // makes after the row was built with the older value.
        connect(&settings, &AppSettings::sendErrorReportsChanged, m_consent,
                [this] { m_consent->setOn(m_settings.sendErrorReports()); });
        consent->addRow(m_consent);
        layout->addWidget(consent);
    }
}

void WelcomePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored, and do not count as meeting the question. Without a switch the question stays
    // unasked, so a later run that has one still starts it on.
    if (!m_consent || event->spontaneous())
        return;
    // Meeting the switch is meeting the question: it starts on once, and never again after.
    if (!m_settings.errorReportsAsked()) {
        // The mark is what protects a later choice: a user who turns the switch off and comes back
        // to this page finds errorReportsAsked() true, and consent stays off.
        m_settings.setErrorReportsAsked(true);
        m_settings.setSendErrorReports(true);
    }
}

} // namespace Pellorin
