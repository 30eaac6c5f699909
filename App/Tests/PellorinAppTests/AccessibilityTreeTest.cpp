/*
 * Reads the accessibility tree of the panel and of each settings pane as a screen reader would,
 * and collects the places that lack a name or a usable role. walk() goes down the tree and appends
 * one line per problem, problemsOf() starts it at a widget, and the tests expect an empty list, so
 * one failure prints all offenders with their paths. find() gathers elements by role for the
 * closer checks on the tabs. Widgets must be shown and given time to settle before they are read,
 * because invisible elements are skipped and would pass unchecked.
 */
#include "Composition/AppShell.h"
#include "FakeAppEnvironment.h"
#include "Model/AppModel.h"
#include "Panel/PanelController.h"
#include "Panel/PanelView.h"
#include "Panel/PanelViewModel.h"
#include "PellorinCore/CapturedClip.h"
#include "Platform/Fake/GlobalShortcuts/FakeGlobalShortcuts.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "Settings/SettingsSection.h"
#include "Settings/SettingsView.h"
#include "Support/AppSettings.h"

#include "TestSupport/TestHelpers.h"
#include "VelmorSettingsUI/SettingsNavigation.h"
#include "VelmorSettingsUI/SettingsShell.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

// Roles a user acts on: each must carry a name a screen reader can say. Items of lists act through being
// selected, which their state tells.
bool actsOnInput(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Link:
        return true;
    // A role not listed is not exempt: walk() also treats an element as acting when it can be
    // focused, selected or checked, or when it offers actions.
    default:
        return false;
    }
}

// Client is the role Qt gives a plain QWidget by default, so it says nothing about what a
// hand-drawn control is.
bool isGeneric(QAccessible::Role role)
{
    return role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Whitespace;
}

// One step of the printed path: the role in hex, then the class and the object name. A QPushButton
// named save reads "2b QPushButton#save". Elements without a QObject behind them, such as the
// cells of an item view, show the role alone.
QString describe(QAccessibleInterface* element)
{
    QString what = QString::number(int(element->role()), 16);
    if (QObject* object = element->object())
        what += u' ' + QString::fromLatin1(object->metaObject()->className()) +
                (object->objectName().isEmpty() ? QString() : u'#' + object->objectName());
    return what;
}

// Walks what a screen reader meets (hidden parts left out) and lists what it could not name or use: an
// element a user acts on without a name or with a generic role, a generic leaf that carries a name (a
// control drawn by hand that says nothing of what it is), a name of more than one line.
void walk(QAccessibleInterface* element, const QString& path, QStringList& problems, int depth = 0)
{
    // A widget may have no interface, and an interface turns invalid when its object is gone. The
    // depth limit ends the walk should a tree lead back into itself.
    if (!element || !element->isValid() || depth > 80)
        return;
    const QAccessible::State state = element->state();
    // Returning here leaves out the whole subtree, not just this element.
    if (state.invisible)
        return;
    const QString here = path + u'/' + describe(element);
    const QString name = element->text(QAccessible::Name).trimmed();
    const QAccessibleActionInterface* actions = element->actionInterface();
    // A disabled element does not count as acting and may go unnamed, but the checks for named
    // leaves and line breaks still apply to it.
    const bool acts =
        !state.disabled && (state.focusable || state.selectable || state.checkable ||
                            actsOnInput(element->role()) || (actions && !actions->actionNames().isEmpty()));
    // The checks are independent, so one element can add several lines: a focusable plain widget
    // without a name is reported for the missing name and again for the missing role.
    if (acts && name.trimmed().isEmpty())
        problems << here + QStringLiteral(": no name");
    if (acts && isGeneric(element->role()))
        problems << here + QStringLiteral(" \"%1\": no role").arg(name);
    // A named container passes, since its children are walked and tell what they are.
    if (!acts && isGeneric(element->role()) && element->childCount() == 0 && !name.trimmed().isEmpty())
        problems << here + QStringLiteral(" \"%1\": a named element with no role").arg(name);
    // The name is already trimmed, so only a break inside it counts, not one at its end.
    if (name.contains(u'\n') || name.contains(u'\r'))
        problems << here + QStringLiteral(": a name of more than one line");
    for (int index = 0; index < element->childCount(); ++index)
        walk(element->child(index), here, problems, depth + 1);
}

QStringList problemsOf(QWidget* widget)
{
    QStringList problems;
    walk(QAccessible::queryAccessibleInterface(widget), QString(), problems);
    return problems;
}

// Every element of the tree under `element` with the role.
QList<QAccessibleInterface*> find(QAccessibleInterface* element, QAccessible::Role role)
{
    QList<QAccessibleInterface*> found;
    if (!element)
        return found;
    // Parents come before children and siblings keep their tree order, which lets the test take
    // tabs[0] as the first tab. The search goes on below a match and, unlike walk(), includes
    // invisible elements.
    if (element->role() == role)
        found << element;
    for (int index = 0; index < element->childCount(); ++index)
        found << find(element->child(index), role);
    return found;
}

