#include "Panel/ResizeHandle.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

struct Recorder {
    QStringList calls;
    int height = 300;

    ResizeHandle::Actions actions()
    {
        return {[this](const QPoint&) { calls.append(QStringLiteral("begin")); },
                [this] { calls.append(QStringLiteral("resize")); },
                [this] { calls.append(QStringLiteral("reset")); }, [this] { return height; },
                [this](int stored) { calls.append(QStringLiteral("store %1").arg(stored)); }};
    }
};

void mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void hover(QWidget& widget, bool inside)
{
    if (inside) {
        QEnterEvent event(QPointF(80, 8), QPointF(80, 8), widget.mapToGlobal(QPointF(80, 8)));
        QCoreApplication::sendEvent(&widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&widget, &event);
    }
}

} // namespace

TEST(ResizeHandleTest, HoverSetsTheResizeCursorOnceAndTakesItBack)
{
    Recorder recorder;
    ResizeHandle handle(recorder.actions());
    EXPECT_EQ(handle.size(), QSize(160, 16));
    EXPECT_EQ(handle.toolTip(), QStringLiteral("Drag to resize · Double-click to reset"));
    EXPECT_DOUBLE_EQ(handle.capsuleOpacity(), 0.18);

    for (int round = 0; round < 3; ++round) {
        hover(handle, true);
        hover(handle, true); // a repeated report changes nothing
        EXPECT_TRUE(handle.isHovering());
        EXPECT_EQ(handle.cursor().shape(), Qt::SizeVerCursor);
        EXPECT_DOUBLE_EQ(handle.capsuleOpacity(), 0.35);
        hover(handle, false);
        EXPECT_FALSE(handle.isHovering());
        EXPECT_EQ(handle.cursor().shape(), Qt::ArrowCursor);
    }

    // Torn down under the pointer: the cursor goes back to normal.
    handle.show();
    hover(handle, true);
    handle.hide();
    EXPECT_FALSE(handle.isHovering());
    EXPECT_EQ(handle.cursor().shape(), Qt::ArrowCursor);
}

TEST(ResizeHandleTest, DragResizesAndStoresTheFinalHeightDoubleClickResets)
{
    Recorder recorder;
    ResizeHandle handle(recorder.actions());

    // Beside the capsule but inside the area.
    mouse(handle, QEvent::MouseButtonPress, QPointF(5, 10), Qt::LeftButton);
    EXPECT_TRUE(handle.isDragging());
    mouse(handle, QEvent::MouseMove, QPointF(5, -40), Qt::LeftButton);
    recorder.height = 412;
    mouse(handle, QEvent::MouseButtonRelease, QPointF(5, -40), Qt::NoButton);
    EXPECT_FALSE(handle.isDragging());
    EXPECT_EQ(recorder.calls, (QStringList{"begin", "resize", "store 412"}));

    // A click, or a click whose hand moved only sideways, leaves the panel and the stored height alone,
    // so the grip is still under the pointer for a second click.
    recorder.calls.clear();
    mouse(handle, QEvent::MouseButtonPress, QPointF(80, 8), Qt::LeftButton);
    mouse(handle, QEvent::MouseMove, QPointF(84, 8), Qt::LeftButton);
    mouse(handle, QEvent::MouseButtonRelease, QPointF(84, 8), Qt::NoButton);
    EXPECT_EQ(recorder.calls, (QStringList{"begin"}));

    // A double click: its first click changes nothing, its second resets, and its release stores
    // nothing over the reset.
    recorder.calls.clear();
    mouse(handle, QEvent::MouseButtonPress, QPointF(80, 8), Qt::LeftButton);
    mouse(handle, QEvent::MouseButtonRelease, QPointF(80, 8), Qt::NoButton);
    mouse(handle, QEvent::MouseButtonDblClick, QPointF(80, 8), Qt::LeftButton);
    mouse(handle, QEvent::MouseButtonRelease, QPointF(80, 8), Qt::NoButton);
    EXPECT_EQ(recorder.calls, (QStringList{"begin", "reset"}));
    EXPECT_FALSE(handle.isDragging());

    // The free space above the area does not react.
    recorder.calls.clear();
    mouse(handle, QEvent::MouseButtonPress, QPointF(80, 0.5), Qt::LeftButton);
    EXPECT_TRUE(recorder.calls.isEmpty());
}
