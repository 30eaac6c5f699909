/*
 * Pins down the rules of the onboarding flow: where it starts, which moves it accepts, what it
 * stores and whom it tells. A move is checked against the number of steps and the canOpen or
 * canGoBack callbacks; once accepted, it is stored under the key and then reported through
 * onChange. The furthest step reached only grows until restart() puts it back to 0. User settings
 * outlive a test, so the fixture removes the key before and after each one.
 */
#include "VelmorSettingsUI/OnboardingFlow.h"
#include "VelmorSystem/UserDefaults.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

using Velmor::OnboardingFlow;
using Velmor::OnboardingStep;

namespace {

// Differs from the key of the shell tests, so neither set of tests finds a step stored by the
// other.
const QString key = QStringLiteral("onboardingStepUnderTest");

QList<OnboardingStep> steps(int count)
{
    QList<OnboardingStep> result;
    for (int i = 0; i < count; ++i)
        result.append({QStringLiteral("Step %1").arg(i), QStringLiteral("gearshape.fill"), QColor(Qt::blue)});
    return result;
}

// Reads through newly opened settings, not through the flow under test. An invalid variant means
// that nothing is stored.
QVariant stored()
{
    return Velmor::UserDefaults::open()->value(key);
}

// An invalid value removes the key instead of writing an entry for it, so store({}) means "nothing
// stored".
void store(const QVariant& value)
{
    const auto defaults = Velmor::UserDefaults::open();
    if (value.isValid())
        defaults->setValue(key, value);
    else
        defaults->remove(key);
    defaults->sync();
}

class OnboardingFlowTest : public testing::Test {
protected:
    void SetUp() override { store({}); }
    void TearDown() override { store({}); }
};

TEST_F(OnboardingFlowTest, StartIsGivenElseStoredClampedToTheSteps)
{
    // With four steps the valid range is 0 to 3, so a stored 9 starts at 3 and a stored -3 at 0.
    // The same limits hold for a given start.
    const struct {
        QVariant stored;
        std::optional<qint64> start;
        int count;
        qint64 expected;
    } cases[] = {
        {{}, std::nullopt, 4, 0},
        {2, std::nullopt, 4, 2},
        {-3, std::nullopt, 4, 0},
        {9, std::nullopt, 4, 3},
        {"two", std::nullopt, 4, 0}, // not a number: the first step
        {"", std::nullopt, 4, 0},
        {2, 1, 4, 1}, // a given start wins
        {2, 7, 4, 3}, // and is clamped too
        {2, -1, 4, 0},
        {2, std::nullopt, 0, 0}, // no steps
    };
    for (const auto& c : cases) {
        store(c.stored);
        OnboardingFlow flow(steps(c.count), key, c.start);
        EXPECT_EQ(flow.index(), c.expected) << c.stored.toString().toStdString();
        EXPECT_EQ(flow.furthest(), c.expected);
        // The clamped index is not written back either: a stored 9 remains 9 although the flow
        // starts at 3.
        EXPECT_EQ(stored(), c.stored) << "nothing is written at creation";
    }
}

// Without steps the index stays 0, which counts as the first step but not as the last. Even go(0)
// is refused, because there is no step 0 to open.
TEST_F(OnboardingFlowTest, EmptyFlowNeverMovesNorStores)
{
    OnboardingFlow flow({}, key);
    EXPECT_TRUE(flow.isFirst());
    EXPECT_FALSE(flow.isLast());
    int changes = 0;
    flow.onChange = [&](qint64) { ++changes; };
    flow.go(0);
    flow.next();
    flow.back();
    flow.restart();
    EXPECT_EQ(flow.index(), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(stored().isValid());
}

TEST_F(OnboardingFlowTest, AcceptedMovesStoreAndReportEvenWithoutAChange)
{
    OnboardingFlow flow(steps(4), key);
    QSignalSpy indexes(&flow, &OnboardingFlow::indexChanged);
    QSignalSpy furthests(&flow, &OnboardingFlow::furthestChanged);
    QList<qint64> changes;
    flow.onChange = [&](qint64 step) {
        changes.append(step);
        EXPECT_EQ(stored().toLongLong(), step) << "stored before onChange runs";
    };

    flow.next();
    flow.next();
    EXPECT_EQ(flow.index(), 2);
    EXPECT_EQ(flow.furthest(), 2);
    flow.go(0);
    EXPECT_EQ(flow.furthest(), 2);
    flow.go(0); // the same step: no observer, but stored and reported again
    // The index changes three times, 0 to 1 to 2 to 0, and the furthest step twice, to 1 and 2.
    // The repeated go(0) adds only a fourth onChange call.
    EXPECT_EQ(indexes.count(), 3);
    EXPECT_EQ(furthests.count(), 2);
    EXPECT_EQ(changes, QList<qint64>({1, 2, 0, 0}));

    // 4 is one past the last step and -1 is below the first, so both are refused without a report,
    // as is going back from 0.
    flow.go(4);
    flow.go(-1);
    flow.back(); // from step 0
    EXPECT_EQ(changes.size(), 4);
    EXPECT_EQ(flow.index(), 0);
}

TEST_F(OnboardingFlowTest, RefusalsChangeNothing)
{
    OnboardingFlow flow(steps(4), key, 2);
    QList<qint64> asked;
    flow.canOpen = [&](qint64 step) {
        asked.append(step);
        return step != 3;
    };
    int changes = 0;
    flow.onChange = [&](qint64) { ++changes; };
    flow.next();
    EXPECT_EQ(flow.index(), 2);
    EXPECT_EQ(changes, 0);
    // Neither the start given to the constructor nor the refused move has written anything.
    EXPECT_FALSE(stored().isValid());

    asked.clear();
    // The furthest step is 2, so step 3 is ruled out before the callback has a say.
    EXPECT_FALSE(flow.isReachable(3));
    EXPECT_TRUE(asked.isEmpty()) << "canOpen is not asked beyond the furthest step";
    EXPECT_TRUE(flow.isReachable(1));

    QList<qint64> backAsked;
    flow.canGoBack = [&](qint64 step) {
        backAsked.append(step);
        return false;
    };
    flow.back();
    EXPECT_EQ(flow.index(), 2);
    // canGoBack is given the step being left, 2, not step 1 where the move would lead.
    EXPECT_EQ(backAsked, QList<qint64>({2}));
}

TEST_F(OnboardingFlowTest, RestartForgetsHowFarTheUserCame)
{
    OnboardingFlow flow(steps(4), key, 3);
    QList<qint64> changes;
    flow.onChange = [&](qint64 step) { changes.append(step); };
    flow.restart();
    EXPECT_EQ(flow.index(), 0);
    EXPECT_EQ(flow.furthest(), 0);
    EXPECT_EQ(stored().toLongLong(), 0);
    EXPECT_EQ(changes, QList<qint64>({0}));

    OnboardingFlow refused(steps(4), key, 3);
    refused.canOpen = [](qint64 step) { return step != 0; };
    refused.restart();
    // Restart lowers the furthest step even when canOpen refuses step 0. The index then stays at
    // 3, so it can be larger than the furthest step.
    EXPECT_EQ(refused.furthest(), 0);
    EXPECT_EQ(refused.index(), 3);
}

TEST_F(OnboardingFlowTest, FinishedForgetsTheStoredStep)
{
    // Without a key the flow moves as usual but leaves the settings alone.
    OnboardingFlow unkeyed(steps(4));
    unkeyed.go(2);
    unkeyed.finished();
    EXPECT_FALSE(stored().isValid());

    OnboardingFlow flow(steps(4), key);
    flow.go(2);
    EXPECT_EQ(OnboardingFlow(steps(4), key).index(), 2) << "a new flow resumes";
    flow.finished();
    // Finishing clears only the stored step; the flow itself stays where it is, and a new one
    // begins at 0.
    EXPECT_EQ(flow.index(), 2);
    EXPECT_FALSE(stored().isValid());
    EXPECT_EQ(OnboardingFlow(steps(4), key).index(), 0);
}

// Each unequal pair differs in just one field, so a comparison that skipped a field would fail.
// For hashes only equal values are checked, since different values may share one.
TEST(OnboardingStepTest, EqualityAndHashCoverAllFields)
{
    const OnboardingStep a{"A", "gearshape.fill", QColor(Qt::red)};
    EXPECT_EQ(a, (OnboardingStep{"A", "gearshape.fill", QColor(Qt::red)}));
    EXPECT_NE(a, (OnboardingStep{"A", "gearshape.fill", QColor(Qt::blue)}));
    EXPECT_NE(a, (OnboardingStep{"A", "info", QColor(Qt::red)}));
    EXPECT_NE(a, (OnboardingStep{"B", "gearshape.fill", QColor(Qt::red)}));
    EXPECT_EQ(qHash(a), qHash(OnboardingStep{"A", "gearshape.fill", QColor(Qt::red)}));
}

} // namespace
