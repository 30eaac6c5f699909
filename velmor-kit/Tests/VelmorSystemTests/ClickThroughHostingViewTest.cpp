#include "VelmorSystem/ClickThroughHostingView.h"

#include "TestSupport/TestHelpers.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

using namespace Velmor;
using PellorinTest::waitUntil;

TEST(ClickThroughHostingViewTest, ReportsEachChangeOfTheContentsPreferredSize)
{
    auto* label = new QLabel(QStringLiteral("short"));
    ClickThroughHostingView host(label);
    EXPECT_FALSE(host.onSizeChange);
    EXPECT_EQ(host.rootView(), label);
    // Without a listener a size change is just a size change.
    host.show();
    label->setText(QStringLiteral("a little longer"));
    QCoreApplication::processEvents();

    int changes = 0;
    QSize reported;
    host.onSizeChange = [&] {
        ++changes;
        reported = host.sizeHint();
    };
    const QSize before = host.sizeHint();
    label->setText(QStringLiteral("a much longer text than the one before it"));
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    // The listener reads the size the content wants now, not the one it had.
    EXPECT_GT(reported.width(), before.width());
    EXPECT_EQ(reported, label->sizeHint());

    const int seen = changes;
    host.invalidateIntrinsicContentSize();
    EXPECT_EQ(changes, seen + 1);
}
