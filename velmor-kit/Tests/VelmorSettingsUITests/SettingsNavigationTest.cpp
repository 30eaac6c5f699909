/*
 * Runs the settings navigation through short scripts of calls and compares the state it ends in,
 * as a table with one entry per situation. Each script starts from a new navigation at section A
 * with no history and no query. The entries pin down how history and search interact: a move that
 * succeeds ends the search, while one with nowhere to go leaves the query alone. The tests after
 * the table look at the signals instead: calls that change nothing stay silent, and one call that
 * changes several things announces them once, when all are in place.
 */
#include "VelmorSettingsUI/SettingsNavigation.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using Velmor::SettingsNavigation;

namespace {

// A script of operations, then what the navigation must show. Sections are single letters.
struct NavigationCase {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters
    // and digits only; GoogleTest rejects spaces and dashes.
    const char* name;
    // Gets the new navigation by reference, so its calls act on the object that is checked
    // afterwards.
    std::function<void(SettingsNavigation&)> script;
    QString current;
    QString query;
    bool canGoBack;
    bool canGoForward;
    // Equals the current section while the query is empty and is std::nullopt as soon as there is
    // one, because during a search no section is selected.
    std::optional<QString> selection;
};

class SettingsNavigationCases : public ::testing::TestWithParam<NavigationCase> {};

const QString A = QStringLiteral("A");
const QString B = QStringLiteral("B");
const QString C = QStringLiteral("C");
const QString typed = QStringLiteral("pause");

} // namespace

TEST_P(SettingsNavigationCases, EndsInTheExpectedState)
{
    const NavigationCase& c = GetParam();
    // A new object for each entry, so no history or query leaks from one case into the next.
    SettingsNavigation navigation(A);
    c.script(navigation);
    EXPECT_EQ(navigation.current(), c.current);
    EXPECT_EQ(navigation.query(), c.query);
    EXPECT_EQ(navigation.canGoBack(), c.canGoBack);
    EXPECT_EQ(navigation.canGoForward(), c.canGoForward);
    EXPECT_EQ(navigation.selection(), c.selection);
}

