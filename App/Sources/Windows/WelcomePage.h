#pragma once

#include <QWidget>

namespace Velmor {
class ToggleRow;
}

namespace Pellorin {

class AppSettings;

// The tour's first page: what Pellorin does and, where reports can be sent, the consent switch. The
// first time the switch shows, consent starts on and the question counts as asked.
class WelcomePage : public QWidget {
    Q_OBJECT
public:
    WelcomePage(AppSettings& settings, bool reportingConfigured, QWidget* parent = nullptr);

    Velmor::ToggleRow* consentRow() const { return m_consent; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppSettings& m_settings;
    Velmor::ToggleRow* m_consent = nullptr;
};

} // namespace Pellorin
