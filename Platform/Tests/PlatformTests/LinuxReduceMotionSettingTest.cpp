// The reduce-motion preference against a private D-Bus daemon with a stand-in desktop portal that holds the
// settings a test gives it, answers old-style or new-style reads, and announces changes.
#include "Platform/Linux/Accessibility/LinuxReduceMotionSetting.h"

#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestHelpers.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using Platform::LinuxReduceMotionSetting;

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");

using Settings = QMap<QPair<QString, QString>, QVariant>;

// Answers ReadOne (unless it plays a portal too old for it) and Read, which wraps the value twice as old
// portals do. Runs on the bus's own thread, hence the lock.
class StandInPortal : public QDBusVirtualObject {
public:
    StandInPortal(Settings settings, bool knowsReadOne)
        : m_settings(std::move(settings))
        , m_knowsReadOne(knowsReadOne)
    {
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Both read methods take a group and a key, so a message of any other shape is left to Qt
        // as not handled.
        if (message.interface() != settingsInterface || message.arguments().size() != 2)
            return false;
        const auto key = qMakePair(message.arguments()[0].toString(), message.arguments()[1].toString());
        QVariant value;
        {
            // The lock covers the lookup and the count alone. The reply is built from the copied
            // value after it is released.
            const QMutexLocker lock(&m_mutex);
            value = m_settings.value(key);
            // Refused reads count too. A client that tries ReadOne on an old portal and then falls
            // back to Read adds two for one key.
            ++m_answered;
        }
        const bool readOne = message.member() == QStringLiteral("ReadOne") && m_knowsReadOne;
        // The method is judged before the setting, so an old portal answers ReadOne with
        // UnknownMethod even when it holds the value.
        if (!readOne && message.member() != QStringLiteral("Read"))
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                         QStringLiteral("no such method")));
        else if (!value.isValid())
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("no such setting")));
        else if (readOne)
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        else
            connection.send(message.createReply(
                QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))))));
        // An error reply is an answer as well, so the message counts as handled on all these
        // paths.
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    // Changes what later reads return but tells nobody. The signal is sent by the fixture's
    // announce.
    void set(const QString& group, const QString& key, const QVariant& value)
    {
        const QMutexLocker lock(&m_mutex);
        m_settings.insert(qMakePair(group, key), value);
    }

    int answered() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_answered;
    }

private:
    mutable QMutex m_mutex;
    Settings m_settings;
    int m_answered = 0;
    bool m_knowsReadOne;
};

// Keeps the portal's side on one connection and gives the setting under test another, so reads and
// signals really cross the private bus. A test calls servePortal when the desktop should have a
// portal, and announce when a setting should change.
class LinuxReduceMotionSettingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        service = bus.connect(QStringLiteral("portal"));
    }

    // The path and the name must be free, because registering an object on a path already in use
    // fails. A test that serves a second portal unregisters the first one beforehand.
    void servePortal(Settings settings, bool knowsReadOne = true)
    {
        portal = std::make_unique<StandInPortal>(std::move(settings), knowsReadOne);
        // Registered before the name, so a client that sees the portal appear can read from it at
        // once.
        ASSERT_TRUE(service.registerVirtualObject(portalPath, portal.get()));
        ASSERT_TRUE(service.registerService(portalService));
    }

    void announce(const QString& group, const QString& key, const QVariant& value)
    {
        // Stored before the signal goes out, so a client that reads again on hearing it gets the
        // announced value. Without a portal there is just the signal.
        if (portal)
            portal->set(group, key, value);
        QDBusMessage signal =
            QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
        // The value is wrapped once, as the signal carries a variant. Read, by contrast, wraps it
        // twice.
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        service.send(signal);
    }

    QDBusConnection client(const char* name) { return bus.connect(QString::fromLatin1(name)); }

    PrivateBus bus;
    QDBusConnection service{QString()};
    std::unique_ptr<StandInPortal> portal;
};