INSTANTIATE_TEST_SUITE_P(
    Navigation, SettingsNavigationCases,
    ::testing::Values(NavigationCase{"Start", [](SettingsNavigation&) {}, A, {}, false, false, A},
                      NavigationCase{
                          "GoRecordsBack", [](SettingsNavigation& n) { n.go(B); }, B, {}, true, false, B},
                      NavigationCase{"GoToCurrentDuringSearchEndsSearchOnly",
                                     [](SettingsNavigation& n) {
                                         // The second go(B) finds B already current. It clears the
                                         // query but records nothing: canGoBack is true only
                                         // because of the step from A to B.
                                         n.go(B);
                                         n.setQuery(typed);
                                         n.go(B);
                                     },
                                     B,
                                     {},
                                     true,
                                     false,
                                     B},
                      NavigationCase{"BackThenGoDropsForward",
                                     [](SettingsNavigation& n) {
                                         // After both steps back the current section is A, with B
                                         // and C ahead. Going to C then is a new step, not a way
                                         // forward: A is behind, and B and C ahead are dropped, so
                                         // canGoForward is false even though C was among them.
                                         n.go(B);
                                         n.go(C);
                                         n.goBack();
                                         n.goBack();
                                         n.go(C);
                                     },
                                     C,
                                     {},
                                     true,
                                     false,
                                     C},
                      NavigationCase{"BackWithoutHistoryKeepsTheQuery",
                                     [](SettingsNavigation& n) {
                                         // There is nothing behind A, so goBack() does nothing at
                                         // all. The query stays, and with it the empty selection.
                                         n.setQuery(typed);
                                         n.goBack();
                                     },
                                     A, typed, false, false, std::nullopt},
                      NavigationCase{"ForwardWithoutHistoryKeepsTheQuery",
                                     [](SettingsNavigation& n) {
                                         // B is the newest entry, so goForward() has no target and
                                         // the query stays. Going back would still be possible.
                                         n.go(B);
                                         n.setQuery(typed);
                                         n.goForward();
                                     },
                                     B, typed, true, false, std::nullopt},
                      NavigationCase{"BackEndsASearch",
                                     [](SettingsNavigation& n) {
                                         // The step back succeeds, so the query is cleared along
                                         // with it and B now lies ahead.
                                         n.go(B);
                                         n.setQuery(typed);
                                         n.goBack();
                                     },
                                     A,
                                     {},
                                     false,
                                     true,
                                     A},
                      NavigationCase{"ForwardEndsASearch",
                                     [](SettingsNavigation& n) {
                                         // Typing a query after going back must not drop the entry
                                         // ahead: B can still be reached, and reaching it ends the
                                         // search.
                                         n.go(B);
                                         n.goBack();
                                         n.setQuery(typed);
                                         n.goForward();
                                     },
                                     B,
                                     {},
                                     true,
                                     false,
                                     B},
                      NavigationCase{"RepeatedSectionsAreNotMerged",
                                     [](SettingsNavigation& n) {
                                         // The history is A, B, A. One step back lands on B with
                                         // an A on either side, so both directions are open.
                                         n.go(B);
                                         n.go(A);
                                         n.goBack(); // to B
                                     },
                                     B,
                                     {},
                                     true,
                                     true,
                                     B},
                      NavigationCase{"RepeatedSectionsBackTwice",
                                     [](SettingsNavigation& n) {
                                         // Back at the first A, with B and the second A ahead. If
                                         // equal sections were merged, the second step back would
                                         // find nothing and B would still be current.
                                         n.go(B);
                                         n.go(A);
                                         n.goBack();
                                         n.goBack();
                                     },
                                     A,
                                     {},
                                     false,
                                     true,
                                     A},
                      NavigationCase{"ClearedSelectionChangesNothing",
                                     [](SettingsNavigation& n) {
                                         // A cleared selection is not a request to go anywhere, so
                                         // section, query and history all stay as they were.
                                         n.go(B);
                                         n.setQuery(typed);
                                         n.setSelection(std::nullopt);
                                     },
                                     B, typed, true, false, std::nullopt},
                      NavigationCase{"SelectingTheCurrentSectionEndsTheSearchWithoutHistory",
                                     [](SettingsNavigation& n) {
                                         // Selecting A while A is current ends the search just as
                                         // go(A) would, and leaves nothing to go back to.
                                         n.setQuery(typed);
                                         n.setSelection(A);
                                     },
                                     A,
                                     {},
                                     false,
                                     false,
                                     A},
                      NavigationCase{"SpacesAreAQueryForTheSelection",
                                     [](SettingsNavigation& n) { n.setQuery(QStringLiteral("  \t")); }, A,
                                     QStringLiteral("  \t"), false, false, std::nullopt},
                      NavigationCase{"BackAndForwardAcrossSearches",
                                     [](SettingsNavigation& n) {
                                         // A, B and C are visited with a search in between, which
                                         // leaves no entry of its own. The step back lands on B,
                                         // the second query leaves C ahead, and the step forward
                                         // returns to C without the query, with A and B behind it.
                                         n.go(B);
                                         n.setQuery(typed);
                                         n.go(C); // a result header ends the search
                                         n.goBack();
                                         n.setQuery(QStringLiteral("x"));
                                         n.goForward();
                                     },
                                     C,
                                     {},
                                     true,
                                     false,
                                     C}),
    [](const ::testing::TestParamInfo<NavigationCase>& info) { return std::string(info.param.name); });

TEST(SettingsNavigationTest, EqualValuesNotifyNobody)
{
    // Each call below asks for what is already so: section A is current, the query is empty and
    // there is no history either way. A listener that rebuilds its view on a signal would
    // otherwise do so for nothing.
    SettingsNavigation navigation(A);
    QSignalSpy changed(&navigation, &SettingsNavigation::changed);
    QSignalSpy current(&navigation, &SettingsNavigation::currentChanged);
    QSignalSpy history(&navigation, &SettingsNavigation::historyChanged);
    navigation.go(A);
    navigation.setQuery(QString());
    navigation.goBack();
    navigation.goForward();
    // Ignored even though the selection is A at this point, because clearing it is not a change of
    // section.
    navigation.setSelection(std::nullopt);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(current.count(), 0);
    EXPECT_EQ(history.count(), 0);
}

TEST(SettingsNavigationTest, OneOperationTellsItsChangeOnceWhenComplete)
{
    SettingsNavigation navigation(A);
    // Set before the listener is connected, so its own notification is not recorded.
    navigation.setQuery(typed);
    QStringList seen;
    QObject::connect(&navigation, &SettingsNavigation::changed,
                     [&] { seen.append(navigation.current() + QLatin1Char('/') + navigation.query()); });
    // Changes the section and clears the query in one call. The listener runs during the call and
    // notes the state it sees: a signal sent between the two changes would add an entry such as
    // "B/pause" or "A/", and the list would no longer be the single "B/".
    navigation.go(B);
    EXPECT_EQ(seen, QStringList{QStringLiteral("B/")});
}
