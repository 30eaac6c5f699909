// The portal's global shortcuts against a stand-in portal on a private D-Bus daemon: real messages, a
// portal that is absent, refuses or binds, and its Activated signal.
#include "Platform/Linux/GlobalShortcuts/XdgPortalGlobalShortcuts.h"

#include "TestSupport/PortalStandIn.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestHelpers.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using PellorinTest::PortalStandIn;
using PellorinTest::waitUntil;
using Platform::XdgPortalGlobalShortcuts;

namespace {

// These names double as the shortcut ids in the portal's messages.
const QString panel = QStringLiteral("togglePanel");
const QString stack = QStringLiteral("togglePasteStack");
const QKeySequence panelKeys(QStringLiteral("Ctrl+Alt+V"));
const QKeySequence stackKeys(QStringLiteral("Ctrl+Alt+Shift+C"));

// Lets queued D-Bus traffic through for a moment, for checks that something did not happen.
void settle()
{
    // The condition never holds, so the wait runs its full 300 ms while traffic is handled.
    waitUntil([] { return false; }, 300);
}

// Puts the portal and the client on one private bus over two named connections. A test calls
// servePortal() first and start() second; leaving out the first is how the portal is made absent.
class XdgPortalGlobalShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start"; }

    void servePortal(PortalStandIn::Answers answers)
    {
        portal = std::make_unique<PortalStandIn>(std::move(answers));
        // A failed assertion in a helper leaves only the helper, so the test goes on and fails
        // again at its next wait.
        ASSERT_TRUE(portal->serve(bus.connect(QStringLiteral("portal"))));
    }

    // The shortcuts as the program makes them, with both names set at once.
    void start()
    {
        // Only the panel gets a description; the stack is left without one.
        shortcuts = std::make_unique<XdgPortalGlobalShortcuts>(
            bus.connect(QStringLiteral("client")),
            QHash<QString, QString>{{panel, QStringLiteral("Show history")}});
        // Both signals are connected before a shortcut is set, so that no early report is lost.
        QObject::connect(shortcuts.get(), &XdgPortalGlobalShortcuts::activated,
                         [this](const QString& name) { fired << name; });
        // Kept as "name: reason", which lets a test check the name as a prefix and the reason as a
        // part of the line.
        QObject::connect(
            shortcuts.get(), &XdgPortalGlobalShortcuts::unbound,
            [this](const QString& name, const QString& reason) { unbound << name + ": " + reason; });
        // True means only that the shortcut was taken on. The portal's answer comes later, and a
        // refusal then arrives through unbound.
        ASSERT_TRUE(shortcuts->setShortcut(panel, panelKeys));
        ASSERT_TRUE(shortcuts->setShortcut(stack, stackKeys));
    }

    void TearDown() override
    {
        // The client goes first, while the portal is still there to receive its last messages.
        shortcuts.reset();
        portal.reset();
    }

    // Declared first and therefore destroyed last, after the objects that talk over it.
    PrivateBus bus;
    std::unique_ptr<PortalStandIn> portal;
    std::unique_ptr<XdgPortalGlobalShortcuts> shortcuts;
    QStringList fired;
    QStringList unbound;
};

} // namespace

TEST_F(XdgPortalGlobalShortcutsTest, BindsTheNamesInOneSessionAndActivatedFiresTheBoundName)
{
    servePortal({});
    start();
    // Two shortcuts set in a row must lead to one bind that carries both, not to a bind for each.
    ASSERT_TRUE(waitUntil([&] { return portal->binds().size() == 1; }));
    const PortalStandIn::Bind bind = portal->binds().at(0);
    // value() gives an empty string when there is no session, so the comparison fails instead of
    // reading past the list.
    EXPECT_EQ(bind.session, portal->sessions().value(0));
    ASSERT_EQ(bind.shortcuts.size(), 2);
    EXPECT_EQ(bind.shortcuts.at(0).id, panel);
    // The trigger has its modifiers in capitals and the key as its keysym name, hence the small v
    // for Ctrl+Alt+V.
    EXPECT_EQ(bind.shortcuts.at(0).properties.value(QStringLiteral("preferred_trigger")),
              QStringLiteral("CTRL+ALT+v"));
    EXPECT_EQ(bind.shortcuts.at(0).properties.value(QStringLiteral("description")),
              QStringLiteral("Show history"));
    EXPECT_EQ(bind.shortcuts.at(1).id, stack);
    EXPECT_EQ(bind.shortcuts.at(1).properties.value(QStringLiteral("preferred_trigger")),
              QStringLiteral("CTRL+ALT+SHIFT+c"));

    portal->activate(panel);
    ASSERT_TRUE(waitUntil([&] { return fired.size() == 1; }));
    EXPECT_EQ(fired, QStringList{panel});

    // Another session's press and an id never asked for are not ours; the next press of ours still is.
    portal->activate(panel, QStringLiteral("/org/freedesktop/portal/desktop/session/other/x"));
    portal->activate(QStringLiteral("somethingElse"));
    // The valid press goes last on purpose. Messages from one sender arrive in order, so once it
    // has fired, the two before it have been received as well.
    portal->activate(stack);
    ASSERT_TRUE(waitUntil([&] { return fired.size() == 2; }));
    EXPECT_EQ(fired, (QStringList{panel, stack}));
    // Catches a foreign press that would be reported late.
    settle();
    EXPECT_EQ(fired.size(), 2);
    EXPECT_TRUE(unbound.isEmpty()) << unbound.join(u'\n').toStdString();
    EXPECT_EQ(shortcuts->shortcut(panel), panelKeys);
}