TEST_F(LinuxReduceMotionSettingTest, ReadsThePreferenceTheDesktopPublishes)
{
    // The settings the portal holds, whether it knows ReadOne, and whether motion should come out
    // as reduced.
    struct Case {
        const char* name;
        Settings settings;
        bool knowsReadOne;
        bool reduced;
    };
    // The two keys point in opposite directions: reduced-motion asks for less motion with 1,
    // enable-animations with false. Each case sets one of them, so the other is answered with
    // NotFound and must not disturb the result. The text "false" would convert to the boolean
    // false, so the last case passes only if the value's type is checked first.
    const Case cases[] = {
        {"reduced-motion 1",
         {{{appearance, QStringLiteral("reduced-motion")}, QVariant(uint(1))}},
         true,
         true},
        {"reduced-motion 0",
         {{{appearance, QStringLiteral("reduced-motion")}, QVariant(uint(0))}},
         true,
         false},
        {"an unknown reduced-motion value means no preference",
         {{{appearance, QStringLiteral("reduced-motion")}, QVariant(uint(7))}},
         true,
         false},
        {"animations switched off",
         {{{gnomeInterface, QStringLiteral("enable-animations")}, QVariant(false)}},
         true,
         true},
        {"animations on",
         {{{gnomeInterface, QStringLiteral("enable-animations")}, QVariant(true)}},
         true,
         false},
        {"a portal older than ReadOne",
         {{{appearance, QStringLiteral("reduced-motion")}, QVariant(uint(1))}},
         false,
         true},
        {"a wrongly typed value is no preference",
         {{{gnomeInterface, QStringLiteral("enable-animations")}, QVariant(QStringLiteral("false"))}},
         true,
         false},
    };
    int clients = 0;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Frees the name and path for this case's portal. On the first pass there is nothing to
        // free and the calls simply report so.
        service.unregisterService(portalService);
        service.unregisterObject(portalPath);
        servePortal(testCase.settings, testCase.knowsReadOne);

        LinuxReduceMotionSetting setting(bus.connect(QStringLiteral("client-%1").arg(++clients)));
        if (testCase.reduced) {
            // Answers arrive after the constructor has returned, so the switch is waited for and
            // not read at once.
            EXPECT_TRUE(PellorinTest::waitUntil([&setting] { return setting.isOn(); }, 20000));
        } else {
            // Both keys are asked (twice by an old portal); then the answers get a moment to arrive. A late
            // answer could only hide a fault here, never fail a sound program.
            const int reads = testCase.knowsReadOne ? 2 : 4;
            EXPECT_TRUE(
                PellorinTest::waitUntil([this, reads] { return portal->answered() >= reads; }, 20000));
            // A condition that never holds turns the wait into a fixed pause of 300 ms.
            PellorinTest::waitUntil([] { return false; }, 300);
        }
        EXPECT_EQ(setting.isOn(), testCase.reduced);
    }
}

TEST_F(LinuxReduceMotionSettingTest, FollowsChangesAnnouncedWhileRunningEvenWhenThePortalCameLate)
{
    // Created while no portal exists, so the setting has to notice changes from one that turns up
    // later.
    LinuxReduceMotionSetting setting(client("client"));
    // Attached before anything can change, so the counts below cover the whole run.
    QSignalSpy changes(&setting, &LinuxReduceMotionSetting::changed);
    EXPECT_FALSE(setting.isOn()) << "without a portal nothing is reduced";

    // The portal holds no settings, so a read finds nothing and the first change has to come
    // through an announcement.
    servePortal({});
    // The portal's first reads have failed by now; what it announces from here on still counts.
    PellorinTest::waitUntil([] { return false; }, 500);
    announce(appearance, QStringLiteral("reduced-motion"), QVariant(uint(1)));
    ASSERT_TRUE(PellorinTest::waitUntil([&setting] { return setting.isOn(); }, 20000));
    // One signal for the one change, with the new state as its argument.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_TRUE(changes[0][0].toBool());

    // Both switches count: turning one off leaves motion reduced while the other still asks for it.
    announce(gnomeInterface, QStringLiteral("enable-animations"), QVariant(false));
    // Motion stays reduced here, since animations are still switched off. Only the next
    // announcement clears the last reason.
    announce(appearance, QStringLiteral("reduced-motion"), QVariant(uint(0)));
    announce(gnomeInterface, QStringLiteral("enable-animations"), QVariant(true));
    ASSERT_TRUE(PellorinTest::waitUntil([&setting] { return !setting.isOn(); }, 20000));
    // Three announcements but one more signal, as the state flipped only at the third. The count
    // goes from 1 to 2, not to 4.
    EXPECT_EQ(changes.size(), 2);
    // Other settings of the portal change nothing.
    announce(appearance, QStringLiteral("color-scheme"), QVariant(uint(1)));
    // Signals from one sender arrive in order, so once this one takes effect the colour scheme has
    // already been handled, and the count of 3 shows that it raised nothing.
    announce(appearance, QStringLiteral("reduced-motion"), QVariant(uint(1)));
    ASSERT_TRUE(PellorinTest::waitUntil([&setting] { return setting.isOn(); }, 20000));
    EXPECT_EQ(changes.size(), 3);
}

TEST_F(LinuxReduceMotionSettingTest, WithoutASessionBusNothingIsReduced)
{
    // The name was never connected, so reads and subscriptions have no bus to go to. The object
    // must still be built and answer that nothing is reduced.
    LinuxReduceMotionSetting setting(QDBusConnection(QStringLiteral("not connected")));
    EXPECT_FALSE(setting.isOn());
}

} // namespace
