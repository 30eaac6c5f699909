#include "PellorinProcess.h"
#include "SwayControl.h"

#include "Platform/Wayland/WaylandConnection.h"
#include "TestSupport/PortalStandIn.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace PellorinTest;

namespace {

// Walks sway's tree: the first node the predicate takes.
std::optional<QJsonObject> findNode(const QJsonObject& node,
                                    const std::function<bool(const QJsonObject&)>& take)
{
    if (take(node))
        return node;
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
            if (std::optional<QJsonObject> found = findNode(child.toObject(), take))
                return found;
    return std::nullopt;
}

QRect rectOf(const QJsonObject& node)
{
    const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
    return QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                 rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt());
}

std::optional<QJsonObject> window(const QString& title)
{
    return findNode(SwayControl::message({QStringLiteral("-t"), QStringLiteral("get_tree")}).object(),
                    [&](const QJsonObject& node) {
                        return node.value(QStringLiteral("app_id")).toString() ==
                                   QStringLiteral("pellorin") &&
                               node.value(QStringLiteral("name")).toString() == title &&
                               node.value(QStringLiteral("visible")).toBool();
                    });
}

} // namespace

// The README's rule for sway, given to the test's compositor: the history panel floats flush with the
// bottom edge across the whole output, and the paste stack's panel and the preview are left alone.
TEST(PanelPlacementWaylandTest, TheReadmesSwayRulePutsThePanelAlongTheBottomAndLeavesTheOtherPanelsAlone)
{
    QString answer;
    ASSERT_TRUE(SwayControl::applyReadmePanelRule(&answer)) << answer.toStdString();
    const std::optional<QJsonObject> output =
        findNode(SwayControl::message({QStringLiteral("-t"), QStringLiteral("get_tree")}).object(),
                 [](const QJsonObject& node) {
                     return node.value(QStringLiteral("type")).toString() == QStringLiteral("output");
                 });
    ASSERT_TRUE(output);
    const QRect screen = rectOf(*output);

    // The shortcuts come through a stand-in for the desktop's portal on a private bus.
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    PortalStandIn portal({});
    ASSERT_TRUE(portal.serve(bus.connect(QStringLiteral("portal"))));
    PellorinProcess app;
    QDir().mkpath(QFileInfo(app.settingsPath()).path());
    {
        QSettings settings(app.settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
    }
    const QByteArray sessionBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toLocal8Bit());
    const bool started = app.start();
    qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus);
    ASSERT_TRUE(started) << app.log().toStdString() << app.standardError().constData();
    ASSERT_TRUE(waitUntil([&] { return !portal.binds().isEmpty(); }, 10000)) << app.log().toStdString();

    portal.activate(QStringLiteral("togglePanel"));
    std::optional<QJsonObject> panel;
    ASSERT_TRUE(waitUntil(
        [&] {
            panel = window(QStringLiteral("Pellorin History"));
            return panel && rectOf(*panel).bottom() == screen.bottom() && rectOf(*panel).x() == screen.x();
        },
        10000))
        << (panel ? QJsonDocument(*panel).toJson().constData() : "no panel window");
    const QRect placed = rectOf(*panel);
    EXPECT_EQ(placed.width(), screen.width());
    EXPECT_GT(placed.height(), 100);
    EXPECT_LT(placed.height(), screen.height() / 2);
    portal.activate(QStringLiteral("togglePanel"));
    ASSERT_TRUE(waitUntil([&] { return !window(QStringLiteral("Pellorin History")); }, 10000));

    // The paste stack's panel is an ordinary window of its own, on screen, not put where the panel goes.
    portal.activate(QStringLiteral("togglePasteStack"));
    std::optional<QJsonObject> stack;
    ASSERT_TRUE(waitUntil([&] { return (stack = window(QStringLiteral("Paste Stack"))).has_value(); }, 10000))
        << app.log().toStdString();
    const QRect stackRect = rectOf(*stack);
    EXPECT_TRUE(screen.contains(stackRect)) << stackRect.x() << "," << stackRect.y();
    // No rule touched it: sway tiles it as any new window, instead of floating it where the panel goes.
    EXPECT_EQ(stack->value(QStringLiteral("type")).toString(), QStringLiteral("con"));
    EXPECT_NE(stackRect, placed);
}