TEST_F(XdgPortalGlobalShortcutsTest, WithoutThePortalEveryNameIsUnboundWithTheReasonAndLaterOnesAreRefused)
{
    // No portal service at all, and a portal service without the GlobalShortcuts interface.
    for (const bool portalRuns : {false, true}) {
        SCOPED_TRACE(portalRuns ? "portal without GlobalShortcuts" : "no portal");
        // The lists belong to the fixture and not to the round, so the first round's reports would
        // satisfy the second round's wait.
        unbound.clear();
        if (portalRuns)
            servePortal({.offersShortcuts = false});
        start();
        // start() succeeded although there is no portal, because that is not known until the bus
        // answers. Each name is then reported once.
        ASSERT_TRUE(waitUntil([&] { return unbound.size() == 2; })) << unbound.join(u'\n').toStdString();
        for (const QString& line : std::as_const(unbound))
            EXPECT_TRUE(line.contains(QStringLiteral("no GlobalShortcuts portal"))) << line.toStdString();
        EXPECT_TRUE(shortcuts->shortcut(panel).isEmpty());
        // From here on the absence is known, so the same call that was accepted in start() is
        // refused at once.
        EXPECT_FALSE(shortcuts->setShortcut(panel, panelKeys));
        EXPECT_TRUE(shortcuts->unavailableReason().contains(QStringLiteral("no GlobalShortcuts portal")));
        shortcuts.reset();
        // Connections are kept by name in the process; dropping this one lets the next round open
        // "client" afresh.
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }
}