class AccessibilityTreeTest : public testing::Test {
protected:
    void SetUp() override
    {
        AppModel::Environment environment = PellorinTest::quietAppEnvironment(platform, dir.path());
        // These replacements must come before the environment is moved into the model, which takes
        // it over whole.
        environment.pasteboard = std::make_shared<Platform::FakePasteboard>();
        environment.workspace = std::make_shared<Platform::FakeWorkspace>();
        environment.shortcuts = std::make_unique<Platform::FakeGlobalShortcuts>();
        app = std::make_unique<AppModel>(std::move(environment));
        // The sound picker shows only with the sound on.
        app->settings().setPlaySoundOnCopy(true);
        shell = std::make_unique<AppShell>(*app, PellorinTest::fakeShellDesktop(platform));
    }

    // No TearDown is needed for the order: the shell goes first, then the model it refers to, then
    // the folder and the platform parts.
    PellorinTest::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<AppShell> shell;
};

} // namespace

TEST_F(AccessibilityTreeTest, EveryControlOfThePanelHasARoleAndANameOnOneLine)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const Pinboard pinboard = app->store().createPinboard(QStringLiteral("Snippets"), std::nullopt, now);
    // The first text has two lines on purpose: a name taken from it unchanged would break the
    // one-line rule.
    for (const char* text : {"first line\nsecond line", "plain"})
        app->store().ingest(
            CapturedClip({{QStringLiteral("public.utf8-plain-text"), QByteArray(text), 0}}, now), false);
    // Two files in one copy make one item, so the panel ends up with three: two texts and this
    // pair.
    app->store().ingest(CapturedClip({{QStringLiteral("public.file-url"),
                                       QByteArray("file:///tmp/one.txt\nfile:///tmp/two.txt"), 0}},
                                     now.addSecs(1)),
                        false);
    auto* view = qobject_cast<PanelView*>(shell->panel().content());
    ASSERT_TRUE(view);
    view->resize(1000, 352);
    // Called by hand because the view is shown directly here. Items and pinboards arrive later,
    // hence the wait.
    shell->panel().viewModel().prepareForShow();
    view->show();
    ASSERT_TRUE(PellorinTest::waitUntil([&] {
        return shell->panel().viewModel().items().size() == 3 &&
               shell->panel().viewModel().pinboards().size() == 1;
    }));
    // The condition never holds, so this is a plain pause of 100 ms in which the view can build
    // and lay out its items.
    PellorinTest::waitUntil([] { return false; }, 100);

    const QStringList problems = problemsOf(view);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();

    // The tabs are a tab list: one selected, and pressing a tab shows its list.
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(view);
    const QList<QAccessibleInterface*> lists = find(root, QAccessible::PageTabList);
    ASSERT_EQ(lists.size(), 1);
    const QList<QAccessibleInterface*> tabs = find(lists.first(), QAccessible::PageTab);
    // The history's tab and one for the single pinboard.
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0]->text(QAccessible::Name), QStringLiteral("Clipboard History"));
    EXPECT_EQ(tabs[1]->text(QAccessible::Name), QStringLiteral("Snippets"));
    EXPECT_TRUE(tabs[0]->state().selected);
    EXPECT_FALSE(tabs[1]->state().selected);
    ASSERT_NE(tabs[1]->actionInterface(), nullptr);
    // Pressed through the action interface, as assistive software does, without a mouse event.
    tabs[1]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(PellorinTest::waitUntil([&] {
        return shell->panel().viewModel().selectedPinboardID() == std::optional<QUuid>(pinboard.id);
    }));
    // The interfaces fetched before the press are asked again, so they must outlive the change and
    // report the current state.
    EXPECT_TRUE(tabs[1]->state().selected);
    EXPECT_FALSE(tabs[0]->state().selected);
}

TEST_F(AccessibilityTreeTest, EverySettingsPaneNamesEachOfItsControls)
{
    // The shell follows this object, so go() below switches the pane shown. Declared first, it
    // outlives the shell.
    Velmor::SettingsNavigation navigation{SettingsView::startSection()};
    std::unique_ptr<Velmor::SettingsShell> settings(SettingsView::make(
        AppShell::settingsServices(*app, PellorinTest::fakeShellDesktop(platform)), navigation));
    settings->resize(900, 640);
    settings->show();
    for (const SettingsSection section : SettingsSections::allCases()) {
        const QString id = SettingsSections::rawValue(section);
        SCOPED_TRACE(id.toStdString());
        navigation.go(id);
        // Each pane is visited and given time to appear, because walk() skips those that are not
        // visible.
        PellorinTest::waitUntil([] { return false; }, 50);
        const QStringList problems = problemsOf(settings.get());
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }

    // The sound chooser says what it chooses, then what is chosen.
    navigation.go(SettingsSections::rawValue(SettingsSection::general));
    // Looked up by object name; it exists because SetUp turned the sound on.
    QWidget* picker = settings->findChild<QWidget*>(QStringLiteral("CopySoundPicker"));
    ASSERT_NE(picker, nullptr);
    QAccessibleInterface* chooser = QAccessible::queryAccessibleInterface(picker);
    EXPECT_EQ(chooser->text(QAccessible::Name), QStringLiteral("Sound"));
    EXPECT_FALSE(chooser->text(QAccessible::Description).isEmpty());
}
