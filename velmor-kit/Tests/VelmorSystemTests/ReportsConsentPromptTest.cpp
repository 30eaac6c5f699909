/*
 * Drives the one-time question about sending error reports: its texts, the conditions under which
 * it stays away, and what follows each answer. The alert is modal and appears after a delay, so a
 * polling timer is started beforehand and answers it from inside its own event loop. The error
 * reporter is global state, and a scoped helper configures it for one case and resets it
 * afterwards.
 */
#include "FakePlatform.h"

#include "VelmorSystem/AppWindows.h"
#include "VelmorSystem/ReportsConsentPrompt.h"
#include "VelmorSystem/Mnemonics.h"

#include "VelmorDiagnostics/ErrorReporter.h"

#include "TestSupport/TestHelpers.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace Velmor;

namespace {
constexpr std::chrono::milliseconds shortDelay{10};

// A report endpoint for the length of a case (never contacted: nothing is reported).
struct ReporterEndpoint {
    explicit ReporterEndpoint(bool configured)
    {
        // Resetting first makes configured=false really mean no endpoint, whatever ran before.
        ErrorReporter::resetForTesting();
        if (configured)
            ErrorReporter::configure(QStringLiteral("http://key@127.0.0.1:9/1"), nullptr);
    }
    ~ReporterEndpoint() { ErrorReporter::resetForTesting(); }
};

// Answers the alert once it is up, from within its modal loop: with a button's text, or with Escape when
// the text is empty.
void answerWhenShown(QObject* owner, const QString& button)
{
    // The owner deletes the timer, so polling ends with the case even if no alert ever appears.
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!alert)
            return;
        // Stopped before answering, so that a later tick cannot answer the same alert twice.
        poll->stop();
        if (button.isEmpty()) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(alert, &escape);
            return;
        }
        for (QAbstractButton* candidate : alert->buttons()) {
            // Button texts may carry a mnemonic mark, so they are compared with the mark taken
            // out.
            if (Velmor::Mnemonics::plain(candidate->text()) == button)
                return candidate->click();
        }
        ADD_FAILURE() << "no button " << button.toStdString();
        // Without a matching button the alert is still closed, otherwise its modal loop would keep
        // the test hanging instead of failing.
        alert->reject();
    });
    poll->start(10);
}
} // namespace

TEST(ReportsConsentPromptTest, Texts)
{
    EXPECT_TRUE(ReportsConsentPrompt::message().startsWith(QStringLiteral("Help improve ")));
    EXPECT_TRUE(ReportsConsentPrompt::message().endsWith(QLatin1Char('?')));
    EXPECT_TRUE(
        ReportsConsentPrompt::information().endsWith(QStringLiteral("You can change this in Settings.")));
    EXPECT_EQ(ReportsConsentPrompt::sendButtonTitle(), QStringLiteral("Send Reports"));
    EXPECT_EQ(ReportsConsentPrompt::notNowButtonTitle(), QStringLiteral("Not Now"));
}

TEST(ReportsConsentPromptTest, NotDueShowsNothing)
{
    FakePlatform platform;
    AppWindows windows(*platform.presence);
    struct Case {
        bool onboardingFinished, alreadyAsked, configured;
    };
    // Each row breaks exactly one condition: onboarding not finished, already asked, no endpoint
    // configured.
    for (const Case& c : {Case{false, false, true}, Case{true, true, true}, Case{true, false, false}}) {
        ReporterEndpoint endpoint(c.configured);
        bool saved = false;
        EXPECT_FALSE(ReportsConsentPrompt::askOnceIfNeeded(windows, c.onboardingFinished, c.alreadyAsked,
                                                           shortDelay, [&](bool) { saved = true; }));
        // This wait is expected to run out. Its 100 ms are ten times the prompt's delay, enough
        // for a wrongly scheduled alert to appear.
        PellorinTest::waitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 100);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_FALSE(saved);
    }
    // Not even the activation policy may change when there is nothing to ask.
    EXPECT_TRUE(platform.presence->calls.isEmpty());
}

TEST(ReportsConsentPromptTest, AnswerIsSavedAndTheApplicationGoesBackToTheTray)
{
    const std::pair<QString, bool> answers[] = {
        {QStringLiteral("Send Reports"), true},
        {QStringLiteral("Not Now"), false},
        {QString(), false}, // Escape
    };
    for (const auto& [button, expected] : answers) {
        SCOPED_TRACE(button.toStdString());
        FakePlatform platform;
        AppWindows windows(*platform.presence);
        ReporterEndpoint endpoint(true);
        // An optional keeps "not answered yet" apart from an answer of false, which two of the
        // three rows expect.
        std::optional<bool> saved;
        QObject owner;
        answerWhenShown(&owner, button);
        ASSERT_TRUE(ReportsConsentPrompt::askOnceIfNeeded(windows, true, false, shortDelay,
                                                          [&](bool v) { saved = v; }));
        // The call above only schedules the prompt. The alert, the polled answer and the callback
        // all happen during this wait.
        ASSERT_TRUE(PellorinTest::waitUntil([&] { return saved.has_value(); }));
        EXPECT_EQ(*saved, expected);
        // The application becomes a regular one before the alert and an accessory again at the
        // end; the order of the calls is what matters.
        EXPECT_EQ(platform.presence->calls.first(), QStringLiteral("policy:regular"));
        EXPECT_EQ(platform.presence->calls.last(), QStringLiteral("policy:accessory"));
        EXPECT_FALSE(platform.presence->calls.contains(QStringLiteral("hide")));
    }
}