TEST_F(XdgPortalGlobalShortcutsTest, ARefusedBindUnbindsItsNamesWithTheReasonAndTheirPressesAreIgnored)
{
    // A round's settings: how the portal answers, which names must be reported unbound, in that
    // order, and a part of the reason given.
    struct Case {
        const char* what;
        PortalStandIn::Answers answers;
        QStringList refused;
        QString reason;
    };
    // Response 1 is the portal's code for a cancelled request and 2 for one that ended otherwise,
    // which is why the reasons differ. With a failed session no bind can follow, yet both names
    // have to be reported all the same.
    const QList<Case> cases{
        {"the user cancels the dialog", {.bindShortcuts = 1}, {panel, stack}, QStringLiteral("declined")},
        {"the portal fails the bind", {.bindShortcuts = 2}, {panel, stack}, QStringLiteral("refused")},
        {"the portal fails the session", {.createSession = 2}, {panel, stack}, QStringLiteral("refused")},
        {"the user binds only one",
         {.bindOnly = QStringList{panel}},
         {stack},
         QStringLiteral("left it unbound")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unbound.clear();
        fired.clear();
        servePortal(c.answers);
        start();
        ASSERT_TRUE(waitUntil([&] { return unbound.size() == c.refused.size(); }));
        for (qsizetype i = 0; i < c.refused.size(); ++i) {
            // The colon closes the name, so a longer name with the same beginning would not pass.
            EXPECT_TRUE(unbound.at(i).startsWith(c.refused.at(i) + u':')) << unbound.at(i).toStdString();
            EXPECT_TRUE(unbound.at(i).contains(c.reason)) << unbound.at(i).toStdString();
            EXPECT_TRUE(shortcuts->shortcut(c.refused.at(i)).isEmpty());
        }
        // Without a session there is nothing to press a shortcut in, as when creating it failed.
        if (!portal->sessions().isEmpty()) {
            // Both names are pressed whatever the case, so a refused one gets its chance to fire
            // wrongly.
            for (const QString& name : {panel, stack})
                portal->activate(name);
        }
        settle();
        // What may fire is the pair less the refused names: only the panel when the stack alone
        // was left out, and nothing when both were refused.
        QStringList expected{panel, stack};
        for (const QString& name : c.refused)
            expected.removeAll(name);
        EXPECT_EQ(fired, expected);
        // Looked at again after the pause, as a name reported twice would show up only now.
        EXPECT_EQ(unbound.size(), c.refused.size());
        // The same order as in TearDown, followed by both connection names, so that the next case
        // starts with a new client and a new portal.
        shortcuts.reset();
        portal.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }
}

TEST_F(XdgPortalGlobalShortcutsTest, AChangeIsBoundInAFreshSessionAndTheOldSessionClosed)
{
    servePortal({});
    start();
    ASSERT_TRUE(waitUntil([&] { return portal->binds().size() == 1; }));
    const QString first = portal->sessions().value(0);

    ASSERT_TRUE(shortcuts->setShortcut(panel, QKeySequence(QStringLiteral("Ctrl+Alt+B"))));
    // Changing one name binds the pair again, since the new session starts with nothing bound.
    ASSERT_TRUE(waitUntil([&] { return portal->binds().size() == 2; }));
    // Not waited for: the old session has to be closed by the time the second bind arrives.
    EXPECT_EQ(portal->closedSessions(), QStringList{first});
    const PortalStandIn::Bind second = portal->binds().at(1);
    EXPECT_NE(second.session, first);
    ASSERT_EQ(second.shortcuts.size(), 2);
    EXPECT_EQ(second.shortcuts.at(0).properties.value(QStringLiteral("preferred_trigger")),
              QStringLiteral("CTRL+ALT+b"));

    // A press in the closed session no longer counts.
    portal->activate(panel, first);
    // This press comes after the one in the closed session. Had that one counted, the list would
    // hold two entries after the pause.
    portal->activate(panel);
    ASSERT_TRUE(waitUntil([&] { return !fired.isEmpty(); }));
    settle();
    EXPECT_EQ(fired, QStringList{panel});

    // Two names cannot share a combination; unbinding both ends the session.
    EXPECT_FALSE(shortcuts->setShortcut(stack, QKeySequence(QStringLiteral("Ctrl+Alt+B"))));
    // Both are removed before the event loop runs again, so no bind with the stack alone may come
    // in between; the count of two below checks that.
    shortcuts->removeShortcut(panel);
    shortcuts->removeShortcut(stack);
    ASSERT_TRUE(waitUntil([&] { return portal->closedSessions().size() == 2; }));
    settle();
    EXPECT_EQ(portal->binds().size(), 2);
    // Removing a shortcut on request is no loss to report, so unbound stays silent.
    EXPECT_TRUE(unbound.isEmpty()) << unbound.join(u'\n').toStdString();
}

TEST(XdgPortalGlobalShortcutsNoBusTest, WithoutASessionBusNothingCanBeBound)
{
    // An unknown connection name gives a connection that is not connected. That is visible at
    // once, so the first call is refused without a later report.
    XdgPortalGlobalShortcuts shortcuts(QDBusConnection(QStringLiteral("no such connection")));
    EXPECT_FALSE(shortcuts.setShortcut(panel, panelKeys));
    EXPECT_TRUE(shortcuts.unavailableReason().contains(QStringLiteral("no D-Bus session bus")));
}

TEST(XdgPortalGlobalShortcutsTriggerTest, CombinationsAreWrittenInThePortalsTriggerForm)
{
    // The modifiers come out in a fixed order whatever the order they were combined in: Meta with
    // Shift gives SHIFT+LOGO. Letters and named keys take their keysym names, and a key without
    // one gives an empty string.
    const QList<std::pair<QKeyCombination, QString>> cases{
        {Qt::CTRL | Qt::ALT | Qt::Key_V, QStringLiteral("CTRL+ALT+v")},
        {Qt::META | Qt::SHIFT | Qt::Key_F12, QStringLiteral("SHIFT+LOGO+F12")},
        {Qt::CTRL | Qt::Key_Space, QStringLiteral("CTRL+space")},
        {Qt::ALT | Qt::Key_Adiaeresis, QStringLiteral("ALT+adiaeresis")},
        {Qt::CTRL | Qt::Key_VolumeUp, QString()}, // no keysym we name
    };
    for (const auto& [combination, trigger] : cases)
        EXPECT_EQ(XdgPortalGlobalShortcuts::triggerFor(combination), trigger) << trigger.toStdString();
}
